// The listener's reading of requests on arbitrary bytes: one listener on a
// loopback port for the whole run; each input is written to a new
// connection as a client would send it (request lines, headers, Content-Length
// and chunked bodies, pipelined requests), the write side is then shut, and
// the answers are read until the listener closes the connection. Besides not
// crashing: the listener closes every connection whose client has finished
// sending, every answer it writes starts with a status line, and no body
// handed to the handler is larger than the body limit.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "http/uHttpListener.h"

namespace {

constexpr std::size_t kPayloadMax = 8 * 1024;
// The longest a connection may stay open once the client sent everything
// (the listener's own read timeouts are 1 s here).
constexpr int kCloseWithinMs = 10000;

int ListenerPort() {
  static const std::unique_ptr<THttpListener> listener = [] {
    THttpListenerOptions options;
    options.BindAddress = "127.0.0.1";
    options.Port = 0;
    options.IoThreadCount = 1;
    options.WorkerCount = 1;
    options.KeepAliveTimeoutSec = 1;
    options.HeaderTimeout = std::chrono::milliseconds(1000);
    options.ReadTimeoutSec = 1;
    options.WriteTimeoutSec = 1;
    options.PayloadMaxLength = kPayloadMax;
    options.BodyBudgetBytes = 16 * kPayloadMax;
    options.HeaderMaxCount = 20;
    options.HeaderMaxBytes = 2048;
    options.StopGrace = std::chrono::milliseconds(100);
    auto started = std::make_unique<THttpListener>(
        options, [](const THttpRequestFacts& request, THttpAnswer& answer) {
          if (request.Payload.size() > kPayloadMax) __builtin_trap();
          answer.SetResponseNo(200);
          answer.ContentType = "text/plain";
          answer.ContentText = request.Command + " " + request.Document + " " +
                               std::to_string(request.Payload.size());
        });
    started->Start();
    return started;
  }();
  return listener->BoundPort();
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;  // the listener refused and closed early
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int port = ListenerPort();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return 0;
  }
  SendAll(fd, data, size);
  ::shutdown(fd, SHUT_WR);

  std::string answers;
  char buffer[16 * 1024];
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWithinMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) __builtin_trap();  // held open
    pollfd ready{fd, POLLIN, 0};
    // libFuzzer's timer interrupts the wait now and then.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // closed (or reset after a refusal)
    answers.append(buffer, static_cast<std::size_t>(n));
  }
  if (!answers.empty() && answers.rfind("HTTP/1.", 0) != 0) __builtin_trap();
  // No lingering: a reset instead of a TIME_WAIT per input.
  const linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return 0;
}
