#pragma once
// Helper programs of the tests (redis-server, nginx) as child processes:
// found on the PATH, started with their output in files, stopped with
// SIGTERM (SIGKILL when they do not end in time). Waits are bounded.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// The full path of a program on the PATH (or in /usr/sbin, /usr/bin), or the
// empty text when it is not installed.
std::string FindProgram(const std::string& name);

// Whether something accepts connections on 127.0.0.1:port.
bool LoopbackPortAccepts(int port);

// Starts argv (argv[0] a full path) with stdout and stderr appended to
// outFile; the child's signal mask is cleared. -1 when fork fails.
pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& outFile);

// Waits up to timeout until the child listens on port; false when it exits
// (pid is then -1 and *exitStatus, when given, its waitpid status) or does
// not listen in time.
bool WaitUntilListening(pid_t& pid, int port, std::chrono::milliseconds timeout,
                        int* exitStatus = nullptr);

// SIGTERM, waits up to timeout, then SIGKILL. pid becomes -1. The exit
// status, or -1 when it had to be killed or was not running.
int StopChild(pid_t& pid, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A new empty folder under the temporary directory (empty text on failure).
std::string MakeTempFolder(const std::string& prefix);
