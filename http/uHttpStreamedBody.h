#pragma once
// THttpStreamedBody: the body sink of one request. It turns the pieces a
// resource frames into chunks of a chunked answer (gzip-compressed when the
// caller asked for it) and appends them to the answer's spool
// (http/uHttpSpool.h), which the connection drains to the client at the
// client's pace: the producer never waits for the client, so that the worker
// and its database session are free as soon as the rows are read.

#include <functional>
#include <memory>
#include <string>

#include "http/uHttpGzip.h"
#include "http/uHttpSpool.h"
#include "http/uHttpTypes.h"

// Bytes ready to go out: Head, Body and Tail, written in one gather write.
struct THttpOutPiece {
  std::string Head;
  std::string Body;
  std::string Tail;
};

class THttpStreamedBody final : public THttpBodySink {
 public:
  // start: called once, on the producer's thread, after the first bytes are
  // spooled (the connection begins draining); wake: called when the drainer
  // waits for bytes and there are some now (or the answer has ended).
  THttpStreamedBody(std::shared_ptr<THttpSpooledAnswer> spool, std::function<void()> start,
                    std::function<void()> wake, bool keepAlive, bool gzip);

  // Raises EHttpStreamClosed when the client is gone or the spool cannot
  // take the piece (the answer is then broken).
  void Write(const THttpAnswer& answer, std::string& piece) override;

  // True once the header has been spooled.
  bool Started() const { return FStarted; }

  // Ends the answer after its producer has returned: the rest of the body
  // and the closing chunk, or, when the answer is broken (BreakStream, or a
  // failure status set after the header went out), nothing more.
  void Finish(THttpAnswer& answer);

 private:
  bool Append(std::string& bytes);  // false: the answer has failed
  // Frames `body` as a chunk (compressing it first when asked).
  std::string Frame(std::string& body, bool last);

  std::shared_ptr<THttpSpooledAnswer> FSpool;
  std::function<void()> FStart;
  std::function<void()> FWake;
  const bool FKeepAlive;
  std::unique_ptr<TGzipStream> FGzip;
  bool FStarted = false;
  std::string FHead;        // the answer's header, before the first chunk
  std::string FCompressed;  // gzip output of the current piece
};
