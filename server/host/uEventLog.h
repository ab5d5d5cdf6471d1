#pragma once
// The system's event log: information entries to syslog under a source name
// (the service name). Any thread; never raises.

#include <string_view>

void WriteEventLogInfo(std::string_view source, std::string_view text) noexcept;
