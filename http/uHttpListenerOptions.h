#pragma once
// The settings of THttpListener and the handler it calls.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/uHttpTypes.h"

struct THttpListenerOptions {
  std::string BindAddress = "0.0.0.0";  // all local IPv4 addresses
  int Port = 80;                        // 0: any free port (see BoundPort)
  bool UseTls = false;                  // TLS 1.2 and 1.3 only
  std::string CertFile;                 // PEM certificate (chain), when UseTls
  std::string KeyFile;                  // PEM private key, when UseTls
  std::size_t IoThreadCount = 0;        // threads serving the sockets; 0: one per usable CPU
  // Threads running request handlers; 0: two per usable CPU. Each hand-over of a
  // request to a worker and of its answer back costs a thread wake-up, and
  // idle workers only add to them; a database across the network, whose
  // handlers mostly wait, wants more.
  std::size_t WorkerCount = 0;
  // Requests waiting for a worker; more get 503. A connection has at most one
  // request waiting, so with as many places as connections a storm of
  // connections within MaxConnections is queued, not refused.
  std::size_t WorkerQueueMax = 10000;
  // Workers that may run requests RunsLong calls long at once; 0: half of
  // WorkerCount (at least one). The others take short requests first, so a
  // burst of exports never queues the short reads behind it.
  std::size_t LongWorkerCount = 0;
  std::size_t MaxConnections = 10000;           // more are accepted and closed at once
  std::size_t MaxConnectionsPerAddress = 1000;  // from one client address; 0: no limit
  // The last of MaxConnections (at most a tenth of them) are kept for
  // addresses holding fewer than FewConnectionsPerAddress connections.
  std::size_t ReservedConnections = 1000;
  std::size_t FewConnectionsPerAddress = 8;
  // Addresses exempt from the per-address limit and the reserve (a load
  // balancer in front), as written ("10.0.0.5").
  std::vector<std::string> UnlimitedAddresses;
  std::size_t KeepAliveMaxCount = 100000;            // requests per connection
  std::time_t KeepAliveTimeoutSec = 5;               // idle time before a connection is closed
  std::chrono::milliseconds HeaderTimeout{10000};    // for a whole request header
  std::chrono::milliseconds HandshakeTimeout{5000};  // for a TLS handshake
  std::time_t ReadTimeoutSec = 5;                    // per read of a request body
  // A whole body must have arrived BodyTimeout after its header, plus one
  // second for every BodyMinBytesPerSec bytes received: a body trickled in
  // slower than that is cut (the connection closes), however often a byte
  // comes.
  std::chrono::milliseconds BodyTimeout{10000};
  std::size_t BodyMinBytesPerSec = 32 * 1024;
  // A chunked body may have this many chunks per MiB (counting from the
  // first MiB); more get 413.
  std::size_t ChunkMaxPerMiB = 4096;
  std::time_t WriteTimeoutSec = 5;                  // per write of an answer (or piece of one)
  std::size_t PayloadMaxLength = 16 * 1024 * 1024;  // larger bodies get 413
  std::size_t BodyBudgetBytes = 64 * 1024 * 1024;   // all bodies in flight; beyond: 503
  std::size_t HeaderMaxCount = 100;                 // more header lines get 431
  std::size_t HeaderMaxBytes = 64 * 1024;           // more header text gets 431
  int RetryAfterSec = 1;                            // Retry-After of a 503 for overload
  // Streamed answers are spooled at the database's speed and drained at the
  // client's: in memory up to SpoolAnswerMemoryBytes per answer (and
  // SpoolMemoryBytes for all), beyond that in a temporary file in SpoolDir
  // (empty: the system's temporary folder). Bytes spooled and not yet sent:
  // at most SpoolAnswerMaxBytes per answer and SpoolBudgetBytes for all;
  // beyond them (or when the file cannot be written) the answer is broken.
  std::string SpoolDir;
  std::size_t SpoolAnswerMemoryBytes = 2 * 1024 * 1024;
  std::size_t SpoolMemoryBytes = 64 * 1024 * 1024;
  std::size_t SpoolAnswerMaxBytes = std::size_t{512} * 1024 * 1024;
  std::size_t SpoolBudgetBytes = std::size_t{4} * 1024 * 1024 * 1024;
  // A client of a streamed answer that takes no byte for this long is cut
  // off (its spool deleted).
  std::chrono::milliseconds StreamIdleCutoff{30000};
  std::chrono::milliseconds StopGrace{15000};  // wait for requests in flight
  // When set and true for a request (without a body), its handler runs on
  // the I/O thread that read it instead of a worker: one thread hand-off
  // less each way. Only for requests the handler answers without waiting
  // (no database, no network). Called on the I/O threads; must be cheap.
  std::function<bool(const THttpRequestFacts&)> RunsInline;
  // When set and true for a request, it is likely to run long (an export):
  // it waits in the workers' long lane (LongWorkerCount). Asked before its
  // handler runs, on the I/O threads; must be cheap and must not raise.
  std::function<bool(const THttpRequestFacts&)> RunsLong;
  // Receives the listener's own notices (the connection limit reached); may
  // be empty. Called from the listener's threads.
  std::function<void(std::string_view)> Notice;
  // The clock that spaces the notices (once a minute, and per address for
  // refusals); empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> NoticeClock{};
  // When set, every byte of an answer written to a connection is added here
  // (the admin metrics' bytes sent); not owned, must outlive the listener.
  std::atomic<std::uint64_t>* SentBytes = nullptr;
  // Whether the body of a request may be read, asked with the request's
  // facts from its header (no payload) before any of its body is read. False:
  // the body is not read, the request goes to the handler without it and
  // the connection closes after the answer. Empty: every body is read. Called
  // on the listener's I/O threads, so it must be quick and must not raise.
  std::function<bool(const THttpRequestFacts&)> MayReadBody;
  // Told of each answer the listener gives on its own (400, 413, 431, 501,
  // 503), with the verb and document when the header got that far (else
  // empty). May be empty. Called from the listener's threads; must not raise.
  std::function<void(std::string_view verb, std::string_view document, int status)> Refused;
};

// The thread counts a listener with these options runs: the option when set,
// else derived from the CPUs the process may use (common/uCpuBudget.h).
std::size_t EffectiveIoThreadCount(const THttpListenerOptions& options);
std::size_t EffectiveWorkerCount(const THttpListenerOptions& options);
std::size_t EffectiveLongWorkerCount(const THttpListenerOptions& options);

// Called on a worker thread for every request; must not raise (what it
// raises is answered with 500 and otherwise dropped).
using THttpRequestHandler = std::function<void(const THttpRequestFacts&, THttpAnswer&)>;
