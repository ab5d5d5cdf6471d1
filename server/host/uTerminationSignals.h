#pragma once
// The orderly-shutdown signals (SIGINT from Ctrl+C, SIGTERM from systemd).
// main blocks them before any other thread exists, so that every thread
// inherits the mask and only the host's wait sees them; SIGPIPE is ignored so
// that a client that goes away cannot end the process.

#include <chrono>

// Blocks SIGINT and SIGTERM in the calling thread and ignores SIGPIPE.
// Call first thing in main.
void BlockTerminationSignals();

// Waits up to timeout for SIGINT or SIGTERM; true when one arrived.
bool WaitForTermination(std::chrono::milliseconds timeout);
