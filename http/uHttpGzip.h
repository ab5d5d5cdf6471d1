#pragma once
// gzip bodies (ISA-L's igzip): whole, or piece by piece for a streamed answer, and
// the check of a request's Accept-Encoding.

#include <memory>
#include <string>
#include <string_view>

// Answers at least this long are compressed when the caller accepts gzip.
inline constexpr std::size_t kGzipMinBytes = 1024;

// True when an Accept-Encoding value accepts gzip ("gzip" or "*" listed
// without q=0).
bool AcceptsGzip(std::string_view acceptEncoding);

// One gzip stream. Append compresses a piece onto `out`; Finish ends the
// stream (trailer) onto `out`. Raises std::runtime_error when the
// compressor fails.
class TGzipStream {
 public:
  TGzipStream();
  ~TGzipStream();
  TGzipStream(const TGzipStream&) = delete;
  TGzipStream& operator=(const TGzipStream&) = delete;

  void Append(std::string_view piece, std::string& out);
  void Finish(std::string& out);

 private:
  void Run(std::string_view piece, bool last, std::string& out);
  struct TState;
  std::unique_ptr<TState> FState;
};

// The whole text compressed as one gzip member.
std::string GzipText(std::string_view text);
