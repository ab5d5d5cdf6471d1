#include "uRawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using TClock = std::chrono::steady_clock;

int RemainingMs(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::string TRawAnswer::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers)
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
      return value;
  return {};
}

TRawConnection::TRawConnection(int port) : TRawConnection(port, std::string()) {}

TRawConnection::TRawConnection(int port, const std::string& fromAddress) {
  FFd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (FFd < 0) return;
  if (!fromAddress.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (::inet_pton(AF_INET, fromAddress.c_str(), &from.sin_addr) != 1 ||
        ::bind(FFd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0) {
      Close();
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    Close();
    return;
  }
  const int yes = 1;
  ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
}

TRawConnection::~TRawConnection() { Close(); }

void TRawConnection::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

bool TRawConnection::Send(std::string_view bytes) {
  while (!bytes.empty() && FFd >= 0) {
    const ssize_t n = ::send(FFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return FFd >= 0;
}

bool TRawConnection::Fill(TClock::time_point deadline) {
  if (FFd < 0) return false;
  pollfd p{FFd, POLLIN, 0};
  if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
  char buf[65536];
  const ssize_t n = ::recv(FFd, buf, sizeof(buf), 0);
  if (n <= 0) return false;
  FPending.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool TRawConnection::ReadAnswer(TRawAnswer& answer, std::chrono::milliseconds timeout) {
  answer = TRawAnswer{};
  const auto deadline = TClock::now() + timeout;
  std::size_t end;
  while ((end = FPending.find("\r\n\r\n")) == std::string::npos)
    if (!Fill(deadline)) return false;
  const std::string head = FPending.substr(0, end + 2);
  FPending.erase(0, end + 4);
  std::size_t lineEnd = head.find("\r\n");
  const std::string status = head.substr(0, lineEnd);
  // "HTTP/1.1 200 OK"
  const std::size_t sp1 = status.find(' ');
  if (sp1 == std::string::npos) return false;
  answer.Status = std::atoi(status.c_str() + sp1 + 1);
  const std::size_t sp2 = status.find(' ', sp1 + 1);
  if (sp2 != std::string::npos) answer.Reason = status.substr(sp2 + 1);
  std::size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    const std::size_t next = head.find("\r\n", pos);
    const std::string line = head.substr(pos, next - pos);
    pos = next + 2;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    answer.Headers.emplace_back(line.substr(0, colon), line.substr(v));
  }
  if (answer.Header("Transfer-Encoding") == "chunked") {
    answer.Chunked = true;
    for (;;) {
      std::size_t crlf;
      while ((crlf = FPending.find("\r\n")) == std::string::npos)
        if (!Fill(deadline)) return true;
      const std::size_t size = std::strtoul(FPending.c_str(), nullptr, 16);
      while (FPending.size() < crlf + 2 + size + 2)
        if (!Fill(deadline)) return true;
      answer.Body.append(FPending, crlf + 2, size);
      FPending.erase(0, crlf + 2 + size + 2);
      if (size == 0) {
        answer.Complete = true;
        return true;
      }
    }
  }
  const std::string length = answer.Header("Content-Length");
  if (!length.empty()) {
    const std::size_t size = std::strtoul(length.c_str(), nullptr, 10);
    while (FPending.size() < size)
      if (!Fill(deadline)) break;
    answer.Complete = FPending.size() >= size;
    answer.Body = FPending.substr(0, size);
    FPending.erase(0, answer.Body.size());
    return true;
  }
  answer.Complete = true;
  return true;
}

bool TRawConnection::WaitClosed(std::chrono::milliseconds timeout) {
  if (FFd < 0) return true;
  const auto deadline = TClock::now() + timeout;
  char buf[65536];
  while (TClock::now() < deadline) {
    pollfd p{FFd, POLLIN, 0};
    if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
    const ssize_t n = ::recv(FFd, buf, sizeof(buf), 0);
    if (n <= 0) return true;
  }
  return false;
}
