#pragma once
// nginx for a test: a round-robin load balancer on a free loopback port in
// front of VorandLite servers, run in the foreground as one process with its
// own configuration, prefix and temporary folders. Every answer carries
// "X-Upstream" ($upstream_addr: the server that answered, as
// "127.0.0.1:<port>"). A server that refuses connections is skipped for the
// next one; every other failure is passed on as it is.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>

class TNginxFixture {
 public:
  // The nginx program, or the empty text when it is not installed.
  static std::string Binary();
  // The configuration for these upstream ports, listening on port, with
  // folder as its prefix (the README's example is written after it).
  static std::string ConfigText(const std::vector<int>& upstreamPorts, int port,
                                const std::string& folder);

  explicit TNginxFixture(std::vector<int> upstreamPorts);
  ~TNginxFixture();
  TNginxFixture(const TNginxFixture&) = delete;
  TNginxFixture& operator=(const TNginxFixture&) = delete;

  bool Start();  // false with Error() set
  void Stop();

  int Port() const { return FPort; }
  std::unique_ptr<httplib::Client> NewClient() const;
  const std::string& Error() const { return FError; }

 private:
  std::vector<int> FUpstreams;
  int FPort = 0;
  std::string FFolder;
  pid_t FPid = -1;
  std::string FError;
};
