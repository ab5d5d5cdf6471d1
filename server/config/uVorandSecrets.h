#pragma once
// The four deployment secrets: configuration key, token key, password key and
// the initialisation vector shared by every cipher.
//
// They are never built into the program. Each is taken from its environment
// variable when that is set and not blank, otherwise from the secrets file:
// "vorand.secrets" in the data directory, or the file named by the variable
// VORAND_SECRETS_FILE. The file holds "NAME=value" lines with the variable
// names below; blank lines and lines starting with "#" are ignored; blanks
// around names and values are trimmed. The file must be a regular file that
// neither group nor others may read: a file with such permissions is refused.
//
// No function of this unit writes a secret's value into a log line or an
// exception message; messages name the variable and the file only.

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "common/uKwExcept.h"
#include "server/config/uKwCrypto.h"

// A secret that is missing, malformed, or a secrets file that cannot be used.
class EVorandSecretsError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EVorandSecretsError"; }
};

enum class TVorandSecret { ConfigKey, TokenKey, PasswordKey, CryptIV };

inline constexpr const char* kSecretsFileVariable = "VORAND_SECRETS_FILE";
inline constexpr const char* kSecretsFileName = "vorand.secrets";

// The variable (and secrets-file) name of a secret: "VORAND_CONFIG_KEY",
// "VORAND_TOKEN_KEY", "VORAND_PASSWORD_KEY", "VORAND_CRYPT_IV".
const char* SecretVariableName(TVorandSecret secret);

// Checks a value's form: the configuration key 16 or 17 characters (the
// first 16 are used), token and password keys 16 characters, the vector 16
// hexadecimal digits. Raises EVorandSecretsError naming the variable and
// `origin` (e.g. "the environment"), never the value.
void ValidateSecret(TVorandSecret secret, std::string_view value, std::string_view origin);

class TVorandSecrets {
 public:
  TVorandSecrets() = default;
  ~TVorandSecrets();  // wipes the values

  TVorandSecrets(const TVorandSecrets&) = default;
  TVorandSecrets& operator=(const TVorandSecrets&) = default;
  TVorandSecrets(TVorandSecrets&&) noexcept = default;
  TVorandSecrets& operator=(TVorandSecrets&&) noexcept = default;

  // Environment first, then the secrets file (see the unit comment). A
  // secret found nowhere stays missing (Get raises when it is asked for), so
  // a server without a configuration file needs no configuration key. Raises
  // EVorandSecretsError for a malformed value, an unreadable file, a file
  // readable by group or others, or a VORAND_SECRETS_FILE that does not exist.
  // Service thread (reads the environment).
  static TVorandSecrets Load();
  // Reads only the given secrets file (no environment). Same errors; a
  // missing file is an error.
  static TVorandSecrets LoadFile(const std::string& path);
  // The default secrets file: VORAND_SECRETS_FILE when set, else the data
  // directory's "vorand.secrets".
  static std::string DefaultFilePath();

  // A fresh set: 16-character keys of letters and digits from OpenSSL's
  // random generator and a random vector. Raises EVorandSecretsError when the
  // generator fails.
  static TVorandSecrets Generate();

  // The value; raises EVorandSecretsError "Deployment secret VORAND_... is
  // not set (...)" when it is missing.
  const std::string& Get(TVorandSecret secret) const;
  bool Has(TVorandSecret secret) const;
  // Stores a value after ValidateSecret (origin "the caller").
  void Set(TVorandSecret secret, std::string_view value);
  // Where a value came from, for log lines: "the environment" or the file
  // path; empty when missing.
  const std::string& Origin(TVorandSecret secret) const;

  // A cipher with that key and the vector. Raises EVorandSecretsError when
  // either is missing. The caller owns the cipher.
  std::unique_ptr<TCrypt> NewCrypt(TVorandSecret key) const;

 private:
  static constexpr std::size_t kCount = 4;
  std::array<std::string, kCount> FValues;
  std::array<std::string, kCount> FOrigins;
  std::string FFilePath;  // the file consulted by Load, for messages
};

// Writes the secrets to path as "NAME=value" lines, mode 0600, through a
// temporary file renamed into place. Refuses (EVorandSecretsError) when the
// file exists and overwrite is false: replacing the secrets makes every file
// enciphered with the old ones unreadable. All four secrets must be present.
void WriteSecretsFile(const std::string& path, const TVorandSecrets& secrets,
                      bool overwrite = false);

// Generate() + WriteSecretsFile(path, ..., false); returns the new secrets.
// For setting up a new data directory.
TVorandSecrets CreateSecretsFile(const std::string& path);
