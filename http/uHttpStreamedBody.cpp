#include "http/uHttpStreamedBody.h"

#include <cstdio>

#include "http/uHttpAnswerHead.h"

namespace {

std::string ChunkSizeLine(std::size_t size) {
  char line[32];
  const int n = std::snprintf(line, sizeof(line), "%zx\r\n", size);
  return std::string(line, static_cast<std::size_t>(n));
}

}  // namespace

THttpStreamedBody::THttpStreamedBody(std::shared_ptr<THttpSpooledAnswer> spool,
                                     std::function<void()> start, std::function<void()> wake,
                                     bool keepAlive, bool gzip)
    : FSpool(std::move(spool)),
      FStart(std::move(start)),
      FWake(std::move(wake)),
      FKeepAlive(keepAlive) {
  if (gzip) FGzip = std::make_unique<TGzipStream>();
}

bool THttpStreamedBody::Append(std::string& bytes) {
  bool wake = false;
  const bool ok = FSpool->Append(bytes, wake);
  if (wake) FWake();
  return ok;
}

std::string THttpStreamedBody::Frame(std::string& body, bool last) {
  std::string* data = &body;
  if (FGzip) {
    FCompressed.clear();
    FGzip->Append(body, FCompressed);
    if (last) FGzip->Finish(FCompressed);
    data = &FCompressed;
  }
  std::string framed = std::move(FHead);
  FHead.clear();
  if (!data->empty()) {
    framed += ChunkSizeLine(data->size());
    framed += *data;
    framed += "\r\n";
  }
  body.clear();
  if (last) framed += "0\r\n\r\n";
  return framed;
}

void THttpStreamedBody::Write(const THttpAnswer& answer, std::string& piece) {
  if (FSpool->Failed())
    throw EHttpStreamClosed("The connection closed while a streamed answer was being written");
  const bool first = !FStarted;
  if (first) {
    THttpAnswerShape shape;
    shape.KeepAlive = FKeepAlive;
    shape.Chunked = true;
    shape.Gzip = FGzip != nullptr;
    shape.Vary = true;
    FHead = AnswerHeadText(answer, shape);
    FStarted = true;
  }
  std::string framed = Frame(piece, false);
  if (framed.empty()) return;  // compressed to nothing yet
  const bool ok = Append(framed);
  // The connection drains from now on, even a spool that failed at once
  // (it then ends the connection).
  if (first) FStart();
  if (!ok)
    throw EHttpStreamClosed("The connection closed while a streamed answer was being written");
}

void THttpStreamedBody::Finish(THttpAnswer& answer) {
  bool wake = false;
  if (answer.StreamBroken() || answer.ResponseNo >= 300 || FSpool->Failed()) {
    FSpool->Finish(true, wake);
  } else {
    std::string& rest = answer.ContentText;
    if (answer.ContentLength >= 0 && static_cast<std::size_t>(answer.ContentLength) < rest.size())
      rest.resize(static_cast<std::size_t>(answer.ContentLength));
    std::string framed = Frame(rest, true);
    bool appendWake = false;
    const bool ok = FSpool->Append(framed, appendWake);
    FSpool->Finish(!ok, wake);
    wake = wake || appendWake;
  }
  if (wake) FWake();
}
