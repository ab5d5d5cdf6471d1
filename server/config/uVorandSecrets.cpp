#include "server/config/uVorandSecrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "server/config/uVorandFiles.h"

namespace {

struct TSecretRow {
  TVorandSecret Secret;
  const char* Variable;
};
constexpr TSecretRow kSecretRows[] = {
    {TVorandSecret::ConfigKey, "VORAND_CONFIG_KEY"},
    {TVorandSecret::TokenKey, "VORAND_TOKEN_KEY"},
    {TVorandSecret::PasswordKey, "VORAND_PASSWORD_KEY"},
    {TVorandSecret::CryptIV, "VORAND_CRYPT_IV"},
};
static_assert(std::size(kSecretRows) == 4);

std::size_t Index(TVorandSecret secret) { return static_cast<std::size_t>(secret); }

std::string_view TrimBlanks(std::string_view text) {
  const char* kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string ErrnoText() { return std::strerror(errno); }

// Closes a descriptor on every path.
struct TFd {
  int Fd = -1;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

// Reads the secrets file, refusing one that group or others may read. The
// permission check is made on the opened descriptor, so the file checked is
// the file read.
std::string ReadSecretsFileText(const std::string& path) {
  TFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.Fd < 0)
    throw EVorandSecretsError("Cannot open the secrets file \"" + path + "\": " + ErrnoText());
  struct stat st {};
  if (::fstat(fd.Fd, &st) != 0)
    throw EVorandSecretsError("Cannot inspect the secrets file \"" + path + "\": " + ErrnoText());
  if (!S_ISREG(st.st_mode))
    throw EVorandSecretsError("The secrets file \"" + path + "\" is not a regular file");
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    throw EVorandSecretsError(
        "The secrets file \"" + path +
        "\" is readable by group or others; allow the owner only (chmod 600)");
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.Fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      OPENSSL_cleanse(buf, sizeof buf);
      throw EVorandSecretsError("Cannot read the secrets file \"" + path + "\": " + ErrnoText());
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  OPENSSL_cleanse(buf, sizeof buf);
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Fills the secrets still missing in `secrets` from the file's lines.
void ReadSecretsInto(const std::string& path, const std::string& text,
                     std::array<std::string, 4>& values, std::array<std::string, 4>& origins) {
  std::string_view rest = text;
  int lineNo = 0;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    std::string_view line = TrimBlanks(rest.substr(0, eol));
    rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
      throw EVorandSecretsError("Line " + std::to_string(lineNo) + " of the secrets file \"" +
                                path + "\" is not of the form NAME=value");
    const std::string_view name = TrimBlanks(line.substr(0, eq));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    const TSecretRow* row = nullptr;
    for (const TSecretRow& r : kSecretRows)
      if (name == r.Variable) row = &r;
    if (row == nullptr)
      throw EVorandSecretsError("Line " + std::to_string(lineNo) + " of the secrets file \"" +
                                path + "\" names an unknown secret \"" + std::string(name) + "\"");
    if (!values[Index(row->Secret)].empty() || value.empty()) continue;  // the environment wins
    ValidateSecret(row->Secret, value, "the secrets file \"" + path + "\"");
    values[Index(row->Secret)] = std::string(value);
    origins[Index(row->Secret)] = path;
  }
}

}  // namespace

const char* SecretVariableName(TVorandSecret secret) { return kSecretRows[Index(secret)].Variable; }

void ValidateSecret(TVorandSecret secret, std::string_view value, std::string_view origin) {
  const std::string where =
      std::string(SecretVariableName(secret)) + " (from " + std::string(origin) + ")";
  switch (secret) {
    case TVorandSecret::ConfigKey:
      if (value.size() != 16 && value.size() != 17)
        throw EVorandSecretsError("Deployment secret " + where +
                                  " must have 16 or 17 characters, not " +
                                  std::to_string(value.size()));
      break;
    case TVorandSecret::TokenKey:
    case TVorandSecret::PasswordKey:
      if (value.size() != 16)
        throw EVorandSecretsError("Deployment secret " + where + " must have 16 characters, not " +
                                  std::to_string(value.size()));
      break;
    case TVorandSecret::CryptIV: {
      bool hex = value.size() == 16;
      for (char c : value) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
      if (!hex)
        throw EVorandSecretsError("Deployment secret " + where + " must be 16 hexadecimal digits");
      break;
    }
  }
}

TVorandSecrets::~TVorandSecrets() {
  for (std::string& value : FValues) OPENSSL_cleanse(value.data(), value.size());
}

std::string TVorandSecrets::DefaultFilePath() {
  const char* named = std::getenv(kSecretsFileVariable);
  if (named != nullptr && !TrimBlanks(named).empty()) return std::string(TrimBlanks(named));
  return VorandDataDir() + "/" + kSecretsFileName;
}

TVorandSecrets TVorandSecrets::Load() {
  TVorandSecrets secrets;
  bool allFromEnvironment = true;
  for (const TSecretRow& row : kSecretRows) {
    const char* value = std::getenv(row.Variable);
    const std::string_view trimmed = value != nullptr ? TrimBlanks(value) : std::string_view{};
    if (trimmed.empty()) {
      allFromEnvironment = false;
      continue;
    }
    ValidateSecret(row.Secret, trimmed, "the environment");
    secrets.FValues[Index(row.Secret)] = std::string(trimmed);
    secrets.FOrigins[Index(row.Secret)] = "the environment";
  }
  const char* named = std::getenv(kSecretsFileVariable);
  const bool explicitFile = named != nullptr && !TrimBlanks(named).empty();
  secrets.FFilePath = DefaultFilePath();
  // An explicitly named file must exist; the default file is optional when
  // the environment supplies what is needed.
  if (explicitFile && !FileExists(secrets.FFilePath))
    throw EVorandSecretsError("The secrets file \"" + secrets.FFilePath + "\" named by " +
                              kSecretsFileVariable + " does not exist");
  if (!allFromEnvironment && FileExists(secrets.FFilePath)) {
    std::string text = ReadSecretsFileText(secrets.FFilePath);
    ReadSecretsInto(secrets.FFilePath, text, secrets.FValues, secrets.FOrigins);
    OPENSSL_cleanse(text.data(), text.size());
  }
  return secrets;
}

TVorandSecrets TVorandSecrets::LoadFile(const std::string& path) {
  TVorandSecrets secrets;
  secrets.FFilePath = path;
  std::string text = ReadSecretsFileText(path);
  ReadSecretsInto(path, text, secrets.FValues, secrets.FOrigins);
  OPENSSL_cleanse(text.data(), text.size());
  return secrets;
}

TVorandSecrets TVorandSecrets::Generate() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;  // 62
  auto randomKey = [] {
    std::string key;
    while (key.size() < 16) {
      unsigned char buf[32];
      if (RAND_bytes(buf, sizeof buf) != 1)
        throw EVorandSecretsError("The random generator failed");
      // Rejection sampling keeps every character equally likely.
      for (unsigned char b : buf)
        if (b < 248 && key.size() < 16) key.push_back(kAlphabet[b % kAlphabetSize]);
      OPENSSL_cleanse(buf, sizeof buf);
    }
    return key;
  };
  TVorandSecrets secrets;
  secrets.Set(TVorandSecret::ConfigKey, randomKey());
  secrets.Set(TVorandSecret::TokenKey, randomKey());
  secrets.Set(TVorandSecret::PasswordKey, randomKey());
  unsigned char iv[8];
  if (RAND_bytes(iv, sizeof iv) != 1) throw EVorandSecretsError("The random generator failed");
  secrets.Set(TVorandSecret::CryptIV,
              HexOfBytes(std::string_view(reinterpret_cast<char*>(iv), sizeof iv)));
  OPENSSL_cleanse(iv, sizeof iv);
  for (std::string& origin : secrets.FOrigins) origin = "a new set";
  return secrets;
}

const std::string& TVorandSecrets::Get(TVorandSecret secret) const {
  const std::string& value = FValues[Index(secret)];
  if (value.empty()) {
    std::string hint = "set the environment variable";
    if (!FFilePath.empty()) hint += " or the line in \"" + FFilePath + "\"";
    throw EVorandSecretsError(std::string("Deployment secret ") + SecretVariableName(secret) +
                              " is not set (" + hint + ")");
  }
  return value;
}

bool TVorandSecrets::Has(TVorandSecret secret) const { return !FValues[Index(secret)].empty(); }

void TVorandSecrets::Set(TVorandSecret secret, std::string_view value) {
  ValidateSecret(secret, value, "the caller");
  FValues[Index(secret)] = std::string(value);
  FOrigins[Index(secret)] = "the caller";
}

const std::string& TVorandSecrets::Origin(TVorandSecret secret) const {
  return FOrigins[Index(secret)];
}

std::unique_ptr<TCrypt> TVorandSecrets::NewCrypt(TVorandSecret key) const {
  if (key == TVorandSecret::CryptIV)
    throw EVorandSecretsError("The initialisation vector is not a key");
  return std::make_unique<TCrypt>(Get(key), Get(TVorandSecret::CryptIV));
}

void WriteSecretsFile(const std::string& path, const TVorandSecrets& secrets, bool overwrite) {
  std::string text =
      "# Deployment secrets of the Vorand server. Keep this file readable by its owner only.\n";
  for (const TSecretRow& row : kSecretRows)
    text += std::string(row.Variable) + "=" + secrets.Get(row.Secret) + "\n";
  if (!overwrite && FileExists(path))
    throw EVorandSecretsError(
        "The secrets file \"" + path +
        "\" exists already; replacing it would make files enciphered with it unreadable");
  try {
    WriteFileAtomically(path, text, 0600, overwrite);
  } catch (...) {
    OPENSSL_cleanse(text.data(), text.size());
    throw;
  }
  OPENSSL_cleanse(text.data(), text.size());
}

TVorandSecrets CreateSecretsFile(const std::string& path) {
  TVorandSecrets secrets = TVorandSecrets::Generate();
  WriteSecretsFile(path, secrets, false);
  return secrets;
}
