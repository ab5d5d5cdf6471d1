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

THttpStreamedBody::THttpStreamedBody(TSend send, bool keepAlive, bool gzip)
    : FSend(std::move(send)), FKeepAlive(keepAlive) {
  if (gzip) FGzip = std::make_unique<TGzipStream>();
}

THttpStreamedBody::~THttpStreamedBody() {
  TMutexLock lock(FLock);
  WaitIdle(false);
}

bool THttpStreamedBody::Started() const {
  TMutexLock lock(FLock);
  return FStarted;
}

void THttpStreamedBody::WaitIdle(bool raise) {
  while (FInFlight) FWritten.Wait(FLock);
  if (raise && FFailed)
    throw EHttpStreamClosed("The connection closed while a streamed answer was being written");
}

void THttpStreamedBody::Send(std::unique_ptr<THttpOutPiece> piece) {
  FInFlight = true;
  FSend(std::move(piece), [this](bool ok, std::unique_ptr<THttpOutPiece> written) {
    {
      TMutexLock lock(FLock);
      FInFlight = false;
      if (!ok) FFailed = true;
      written->Head.clear();
      written->Body.clear();
      written->Tail.clear();
      FSpare = std::move(written);
    }
    FWritten.SignalAll();
  });
}

std::unique_ptr<THttpOutPiece> THttpStreamedBody::Frame(std::string& body, bool last) {
  auto piece = FSpare ? std::move(FSpare) : std::make_unique<THttpOutPiece>();
  if (FGzip) {
    FGzip->Append(body, piece->Body);
    if (last) FGzip->Finish(piece->Body);
    body.clear();
  } else {
    // The framed text moves out; the caller goes on in the spare buffer.
    piece->Body.swap(body);
    body.clear();
  }
  piece->Head = std::move(FHead);
  FHead.clear();
  if (!piece->Body.empty()) {
    piece->Head += ChunkSizeLine(piece->Body.size());
    piece->Tail = "\r\n";
  }
  if (last) piece->Tail += "0\r\n\r\n";
  return piece;
}

void THttpStreamedBody::Write(const THttpAnswer& answer, std::string& piece) {
  TMutexLock lock(FLock);
  WaitIdle(true);
  if (!FStarted) {
    THttpAnswerShape shape;
    shape.KeepAlive = FKeepAlive;
    shape.Chunked = true;
    shape.Gzip = FGzip != nullptr;
    shape.Vary = true;
    FHead = AnswerHeadText(answer, shape);
    FStarted = true;
  }
  auto framed = Frame(piece, false);
  if (framed->Head.empty() && framed->Body.empty()) {
    FSpare = std::move(framed);  // compressed to nothing yet
    return;
  }
  Send(std::move(framed));
}

bool THttpStreamedBody::Finish(THttpAnswer& answer) {
  TMutexLock lock(FLock);
  WaitIdle(false);
  if (FFailed) return false;
  if (answer.StreamBroken() || answer.ResponseNo >= 300) return false;
  std::string& rest = answer.ContentText;
  if (answer.ContentLength >= 0 && static_cast<std::size_t>(answer.ContentLength) < rest.size())
    rest.resize(static_cast<std::size_t>(answer.ContentLength));
  Send(Frame(rest, true));
  WaitIdle(false);
  return !FFailed && FKeepAlive;
}
