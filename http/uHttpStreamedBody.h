#pragma once
// THttpStreamedBody: the body sink of one request. It turns the pieces a
// resource frames into chunks of a chunked answer (gzip-compressed when the
// caller asked for it) and hands them to the connection one at a time: the
// producer waits while the previous piece is being written, so that a large
// answer costs the size of two pieces, not the size of the answer.

#include <functional>
#include <memory>
#include <string>

#include "common/uThreadAnnotations.h"
#include "http/uHttpGzip.h"
#include "http/uHttpTypes.h"

// Bytes ready to go out: Head, Body and Tail, written in one gather write.
struct THttpOutPiece {
  std::string Head;
  std::string Body;
  std::string Tail;
};

class THttpStreamedBody final : public THttpBodySink {
 public:
  // Writes a piece on the connection and calls done(ok, piece) when it has
  // gone out (ok) or the connection failed (!ok). Called on the producer's
  // thread; done may be called on any thread.
  using TSend =
      std::function<void(std::unique_ptr<THttpOutPiece> piece,
                         std::function<void(bool ok, std::unique_ptr<THttpOutPiece>)> done)>;

  THttpStreamedBody(TSend send, bool keepAlive, bool gzip);
  ~THttpStreamedBody() override;  // waits for a piece still being written

  void Write(const THttpAnswer& answer, std::string& piece) override EXCLUDES(FLock);

  // True once the header has gone out.
  bool Started() const EXCLUDES(FLock);

  // Ends the answer after its producer has returned: the rest of the body
  // and the closing chunk, or, when the answer is broken (BreakStream, or a
  // failure status set after the header went out), nothing more. Waits until
  // the last piece is written. False when the connection must be closed
  // (broken answer, or the connection failed).
  bool Finish(THttpAnswer& answer) EXCLUDES(FLock);

 private:
  // Waits until no piece is in flight; raises EHttpStreamClosed when the
  // connection has failed and `raise` is set.
  void WaitIdle(bool raise) REQUIRES(FLock);
  void Send(std::unique_ptr<THttpOutPiece> piece) REQUIRES(FLock);
  // Frames `body` as a chunk (compressing it first when asked).
  std::unique_ptr<THttpOutPiece> Frame(std::string& body, bool last) REQUIRES(FLock);

  TSend FSend;
  const bool FKeepAlive;
  std::unique_ptr<TGzipStream> FGzip;
  mutable TMutex FLock;
  TCondVar FWritten;
  bool FStarted GUARDED_BY(FLock) = false;
  bool FInFlight GUARDED_BY(FLock) = false;
  bool FFailed GUARDED_BY(FLock) = false;
  std::string FHead GUARDED_BY(FLock);  // the answer's header, before the first chunk
  std::unique_ptr<THttpOutPiece> FSpare GUARDED_BY(FLock);  // a written piece, for reuse
};
