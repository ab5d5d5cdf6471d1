#pragma once
// The content of a session as a shared store keeps it (sealed, see
// uSessionSeal.h): what a session is made of after its login, and nothing
// that would let anyone log on. The caller's password is not part of it:
// after the login every resource works through the configured resource
// account, so a session never logs on as its caller again.
//
// Form: a version byte (1), a flags byte (bit 0 Active, bit 1
// TiePermissionsToRProUser), the employee id (4 bytes, big-endian), then the
// user name and the employee name, each as a 2-byte big-endian length and
// its bytes.
//
// Pure functions; any thread.

#include <memory>
#include <string>
#include <string_view>

class TVorandAuthentication;

// Raises EKwException for a name longer than 65535 bytes.
std::string EncodeSessionRecord(const TVorandAuthentication& session);
// A new session with the record's content, or nullptr when text is not a
// record of this form.
std::shared_ptr<TVorandAuthentication> DecodeSessionRecord(std::string_view text);
