#pragma once
// The address of a Redis server as the SESSIONS section names it:
//   redis://[[user]:password@]host[:port][/db]
// host is a name, an IPv4 address or a bracketed IPv6 address; port defaults
// to 6379 and db to 0. User and password may carry %XX escapes (for ":", "@"
// or "/" in a password). The address may hold a password: no message of this
// unit or of its callers quotes it.
//
// Pure functions; any thread.

#include <optional>
#include <string>
#include <string_view>

struct TRedisAddress {
  std::string Host;
  int Port = 6379;
  int Database = 0;
  std::string User;      // empty: the default user
  std::string Password;  // empty: no AUTH
};

// The parsed address, or nullopt when text does not have the form above
// (an empty host, a port outside 1..65535, a database that is not a
// non-negative integer, anything after the database, a bad escape).
std::optional<TRedisAddress> ParseRedisAddress(std::string_view text);

// Whether text starts with "redis://" (any letter case): the Store setting
// then names a Redis server, valid or not.
bool IsRedisStoreText(std::string_view text);
