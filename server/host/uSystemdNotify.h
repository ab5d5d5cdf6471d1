#pragma once
// Tells systemd how the service stands (a unit of Type=notify): the state
// text, for example "READY=1" or "STOPPING=1", goes as one datagram to the
// AF_UNIX socket named by NOTIFY_SOCKET (a path, or "@name" for an abstract
// socket). Without NOTIFY_SOCKET (outside systemd, or in a unit of another
// type) nothing is sent.
//
// Threads: any; each call opens and closes a socket of its own.

#include <string_view>

// True when the datagram was sent; false without NOTIFY_SOCKET or when the
// socket cannot be reached (the service goes on either way).
bool NotifySystemd(std::string_view state) noexcept;
