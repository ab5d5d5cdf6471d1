// vorand-demo: creates a complete demo data directory for the server.
//
//   vorand-demo --root DIR [--port N] [--size N] [--seed N] [--day YYYY-MM-DD] [--force]
//               [--iterations N] [--log-level N]
//
// DIR is used as PROGRAMDATA; the data directory is DIR/QuorvelSoftware/Vorand.
// In it the command creates:
//   VorandDemo.db   the embedded database: the point-of-sale schema filled by
//                   the demo generator (--size customers, --seed; dated up to
//                   the day before --day, default today), and its
//                   accounts: the demo caller (linked to an active employee
//                   through cms_user), the resource account and the reporting
//                   account of the configuration
//   vorand.secrets  the deployment secrets (mode 0600; an existing file is kept)
//   Vorand.cfg      the enciphered configuration: listener port (--port),
//                   DATABASE section naming the embedded file and the two
//                   accounts with their generated passwords, log level
//   Logs/           the log folder
//   vorandcert.pem, vorandkey.pem   a self-signed certificate for localhost,
//                   only for the HTTPS ports 443 and 8443
// so that PROGRAMDATA=DIR VorandLite -console is all that is needed.
//
// The demo caller's name comes from VORAND_DEMO_USER (default "demo"), the
// password from VORAND_DEMO_PASSWORD; when that is unset a password is
// generated and printed once. The passwords of the resource and reporting
// accounts are generated and written only into the enciphered configuration.
// An existing configuration or database is never replaced without --force
// (which names what it replaced); the secrets file is always kept, and an
// existing data directory keeps its mode and owner. --iterations sets
// the password-hash iteration count (default the accounts unit's; lower
// values are for tests). --log-level sets the configuration's LoggingLevel
// (default 5: the demo shows each request's steps in its log; 1 is the
// production level, -1 silences the log).
//
// Exit status: 0 created, 1 failed, 2 wrong usage, 3 the configuration or the
// database exists and --force was not given (nothing was changed).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include "common/uKwDateTime.h"
#include "common/uKwFileOwner.h"
#include "common/uProgramSwitches.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "server/config/uVorandConfig.h"
#include "server/config/uVorandSecrets.h"
#include "tools/demo/uDemoGenerator.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: vorand-demo --root DIR [--port N] [--size N] [--seed N] [--day YYYY-MM-DD] [--force]\n"
    "                   [--iterations N] [--log-level N]\n"
    "       vorand-demo --help | --version\n"
    "Creates the demo data directory DIR/QuorvelSoftware/Vorand (DIR is used as PROGRAMDATA).\n"
    "An existing configuration or database is replaced only with --force; the directory's\n"
    "secrets file is always kept.\n"
    "The demo account: VORAND_DEMO_USER (default \"demo\") and VORAND_DEMO_PASSWORD\n"
    "(generated and printed once when unset).\n";

constexpr int kExitFailed = 1;
constexpr int kExitExists = 3;

// The embedded database's file and the "Service" name that selects it (a
// relative name ending in ".db" resolves in the data directory).
constexpr const char* kDemoDatabaseFile = "VorandDemo.db";
constexpr const char* kResourceAccount = "custom";
constexpr const char* kReportAccount = "reportuser";
constexpr int kDemoLogLevel = 5;  // the default of --log-level

class EUsage : public std::exception {
 public:
  explicit EUsage(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// A switch the tool does not know: one line, no usage text.
class EUnknownSwitch : public std::exception {
 public:
  explicit EUnknownSwitch(std::string arg) : FArg(std::move(arg)) {}
  const char* what() const noexcept override { return FArg.c_str(); }

 private:
  std::string FArg;
};

struct TDemoDirOptions {
  fs::path Root;
  int Port = 8080;
  TDemoOptions Demo;
  bool Force = false;
  int Iterations = kDefaultPasswordIterations;
  int LogLevel = kDemoLogLevel;
};

// Wipes the text it holds when it goes.
struct TSecretText {
  std::string Text;
  TSecretText() = default;
  explicit TSecretText(std::string text) : Text(std::move(text)) {}
  TSecretText(const TSecretText&) = delete;
  TSecretText& operator=(const TSecretText&) = delete;
  ~TSecretText() { OPENSSL_cleanse(Text.data(), Text.size()); }
};

long long ParseNumber(const std::string& flag, const std::string& text, long long lo,
                      long long hi) {
  size_t used = 0;
  long long value = 0;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || value < lo || value > hi) {
    throw EUsage(flag + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return value;
}

TDemoDirOptions ParseArguments(int argc, char** argv) {
  TDemoDirOptions options;
  bool dayGiven = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EUsage(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--root") {
      options.Root = value();
    } else if (arg == "--port") {
      options.Port = static_cast<int>(ParseNumber(arg, value(), 1, 65535));
    } else if (arg == "--size") {
      options.Demo.Customers = ParseNumber(arg, value(), 1, kDemoMaxCustomers);
    } else if (arg == "--seed") {
      options.Demo.Seed = static_cast<uint64_t>(ParseNumber(arg, value(), 0, INT64_MAX));
    } else if (arg == "--day") {
      // The generation day: the demo's dates lie before it.
      const auto day = ParseRequestDate(value());
      if (!day || day->HasTime || args[i].size() != 10 || args[i][4] != '-')
        throw EUsage("--day needs a date YYYY-MM-DD");
      options.Demo.GeneratedOn = {day->Parts.Year, day->Parts.Month, day->Parts.Day};
      dayGiven = true;
    } else if (arg == "--iterations") {
      options.Iterations =
          static_cast<int>(ParseNumber(arg, value(), kMinimumPasswordIterations, 100'000'000));
    } else if (arg == "--log-level") {
      options.LogLevel = static_cast<int>(ParseNumber(arg, value(), -1, 9));
    } else if (arg == "--force") {
      options.Force = true;
    } else {
      throw EUnknownSwitch(arg);
    }
  }
  if (options.Root.empty()) throw EUsage("--root is required");
  if (!dayGiven) {
    // Today, local time: no generated row is dated after the day it was made.
    const TDateTimeParts today = DecodeDateTime(Now());
    options.Demo.GeneratedOn = {today.Year, today.Month, today.Day};
  }
  options.Root = fs::absolute(options.Root).lexically_normal();
  return options;
}

// A password of letters and digits from OpenSSL's generator (about 5.95 bits
// per character; the rejection step keeps the choice uniform).
std::string RandomPassword(size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;  // 62
  std::string out;
  while (out.size() < length) {
    unsigned char bytes[64];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
      throw std::runtime_error("OpenSSL's random generator failed");
    for (unsigned char b : bytes) {
      if (b < 248 && out.size() < length) out += kAlphabet[b % kAlphabetSize];  // 248 = 4 * 62
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
  }
  return out;
}

std::string XmlAttr(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The configuration document: sectioned layout, the root element first (the
// server reads the document's first node as the root).
std::string ConfigXml(int port, int logLevel, const std::string& resourcePassword,
                      const std::string& reportPassword) {
  return std::string("<CONFIG>\n") + "  <FORMAT version=\"1\"/>\n" + "  <USERS/>\n" +
         "  <FLAGS LoggingLevel=\"" + std::to_string(logLevel) + "\"/>\n" +
         "  <DATABASE Service=\"" + kDemoDatabaseFile + "\" Username=\"" + kResourceAccount +
         "\" Password=\"" + XmlAttr(resourcePassword) + "\" ReportUsername=\"" + kReportAccount +
         "\" ReportPassword=\"" + XmlAttr(reportPassword) + "\"/>\n" +
         "  <PORTS RESTServerPort=\"" + std::to_string(port) + "\"/>\n" + "</CONFIG>\n";
}

void RemoveDatabaseFiles(const fs::path& db) {
  // The write-ahead log and index of an old file must go with it: left
  // behind, they would be replayed into the new file.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(db.string() + suffix);
}

// Writes a self-signed certificate and key for localhost (P-256, one year).
void WriteSelfSignedCertificate(const fs::path& certPath, const fs::path& keyPath) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  auto cleanup = [&] {
    X509_free(cert);
    EVP_PKEY_free(key);
  };
  try {
    if (!key || !cert) throw std::runtime_error("cannot create a key or certificate");
    X509_set_version(cert, 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) throw std::runtime_error("random generator failed");
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Vorand demo"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    if (!san || !X509_add_ext(cert, san, -1)) {
      X509_EXTENSION_free(san);
      throw std::runtime_error("cannot add the certificate's names");
    }
    X509_EXTENSION_free(san);
    if (!X509_sign(cert, key, EVP_sha256()))
      throw std::runtime_error("cannot sign the certificate");

    // The key is created owner-only before anything is written into it.
    const int fd = ::open(keyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + keyPath.string());
    FILE* keyFile = fdopen(fd, "w");
    const bool keyOk =
        keyFile && PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (keyFile)
      std::fclose(keyFile);
    else
      ::close(fd);
    FILE* certFile = std::fopen(certPath.c_str(), "w");
    const bool certOk = certFile && PEM_write_X509(certFile, cert);
    if (certFile) std::fclose(certFile);
    if (!keyOk || !certOk) throw std::runtime_error("cannot write the certificate or key");
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

// Only a folder made here gets the mode: an existing one (a packaged data
// directory, 0750 and owned by the service account) stays as it is.
void CreateDirectory(const fs::path& dir, fs::perms perms) {
  if (fs::exists(dir)) return;
  fs::create_directories(dir);
  fs::permissions(dir, perms, fs::perm_options::replace);
}

// How to start the server on this directory: the packaged service for the
// packaged data directory, the service account for a directory of its own,
// the terminal otherwise.
std::string StartHint(const fs::path& root, const fs::path& dataDir, const std::string& owner) {
  if (!owner.empty() && dataDir == fs::path(DataDirFromProgramData(nullptr)))
    return "Start the service with:\n  systemctl start VorandLiteServer   "
           "(systemctl restart VorandLiteServer when it runs)\n";
  const std::string run = "PROGRAMDATA=" + root.string() + " VorandLite -console";
  if (!owner.empty())
    return "Start the server as the directory's owner with:\n  sudo -u " + owner + " env " + run +
           "\n";
  return "Start the server with:\n  " + run + "\n";
}

int Run(const TDemoDirOptions& options) {
  const fs::path dataDir = DataDirFromProgramData(options.Root.c_str());
  const fs::path dbPath = dataDir / kDemoDatabaseFile;
  const fs::path secretsPath = dataDir / kSecretsFileName;
  const fs::path configPath = dataDir / kConfigFileName;

  // What a run would replace: a configuration may hold an administrator's
  // port, log level, ADMIN section and account passwords, which live only in
  // the enciphered file.
  std::vector<fs::path> existing;
  for (const fs::path& path : {configPath, dbPath})
    if (fs::exists(fs::symlink_status(path))) existing.push_back(path);
  if (!existing.empty() && !options.Force) {
    for (const fs::path& path : existing)
      std::cerr << "vorand-demo: \"" << path.string() << "\" exists already\n";
    std::cerr << "vorand-demo: nothing was changed (--force replaces the configuration and the "
                 "database; the secrets file is kept)\n";
    return kExitExists;
  }

  // Demo account: checked before anything is written.
  const char* userEnv = std::getenv("VORAND_DEMO_USER");
  const std::string demoUser = userEnv && *userEnv ? userEnv : "demo";
  TSqliteAccounts::NormalizeUserName(demoUser);  // raises EInvalidAccount for a bad name
  const char* passwordEnv = std::getenv("VORAND_DEMO_PASSWORD");
  const bool passwordGiven = passwordEnv && *passwordEnv;
  TSecretText demoPassword(passwordGiven ? std::string(passwordEnv) : RandomPassword(16));
  TSecretText resourcePassword(RandomPassword(24));
  TSecretText reportPassword(RandomPassword(24));

  CreateDirectory(dataDir, fs::perms::owner_all);
  CreateDirectory(dataDir / kLogFolderName,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  // Secrets: a directory keeps its own, so that files enciphered earlier stay
  // readable; a new directory gets new ones.
  TVorandSecrets secrets;
  if (fs::exists(secretsPath)) {
    secrets = TVorandSecrets::LoadFile(secretsPath.string());
    std::cout << "Secrets:        " << secretsPath.string() << " (kept)\n";
  } else {
    secrets = CreateSecretsFile(secretsPath.string());
    std::cout << "Secrets:        " << secretsPath.string() << " (new, mode 0600)\n";
  }

  // The database is built under a temporary name and renamed into place only
  // when complete, so that a failure never leaves a half-filled database and
  // --force replaces the old one only by a finished new one.
  const fs::path tempPath = dataDir / (std::string(kDemoDatabaseFile) + ".new");
  RemoveDatabaseFiles(tempPath);
  try {
    CreateSqliteDatabase(tempPath.string());
    TDemoOptions demo = options.Demo;
    demo.DemoUser = demoUser;
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", demo.GeneratedOn.Year, demo.GeneratedOn.Month,
                  demo.GeneratedOn.Day);
    std::cout << "Generating:     " << demo.Customers << " customers, seed " << demo.Seed
              << ", dated before " << day << " ...\n";
    const TDemoReport report = TDemoGenerator(demo).FillFile(tempPath.string());
    std::cout << "                " << report.TotalRows << " rows in " << report.Seconds << " s\n";
    {
      TSqliteAccounts accounts(tempPath.string());
      accounts.CreateAccount(demoUser, demoPassword.Text, options.Iterations);
      accounts.CreateAccount(kResourceAccount, resourcePassword.Text, options.Iterations);
      accounts.CreateAccount(kReportAccount, reportPassword.Text, options.Iterations);
    }
    // The configuration first: a database without its configuration is
    // useless, but a configuration naming a missing database is recreated by
    // the next run.
    EncipherConfigFile(
        ConfigXml(options.Port, options.LogLevel, resourcePassword.Text, reportPassword.Text),
        configPath.string(), secrets);
    RemoveDatabaseFiles(dbPath);
    fs::rename(tempPath, dbPath);
    fs::permissions(dbPath, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
  } catch (...) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      fs::remove(tempPath.string() + suffix, ec);
    throw;
  }

  const bool https = options.Port == 443 || options.Port == 8443;
  if (https) {
    const fs::path cert = dataDir / "vorandcert.pem";
    const fs::path key = dataDir / "vorandkey.pem";
    if (fs::exists(cert) && fs::exists(key)) {
      std::cout << "Certificate:    " << cert.string() << " (kept)\n";
    } else {
      WriteSelfSignedCertificate(cert, key);
      std::cout << "Certificate:    " << cert.string() << " (self-signed for localhost)\n";
    }
  }

  // Run as root into a data directory of the service account (the installed
  // package's): everything written goes to that account.
  std::string owner;
  std::vector<fs::path> written = {dataDir / kLogFolderName, secretsPath, configPath, dbPath};
  if (https) written.insert(written.end(), {dataDir / "vorandcert.pem", dataDir / "vorandkey.pem"});
  for (const fs::path& path : written) {
    const std::string account = HandToFolderOwner(path.string());
    if (!account.empty()) owner = account;
  }
  if (!owner.empty()) std::cout << "Owner:          " << owner << " (the data directory's owner)\n";

  std::cout << "Data directory: " << dataDir.string() << "\n"
            << "Database:       " << dbPath.string() << " (Service \"" << kDemoDatabaseFile
            << "\")\n"
            << "Configuration:  " << configPath.string() << " (enciphered; port " << options.Port
            << (https ? ", HTTPS" : ", HTTP") << ")\n"
            << "Demo account:   " << demoUser << "\n";
  if (!passwordGiven) {
    std::cout << "Demo password:  " << demoPassword.Text
              << "   (generated; shown only this once)\n";
  }
  for (const char* variable : {"VORAND_CONFIG_KEY", "VORAND_TOKEN_KEY", "VORAND_PASSWORD_KEY",
                               "VORAND_CRYPT_IV", kSecretsFileVariable}) {
    const char* v = std::getenv(variable);
    if (v && *v) {
      std::cout << "Note: " << variable
                << " is set; the server takes it before the demo directory's secrets file.\n";
    }
  }
  for (const fs::path& path : existing) std::cout << "Replaced:       " << path.string() << "\n";
  std::cout << StartHint(options.Root, dataDir, owner);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered =
          AnswerHelpOrVersion(args, "vorand-demo", kUsage, std::cout))
    return *answered;
  TDemoDirOptions options;
  try {
    options = ParseArguments(argc, argv);
  } catch (const EUnknownSwitch& e) {
    return RefuseSwitch("vorand-demo", e.what(), std::cerr);
  } catch (const EUsage& e) {
    if (*e.what()) std::cerr << "vorand-demo: " << e.what() << "\n";
    std::cerr << kUsage;
    return kExitUsage;
  }
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "vorand-demo: " << e.what() << "\n";
    return kExitFailed;
  }
}
