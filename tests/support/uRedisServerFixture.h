#pragma once
// A redis-server of its own for a test: 127.0.0.1 on a free port, no
// persistence (no RDB, no AOF), its folder and log in a temporary folder
// removed afterwards. Stop and Start again keep the port, so that clients
// see a restart (with every key gone).

#include <sys/types.h>

#include <string>

class TRedisServerFixture {
 public:
  // The redis-server program, or the empty text when it is not installed.
  static std::string Binary();

  TRedisServerFixture();
  ~TRedisServerFixture();  // Stop(), then removes the folder
  TRedisServerFixture(const TRedisServerFixture&) = delete;
  TRedisServerFixture& operator=(const TRedisServerFixture&) = delete;

  // Starts it and waits until it accepts connections (10 s at most); false
  // with Error() set otherwise.
  bool Start();
  void Stop();
  bool Running() const { return FPid > 0; }
  // SIGSTOP / SIGCONT: a server that accepts connections but answers nothing.
  // Pause returns once the kernel reports the process stopped.
  void Pause();
  void Resume();

  int Port() const { return FPort; }
  // "redis://127.0.0.1:<port>" and a database number.
  std::string Url(int database = 0) const;
  const std::string& Error() const { return FError; }
  std::string Log() const;

 private:
  int FPort = 0;
  std::string FFolder;
  pid_t FPid = -1;
  std::string FError;
};
