#pragma once
// Salted slow password hashes of embedded accounts (PBKDF2-HMAC-SHA-256,
// OpenSSL) and constant-time comparison. Threads: any.

#include <string>
#include <string_view>

inline constexpr size_t kPasswordSaltBytes = 16;
inline constexpr size_t kPasswordHashBytes = 32;

// A new random salt (OpenSSL's RAND_bytes). Raises EKwException when the
// random source fails.
std::string NewPasswordSalt();

// The hash of password with salt over iterations rounds. Raises EKwException
// when OpenSSL fails.
std::string HashPassword(std::string_view password, std::string_view salt, int iterations);

// Compares two byte strings in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);
