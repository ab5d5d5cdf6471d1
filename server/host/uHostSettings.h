#pragma once
// THostSettings: what the service host is told before its listener opens:
// the service's names, the port and the listener's settings. The host owns
// them; the server logic fills them during its preparation through the
// reference it is given, and so needs no knowledge of the host itself.
//
// Threads: written on the service thread before the listener opens; read-only
// afterwards.

#include <cstdint>
#include <string>

#include "http/uHttpListenerOptions.h"

inline constexpr const char* kServiceName = "VorandLiteServer";
inline constexpr const char* kServiceDisplayName = "Vorand Lite Server";

struct THostSettings {
  std::string Name = kServiceName;
  std::string DisplayName = kServiceDisplayName;
  // The listener port, 1 to 65535 (the host refuses others at start-up).
  std::int32_t PortNum = 0;
  // TLS, bind address, limits; the port is taken from PortNum at start-up.
  THttpListenerOptions ListenerOptions;
};
