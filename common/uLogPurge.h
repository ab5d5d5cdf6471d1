#pragma once
// The purge of old log files of a module, run by the writer thread (see
// uLogQueue.h).

#include <string>
#include <string_view>

// Deletes the oldest log files of the module in logDir when there are more
// than keepCount + 2 of them ("<module>_*.log"), so that keepCount - 1 remain.
// Age is the key "yyyymmdd" of the last-write date (local), "=", file name,
// compared case-insensitively. Files that cannot be deleted are skipped.
// Returns the number deleted. Never raises.
int PurgeOldLogs(const std::string& logDir, std::string_view moduleName, int keepCount) noexcept;
