#pragma once
// The cryptography of a shared session store: the name a session is filed
// under and the sealing of what is filed, so that neither a token nor a
// session's content can be read out of the store.
//
// Two 32-byte keys are derived with HKDF-SHA-256 from the deployment secrets
// (token key, password key and vector; every server sharing a store has the
// same), one for each purpose:
// - KeyName: HMAC-SHA-256 of the token key text, as 64 lower-case hex digits.
//   The token cannot be found from it, and without the secrets nobody can
//   tell which name belongs to a token.
// - Seal/Open: AES-256-GCM with a fresh random 96-bit nonce per seal; the
//   result is nonce, ciphertext and 128-bit tag. A context text (the entry's
//   name) is authenticated with it, so a sealed value moved under another
//   name does not open.
//
// Threads: const after construction; any number of threads at once.

#include <array>
#include <optional>
#include <string>
#include <string_view>

class TVorandSecrets;

class TSessionSeal {
 public:
  // From the token key, password key and vector of secrets; raises
  // EVorandSecretsError when one is missing.
  explicit TSessionSeal(const TVorandSecrets& secrets);
  // From any key material (tests and benches).
  explicit TSessionSeal(std::string_view keyMaterial);
  ~TSessionSeal();  // wipes the keys
  TSessionSeal(const TSessionSeal&) = delete;
  TSessionSeal& operator=(const TSessionSeal&) = delete;

  std::string KeyName(std::string_view tokenKey) const;

  // Raises EKwCryptError when OpenSSL fails (it does not for valid input).
  std::string Seal(std::string_view plain, std::string_view context) const;
  // The plain text, or nullopt when sealed was not sealed with these keys and
  // this context (or was changed).
  std::optional<std::string> Open(std::string_view sealed, std::string_view context) const;

 private:
  static constexpr std::size_t kKeySize = 32;
  std::array<unsigned char, kKeySize> FNameKey{};
  std::array<unsigned char, kKeySize> FSealKey{};
};
