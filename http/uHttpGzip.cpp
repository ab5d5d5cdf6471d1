#include "http/uHttpGzip.h"

#include <strings.h>
#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// zlib's default level: a good ratio for row data at a modest cost.
constexpr int kLevel = 6;
constexpr int kGzipWindowBits = 15 + 16;  // 16: gzip header and trailer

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
  z_stream Z{};
};

TGzipStream::TGzipStream() : FState(std::make_unique<TState>()) {
  if (deflateInit2(&FState->Z, kLevel, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib: the compressor cannot start");
}

TGzipStream::~TGzipStream() { deflateEnd(&FState->Z); }

void TGzipStream::Append(std::string_view piece, std::string& out) { Run(piece, Z_NO_FLUSH, out); }

void TGzipStream::Finish(std::string& out) { Run({}, Z_FINISH, out); }

void TGzipStream::Run(std::string_view piece, int flush, std::string& out) {
  z_stream& z = FState->Z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<uInt>(piece.size());
  for (;;) {
    const std::size_t used = out.size();
    const std::size_t room = deflateBound(&z, z.avail_in) + 64;
    out.resize(used + room);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = static_cast<uInt>(room);
    const int rc = deflate(&z, flush);
    out.resize(used + (room - z.avail_out));
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("zlib: compression failed");
    if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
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
