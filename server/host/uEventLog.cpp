#include "server/host/uEventLog.h"

#include <syslog.h>

#include <string>

#include "common/uKwExcept.h"

void WriteEventLogInfo(std::string_view source, std::string_view text) noexcept {
  try {
    // openlog keeps the pointer: the name must live until closelog.
    const std::string ident(source);
    // syslog shows lines, never a bare carriage return.
    const std::string message = TextWithLineFeeds(text);
    openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
    syslog(LOG_INFO, "%s", message.c_str());
    closelog();
  } catch (...) {
    // An event-log entry is never worth a failure.
  }
}
