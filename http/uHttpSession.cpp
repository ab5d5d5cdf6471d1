#include "http/uHttpSession.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "http/uHttpAnswerHead.h"
#include "http/uHttpFraming.h"
#include "http/uHttpGzip.h"
#include "http/uHttpSpool.h"
#include "http/uHttpStreamedBody.h"
#include "http/uHttpUrl.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using TSslStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t kFirstReadBytes = 1024;
// Time a closing connection gets to take the rest of what its client sends,
// so that the answer is not lost to a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

bool IsParseError(const beast::error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// The facts of a request's header (everything but the payload).
void TakeHeaderFacts(const http::request<http::string_body>& request, const std::string& remoteIP,
                     THttpRequestFacts& facts) {
  facts.Command = std::string(View(request.method_string()));
  const std::string_view target = View(request.target());
  facts.Document = DocumentOfTarget(target);
  facts.Params = QueryParamsOfTarget(target);
  facts.RemoteIP = remoteIP;
  facts.Version = request.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
  facts.Headers.reserve(16);
  for (const auto& field : request)
    facts.Headers.emplace_back(std::string(View(field.name_string())),
                               std::string(View(field.value())));
}

// The framing verdict of a request's header (uHttpFraming.h).
int FramingStatusOf(const http::request<http::string_body>& request) {
  std::vector<std::string_view> codings;
  const auto range = request.equal_range(http::field::transfer_encoding);
  for (auto it = range.first; it != range.second; ++it) codings.push_back(View(it->value()));
  return RequestFramingStatus(codings, request.count(http::field::content_length) > 0,
                              request.version() == 10);
}

template <class TStream>
class THttpSession final : public THttpConnection,
                           public std::enable_shared_from_this<THttpSession<TStream>> {
 public:
  template <class... TArgs>
  THttpSession(THttpServerContext& context, std::string remoteIP, TArgs&&... streamArgs)
      : FContext(context),
        FOptions(context.Options),
        FStream(std::forward<TArgs>(streamArgs)...),
        FBuffer(context.Options.HeaderMaxBytes + 64 * 1024),
        FRemoteIP(std::move(remoteIP)) {}

  ~THttpSession() override {
    ReleaseBudget();
    if (FId != 0) FContext.Remove(FId);
    if (FAdmitted) FContext.Addresses.Leave(FRemoteIP);
  }

  void Start() {
    FId = FContext.Add(this->weak_from_this());
    FAdmitted = FContext.Admit(FRemoteIP);
    if (!FAdmitted) return CloseNow();
    if constexpr (std::is_same_v<TStream, TSslStream>) {
      Lowest().expires_after(FOptions.HandshakeTimeout);
      FStream.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code ec) {
                                if (ec) return self->CloseNow();
                                self->WaitForRequest();
                              });
    } else {
      WaitForRequest();
    }
  }

  void Close() override {
    net::post(FStream.get_executor(), [self = this->shared_from_this()] {
      if (!self->FAnswering) self->CloseNow();
    });
  }

 private:
  beast::tcp_stream& Lowest() { return beast::get_lowest_layer(FStream); }

  void CloseNow() {
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
  }

  void ReleaseBudget() {
    if (FReserved > 0) FContext.Budget.Release(FReserved);
    FReserved = 0;
  }

  // ---- Reading a request -----------------------------------------------------

  void WaitForRequest() {
    if (FContext.Stopping()) return CloseNow();
    if (FBuffer.size() > 0) return ReadHeader();  // a pipelined request
    // The idle keep-alive time until the first byte of the next request.
    Lowest().expires_after(std::chrono::seconds(FOptions.KeepAliveTimeoutSec));
    FStream.async_read_some(FBuffer.prepare(kFirstReadBytes),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->CloseNow();
                              self->FBuffer.commit(n);
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    FParser.emplace();
    FParser->header_limit(static_cast<std::uint32_t>(FOptions.HeaderMaxBytes));
    FParser->body_limit(FOptions.PayloadMaxLength);
    // The whole header within the header deadline, however it trickles in.
    Lowest().expires_after(FOptions.HeaderTimeout);
    http::async_read_header(FStream, FBuffer, *FParser,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              self->OnHeader(ec);
                            });
  }

  void OnHeader(beast::error_code ec) {
    if (ec == http::error::header_limit) return Refuse(431, false);
    if (ec == http::error::body_limit) return Refuse(413, false);
    if (ec && IsParseError(ec)) return Refuse(400, false);
    if (ec) return CloseNow();  // the client left, or the header deadline passed
    const auto& request = FParser->get();
    std::size_t count = 0;
    for (auto it = request.begin(); it != request.end(); ++it) ++count;
    if (count > FOptions.HeaderMaxCount) return Refuse(431, false);
    if (const int framing = FramingStatusOf(request); framing != 0) return Refuse(framing, false);
    if (FParser->is_done()) return Dispatch();
    // A body is read only now that the header has passed, only for a caller
    // who may send one, and only within the memory that bodies in flight
    // share.
    const auto length = FParser->content_length();
    if (length && *length > FOptions.PayloadMaxLength) return Refuse(413, false);
    if (FOptions.MayReadBody) {
      THttpRequestFacts facts;
      TakeHeaderFacts(request, FRemoteIP, facts);
      if (!FOptions.MayReadBody(facts)) {
        // Answered without its body, which is never read: the connection
        // closes after the answer.
        FCloseAfterAnswer = true;
        return Dispatch();
      }
    }
    FBodyStart = std::chrono::steady_clock::now();
    FChunks = 0;
    FParser->on_chunk_header(FOnChunk);
    if (!ReserveForNextRead()) return Refuse(503, false, FOptions.RetryAfterSec);
    const auto expect = request[http::field::expect];
    if (SameText(View(expect), "100-continue")) {
      Lowest().expires_after(std::chrono::seconds(FOptions.WriteTimeoutSec));
      net::async_write(FStream, net::buffer(kContinue.data(), kContinue.size()),
                       [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->CloseNow();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  // The budget grows with the body, ahead of each read by what one read can
  // add; false when the budget cannot take it.
  bool ReserveForNextRead() {
    std::size_t want = FParser->get().body().size() + FBuffer.max_size();
    if (const auto length = FParser->content_length())
      want = std::min<std::size_t>(want, static_cast<std::size_t>(*length));
    want = std::min(want, FOptions.PayloadMaxLength);
    if (want <= FReserved) return true;
    if (!FContext.Budget.TryReserve(want - FReserved)) return false;
    FReserved = want;
    return true;
  }

  // A chunked body of many small chunks costs far more than its bytes.
  void OnChunkHeader(std::uint64_t, beast::error_code& ec) {
    const std::size_t mib = FParser->get().body().size() / (1024 * 1024);
    if (++FChunks > FOptions.ChunkMaxPerMiB * (mib + 1)) ec = http::error::body_limit;
  }

  void ReadBody() {
    if (!ReserveForNextRead()) return Refuse(503, false, FOptions.RetryAfterSec);
    // Each read within the read timeout, the whole body within its deadline.
    const auto received = FParser->get().body().size();
    const auto rate = std::max<std::size_t>(FOptions.BodyMinBytesPerSec, 1);
    const auto deadline =
        FBodyStart + FOptions.BodyTimeout +
        std::chrono::milliseconds(received / rate * 1000 + received % rate * 1000 / rate);
    Lowest().expires_at(std::min(deadline, std::chrono::steady_clock::now() +
                                               std::chrono::seconds(FOptions.ReadTimeoutSec)));
    http::async_read_some(
        FStream, FBuffer, *FParser,
        [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
  }

  void OnBody(beast::error_code ec) {
    if (ec == http::error::body_limit) return Refuse(413, false);
    if (ec && IsParseError(ec)) return Refuse(400, false);
    if (ec) return CloseNow();
    if (!FParser->is_done()) return ReadBody();
    Dispatch();
  }

  // ---- Answering ----------------------------------------------------------------

  // Hands the request to a worker; a full queue answers 503 at once.
  void Dispatch() {
    Lowest().expires_never();
    auto request = FParser->release();
    FParser.reset();
    auto facts = std::make_shared<THttpRequestFacts>();
    TakeHeaderFacts(request, FRemoteIP, *facts);
    facts->Payload = std::move(request.body());
    ++FServed;
    const bool keepAlive =
        request.keep_alive() && FServed < FOptions.KeepAliveMaxCount && !FCloseAfterAnswer;
    const bool head = request.method() == http::verb::head;
    const bool read = request.method() == http::verb::get;
    const bool gzip = read && AcceptsGzip(View(request[http::field::accept_encoding]));
    const std::size_t reserved = FReserved;
    FReserved = 0;
    FAnswering = true;
    auto self = this->shared_from_this();
    if (facts->Payload.empty() && FOptions.RunsInline && FOptions.RunsInline(*facts)) {
      // Answered without waiting: here, on the strand; the write is posted
      // to it and follows at once.
      Handle(*facts, keepAlive, head, read, gzip, reserved);
      return;
    }
    const bool isLong = FOptions.RunsLong && FOptions.RunsLong(*facts);
    if (!FContext.Pool.TrySubmit(
            [self, facts, keepAlive, head, read, gzip, reserved] {
              self->Handle(*facts, keepAlive, head, read, gzip, reserved);
            },
            isLong)) {
      FContext.Budget.Release(reserved);
      FAnswering = false;
      Refuse(503, keepAlive, FOptions.RetryAfterSec, facts.get());
    }
  }

  // On a worker thread: runs the handler and sends its answer to the strand.
  void Handle(THttpRequestFacts& facts, bool keepAlive, bool head, bool read, bool gzip,
              std::size_t reserved) {
    auto self = this->shared_from_this();
    THttpAnswer answer;
    auto spool = std::make_shared<THttpSpooledAnswer>(FContext.SpoolLimits, FContext.SpoolBudget);
    auto sink = std::make_unique<THttpStreamedBody>(
        spool,
        [self, spool, keepAlive] {
          net::post(self->FStream.get_executor(),
                    [self, spool, keepAlive] { self->StartDrain(spool, keepAlive); });
        },
        [self] { net::post(self->FStream.get_executor(), [self] { self->DrainSpool(); }); },
        keepAlive, gzip);
    if (!head) answer.BodySink = sink.get();
    try {
      FContext.Handler(facts, answer);
    } catch (...) {
      // The handler promises not to raise; if it does, the answer is a bare
      // 500 (or, once streaming, an incomplete one).
      if (sink->Started()) {
        answer.BreakStream();
      } else {
        answer = THttpAnswer{};
        answer.SetResponseNo(500);
      }
    }
    std::string().swap(facts.Payload);
    FContext.Budget.Release(reserved);
    if (sink->Started()) {
      // The rest goes to the spool; the connection drains it while this
      // worker (and the database session it used) is free again.
      sink->Finish(answer);
      return;
    }
    sink.reset();
    auto piece = std::make_unique<THttpOutPiece>();
    std::string& body = answer.ContentText;
    if (answer.ContentLength >= 0 && static_cast<std::size_t>(answer.ContentLength) < body.size())
      body.resize(static_cast<std::size_t>(answer.ContentLength));
    THttpAnswerShape shape;
    shape.KeepAlive = keepAlive;
    const bool ok = answer.ResponseNo >= 200 && answer.ResponseNo < 300;
    if (read && ok && body.size() >= kGzipMinBytes) {
      shape.Vary = true;
      if (gzip) {
        try {
          body = GzipText(body);
          shape.Gzip = true;
        } catch (const std::exception& e) {
          // zlib failing (out of memory): the body goes out as it is.
          shape.Gzip = false;
          if (FOptions.Notice)
            FOptions.Notice(std::string("gzip failed, answer sent uncompressed: ") + e.what());
        }
      }
    }
    shape.ContentLength = body.size();
    piece->Head = AnswerHeadText(answer, shape);
    if (!head) piece->Body = std::move(body);
    net::post(FStream.get_executor(), [self, piece = std::move(piece), keepAlive]() mutable {
      self->WritePiece(std::move(piece),
                       [self, keepAlive](bool ok, std::unique_ptr<THttpOutPiece>) {
                         self->AfterAnswer(ok && keepAlive);
                       });
    });
  }

  // On the strand: one gather write of a piece.
  void WritePiece(std::unique_ptr<THttpOutPiece> piece,
                  std::function<void(bool, std::unique_ptr<THttpOutPiece>)> done) {
    FOut = std::move(piece);
    std::array<net::const_buffer, 3> buffers{net::buffer(FOut->Head), net::buffer(FOut->Body),
                                             net::buffer(FOut->Tail)};
    Lowest().expires_after(std::chrono::seconds(FOptions.WriteTimeoutSec));
    net::async_write(FStream, buffers,
                     [self = this->shared_from_this(), done = std::move(done)](beast::error_code ec,
                                                                               std::size_t n) {
                       self->Lowest().expires_never();
                       if (self->FOptions.SentBytes != nullptr)
                         self->FOptions.SentBytes->fetch_add(n, std::memory_order_relaxed);
                       done(!ec, std::move(self->FOut));
                     });
  }

  // ---- Draining a streamed answer's spool (on the strand) ----------------------

  void StartDrain(std::shared_ptr<THttpSpooledAnswer> spool, bool keepAlive) {
    FSpooled = std::move(spool);
    FSpooledKeepAlive = keepAlive;
    DrainSpool();
  }

  void DrainSpool() {
    if (!FSpooled || FDraining) return;  // a write under way drains on
    switch (FSpooled->Take(FDrained)) {
      case THttpSpooledAnswer::TNext::Bytes:
        FDraining = true;
        FDrainedSent = 0;
        return WriteDrained();
      case THttpSpooledAnswer::TNext::Wait:
        // The producer is at work: no client deadline until it has more.
        Lowest().expires_never();
        return;
      case THttpSpooledAnswer::TNext::Done:
        FSpooled.reset();
        std::string().swap(FDrained);
        return AfterAnswer(FSpooledKeepAlive);
      case THttpSpooledAnswer::TNext::Broken:
        // No closing chunk: the client sees an incomplete answer.
        FSpooled.reset();
        std::string().swap(FDrained);
        FAnswering = false;
        return CloseNow();
    }
  }

  // Writes what Take gave; a client that takes no byte for the idle cut-off
  // loses the connection and its spool.
  void WriteDrained() {
    Lowest().expires_after(FOptions.StreamIdleCutoff);
    FStream.async_write_some(
        net::buffer(FDrained.data() + FDrainedSent, FDrained.size() - FDrainedSent),
        [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
          if (self->FOptions.SentBytes != nullptr)
            self->FOptions.SentBytes->fetch_add(n, std::memory_order_relaxed);
          if (ec) {
            self->FSpooled->Abandon();
            self->FSpooled.reset();
            self->FDraining = false;
            self->FAnswering = false;
            return self->CloseNow();
          }
          self->FDrainedSent += n;
          if (self->FDrainedSent < self->FDrained.size()) return self->WriteDrained();
          self->FDraining = false;
          self->DrainSpool();
        });
  }

  void AfterAnswer(bool keepAlive) {
    FAnswering = false;
    if (!keepAlive || FContext.Stopping()) return Linger();
    WaitForRequest();
  }

  // An answer of the layer itself (limits, overload); unless keepAlive the
  // connection closes after it, since the rest of the request is unread.
  void Refuse(int status, bool keepAlive, int retryAfterSec = 0,
              const THttpRequestFacts* facts = nullptr) {
    TellRefused(status, facts);
    FParser.reset();
    ReleaseBudget();
    THttpAnswer answer = PlainAnswer(status, std::string(HTTPReasonText(status)));
    THttpAnswerShape shape;
    shape.KeepAlive = keepAlive;
    shape.RetryAfterSec = retryAfterSec;
    shape.ContentLength = answer.ContentText.size();
    auto piece = std::make_unique<THttpOutPiece>();
    piece->Head = AnswerHeadText(answer, shape);
    piece->Body = std::move(answer.ContentText);
    FAnswering = true;
    WritePiece(std::move(piece), [self = this->shared_from_this(), keepAlive](
                                     bool ok, std::unique_ptr<THttpOutPiece>) {
      self->AfterAnswer(ok && keepAlive);
    });
  }

  void TellRefused(int status, const THttpRequestFacts* facts) noexcept {
    if (!FOptions.Refused) return;
    try {
      if (facts != nullptr) return FOptions.Refused(facts->Command, facts->Document, status);
      // The start line is taken before the fields: a refusal in the fields
      // still knows the verb and target.
      if (FParser && !FParser->get().method_string().empty()) {
        const auto& request = FParser->get();
        return FOptions.Refused(View(request.method_string()),
                                DocumentOfTarget(View(request.target())), status);
      }
      FOptions.Refused({}, {}, status);
    } catch (...) {
      // A count that cannot be taken does not stop the answer.
    }
  }

  static std::string_view HTTPReasonText(int status) {
    switch (status) {
      case 400:
        return "Bad request";
      case 413:
        return "Request body too large";
      case 431:
        return "Request header fields too large";
      case 501:
        return "Transfer coding not implemented";
      case 503:
        return "The server is busy; try again shortly";
      default:
        return "";
    }
  }

  // Ends the connection after the last answer: no more sending, then what
  // the client still sends is read and dropped for a short while, so that
  // the answer reaches it before the connection is reset.
  void Linger() {
    if constexpr (std::is_same_v<TStream, TSslStream>) {
      Lowest().expires_after(kLingerTime);
      FStream.async_shutdown(
          [self = this->shared_from_this()](beast::error_code) { self->CloseNow(); });
    } else {
      beast::error_code ignored;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
      FBuffer.clear();
      Lowest().expires_after(kLingerTime);
      Drain();
    }
  }

  void Drain() {
    FStream.async_read_some(FBuffer.prepare(16 * 1024),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->CloseNow();
                              self->Drain();
                            });
  }

  THttpServerContext& FContext;
  const THttpListenerOptions& FOptions;
  TStream FStream;
  beast::flat_buffer FBuffer;
  std::optional<http::request_parser<http::string_body>> FParser;
  std::unique_ptr<THttpOutPiece> FOut;           // being written
  std::shared_ptr<THttpSpooledAnswer> FSpooled;  // the streamed answer being drained
  std::string FDrained;                          // taken from it, being written
  std::size_t FDrainedSent = 0;
  bool FSpooledKeepAlive = false;
  bool FDraining = false;
  std::string FRemoteIP;
  std::uint64_t FId = 0;
  std::size_t FServed = 0;         // requests read on this connection
  std::size_t FReserved = 0;       // body budget held for the request being read
  bool FAnswering = false;         // a request is with a worker or its answer is being written
  bool FAdmitted = false;          // counted by the per-address limit
  bool FCloseAfterAnswer = false;  // the body of the request was left unread
  std::chrono::steady_clock::time_point FBodyStart;  // the body's header ended
  std::size_t FChunks = 0;                           // chunks of the body so far
  std::function<void(std::uint64_t, beast::string_view, beast::error_code&)> FOnChunk =
      [this](std::uint64_t size, beast::string_view, beast::error_code& ec) {
        OnChunkHeader(size, ec);
      };
};

std::string PeerAddress(const tcp::socket& socket) {
  beast::error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  return ec ? std::string() : peer.address().to_string();
}

}  // namespace

void StartPlainSession(tcp::socket socket, THttpServerContext& context) {
  std::string peer = PeerAddress(socket);
  auto session = std::make_shared<THttpSession<beast::tcp_stream>>(context, std::move(peer),
                                                                   std::move(socket));
  session->Start();
}

void StartTlsSession(tcp::socket socket, ssl::context& tls, THttpServerContext& context) {
  std::string peer = PeerAddress(socket);
  auto session =
      std::make_shared<THttpSession<TSslStream>>(context, std::move(peer), std::move(socket), tls);
  session->Start();
}
