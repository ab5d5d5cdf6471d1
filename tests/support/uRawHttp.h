#pragma once
// A bare HTTP/1.1 client over one loopback TCP connection, for tests that
// need what a library client hides: bytes sent as they are (pipelined
// requests, malformed framing, a header trickled in), the raw status line,
// chunked framing as it arrived, and whether the server closed the
// connection. Every wait is bounded.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TRawAnswer {
  int Status = 0;
  std::string Reason;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;  // de-chunked
  bool Chunked = false;
  bool Complete = false;  // the body ended as its framing says (closing chunk seen)

  // Header value by name without regard to case; empty when absent.
  std::string Header(std::string_view name) const;
};

class TRawConnection {
 public:
  explicit TRawConnection(int port);  // 127.0.0.1:port
  // From a source address of the loopback range ("127.0.0.2").
  TRawConnection(int port, const std::string& fromAddress);
  ~TRawConnection();
  TRawConnection(const TRawConnection&) = delete;
  TRawConnection& operator=(const TRawConnection&) = delete;

  bool Connected() const { return FFd >= 0; }
  // Sends all bytes (false when the connection failed).
  bool Send(std::string_view bytes);
  // Reads one answer. False when the connection ended or the time ran out
  // before the status line and header were complete; a body cut short
  // leaves Complete false.
  bool ReadAnswer(TRawAnswer& answer, std::chrono::milliseconds timeout = std::chrono::seconds(15));
  // True when the server has closed the connection (end of stream or reset)
  // within timeout; data arriving meanwhile is dropped.
  bool WaitClosed(std::chrono::milliseconds timeout);
  void Close();

 private:
  // Reads more bytes into FPending; false on end of stream, error or deadline.
  bool Fill(std::chrono::steady_clock::time_point deadline);

  int FFd = -1;
  std::string FPending;
};
