#include "http/uHttpGzip.h"

#include <isa-l/igzip_lib.h>
#include <strings.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// ISA-L's level 1: about five times smaller row data (zlib's level 6 makes
// it six and a half times smaller) at a fraction of zlib's cost, so that a
// compressed export costs well under twice an uncompressed one.
constexpr int kLevel = 1;
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_SMALL;
// Room per call beyond the input: block headers, the gzip header and trailer.
constexpr std::size_t kSlackBytes = 1024;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool AcceptsGzip(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const std::size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    std::string_view params;
    if (const std::size_t semi = item.find(';'); semi != std::string_view::npos) {
      params = item.substr(semi + 1);
      item = item.substr(0, semi);
    }
    item = Trim(item);
    const bool named =
        (item.size() == 4 && strncasecmp(item.data(), "gzip", 4) == 0) || item == "*";
    if (!named) continue;
    params = Trim(params);
    if (params.size() >= 2 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
      const std::string q(Trim(params.substr(2)));
      if (std::strtod(q.c_str(), nullptr) <= 0.0) return false;
    }
    return true;
  }
  return false;
}

struct TGzipStream::TState {
  isal_zstream Z{};
  std::vector<std::uint8_t> LevelBuffer = std::vector<std::uint8_t>(kLevelBufferBytes);
};

TGzipStream::TGzipStream() : FState(std::make_unique<TState>()) {
  isal_deflate_init(&FState->Z);
  FState->Z.level = kLevel;
  FState->Z.level_buf = FState->LevelBuffer.data();
  FState->Z.level_buf_size = static_cast<std::uint32_t>(FState->LevelBuffer.size());
  FState->Z.gzip_flag = IGZIP_GZIP;
}

TGzipStream::~TGzipStream() = default;

void TGzipStream::Append(std::string_view piece, std::string& out) { Run(piece, false, out); }

void TGzipStream::Finish(std::string& out) { Run({}, true, out); }

void TGzipStream::Run(std::string_view piece, bool last, std::string& out) {
  isal_zstream& z = FState->Z;
  z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<std::uint32_t>(piece.size());
  z.end_of_stream = last ? 1 : 0;
  z.flush = NO_FLUSH;
  for (;;) {
    const std::size_t used = out.size();
    const std::size_t room = z.avail_in + z.avail_in / 8 + kSlackBytes;
    out.resize(used + room);
    z.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    z.avail_out = static_cast<std::uint32_t>(room);
    const int rc = isal_deflate(&z);
    out.resize(used + (room - z.avail_out));
    if (rc != COMP_OK) throw std::runtime_error("gzip: compression failed");
    if (last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0) break;
  }
}

std::string GzipText(std::string_view text) {
  TGzipStream stream;
  std::string out;
  out.reserve(text.size() / 4 + 64);
  stream.Append(text, out);
  stream.Finish(out);
  return out;
}
