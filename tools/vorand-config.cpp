// vorand-config: the administrator's tool for the server's configuration file.
//
//   vorand-config encipher IN.xml [OUT]   check IN.xml and write it enciphered (default: the data
//                                         directory's Vorand.cfg)
//   vorand-config decipher [FILE]         print the XML of an enciphered file
//   vorand-config check [FILE]            report what the server would refuse or ignore, and
//                                         whether the configured database can be opened
//   vorand-config generate-secrets [FILE] write a new secrets file (mode 0600; never replaces one)
//   vorand-config paths                   print the data directory and the files the server uses
//
// The secrets come from the same place as the server's: the environment
// variables VORAND_CONFIG_KEY and VORAND_CRYPT_IV, or the secrets file. No
// secret is ever printed. Run as root, the files written into a folder of
// another account (the service's data directory) are handed to that account.
// Exit status: 0 success, 1 error, 2 wrong usage.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/uKwExcept.h"
#include "common/uKwFileOwner.h"
#include "common/uProgramSwitches.h"
#include "db/oci/uOciDriver.h"
#include "db/oci/uOciLoader.h"
#include "db/uDbEnvironment.h"
#include "server/config/uRedisAddress.h"
#include "server/config/uVorandConfig.h"
#include "server/config/uVorandSecrets.h"
#include "tools/preflight/uPreflight.h"

namespace {

constexpr const char* kUsage =
    "usage: vorand-config encipher IN.xml [OUT]\n"
    "       vorand-config decipher [FILE]\n"
    "       vorand-config check [FILE]\n"
    "       vorand-config generate-secrets [FILE]\n"
    "       vorand-config paths\n"
    "       vorand-config preflight\n"
    "       vorand-config --help | --version\n"
    "FILE defaults to the data directory's Vorand.cfg; the data directory is\n"
    "$PROGRAMDATA/QuorvelSoftware/Vorand (/var/lib/QuorvelSoftware/Vorand without PROGRAMDATA).\n";

class EUsage : public std::exception {};

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EVorandConfigError("Cannot open \"" + path + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ArgOr(const std::vector<std::string>& args, std::size_t i, const std::string& def) {
  return i < args.size() ? args[i] : def;
}

// The address is described, never printed: it may hold a password.
void PrintSessions(const TVorandSessionsConfig& sessions) {
  std::cout << "SESSIONS:        ";
  const std::optional<TRedisAddress> redis =
      sessions.UsesRedis() ? ParseRedisAddress(sessions.Store) : std::nullopt;
  if (redis)
    std::cout << "Redis, database " << redis->Database
              << (redis->Password.empty() ? ", no password" : ", with a password");
  else
    std::cout << "memory";
  std::cout << ", "
            << (sessions.IdleMinutes == 0
                    ? std::string("valid until logout")
                    : "idle expiry after " + std::to_string(sessions.IdleMinutes) + " minute(s)")
            << "\n";
}

void PrintSummary(const TVorandSettings& s) {
  std::cout << "layout:          " << (s.Sectioned ? "sectioned" : "flat (users only)") << "\n"
            << "users:           " << s.Users.size() << "\n";
  if (!s.Sectioned) return;
  std::cout << "devices:         " << s.Devices.size() << "\n"
            << "LoggingLevel:    " << s.Flags.LoggingLevel << "\n"
            << "database:        service \"" << s.Database.Service << "\", account \""
            << s.Database.Username << "\", reporting account \"" << s.Database.ReportUsername
            << "\"\n"
            << "RESTServerPort:  " << s.Ports.RESTServerPort
            << (s.Ports.RESTServerPort == 443 || s.Ports.RESTServerPort == 8443 ? " (HTTPS)"
                                                                                : " (HTTP)")
            << "\n";
  if (!s.Ports.CorsOrigins.empty()) {
    std::cout << "CORS (REST):    ";
    for (const std::string& origin : s.Ports.CorsOrigins) std::cout << " " << origin;
    std::cout << "\n";
  }
  if (s.Admin.Enabled) {
    std::cout << "ADMIN:           port " << s.Admin.Port << " on " << s.Admin.Address
              << " (health, ready, metrics, openapi.json)\n";
    if (!s.Admin.CorsOrigins.empty()) {
      std::cout << "CorsOrigins:    ";
      for (const std::string& origin : s.Admin.CorsOrigins) std::cout << " " << origin;
      std::cout << " (may read openapi.json)\n";
    }
  } else
    std::cout << "ADMIN:           off\n";
  PrintSessions(s.Sessions);
}

// Prints the problems and notes; true when there is no problem.
bool Report(const TConfigCheck& check) {
  for (const std::string& p : check.Problems) std::cerr << "error: " << p << "\n";
  for (const std::string& n : check.Notes) std::cerr << "note: " << n << "\n";
  return check.Ok();
}

// Run as root, a file written into the service's data directory is handed to
// the directory's owner (the service account), which must read it.
std::string OwnerNote(const std::string& path) {
  const std::string account = HandToFolderOwner(path);
  return account.empty() ? std::string() : ", owner " + account;
}

int Encipher(const std::vector<std::string>& args) {
  if (args.size() < 2 || args.size() > 3) throw EUsage();
  const std::string out = ArgOr(args, 2, ConfigFilePath());
  const std::string xml = ReadFileText(args[1]);
  const TConfigCheck check = CheckConfigText(xml);
  if (!Report(check)) {
    std::cerr << "not written: \"" << out << "\"\n";
    return 1;
  }
  EncipherConfigFile(xml, out, TVorandSecrets::Load());
  std::cout << "written: \"" << out << "\"" << OwnerNote(out) << "\n";
  PrintSummary(check.Settings);
  return 0;
}

int Decipher(const std::vector<std::string>& args) {
  if (args.size() > 2) throw EUsage();
  std::cout << DecipherConfigFile(ArgOr(args, 1, ConfigFilePath()), TVorandSecrets::Load()) << "\n";
  return 0;
}

// Whether the account uid/gid may read and write the file by its mode (root
// may always).
bool AccountMayReadWrite(const struct stat& file, uid_t uid, gid_t gid) {
  if (uid == 0) return true;
  const mode_t rw = file.st_uid == uid   ? (S_IRUSR | S_IWUSR)
                    : file.st_gid == gid ? (S_IRGRP | S_IWGRP)
                                         : (S_IROTH | S_IWOTH);
  return (file.st_mode & rw) == rw;
}

// What the configured database needs outside the file: an embedded database
// file the service account can open, or an Oracle client library that loads.
// The service account is the data directory's owner.
std::vector<std::string> DatabaseProblems(const TVorandSettings& settings) {
  std::vector<std::string> problems;
  const std::string& service = settings.Database.Service;
  TDbTarget target;
  try {
    target = ResolveService(service, VorandDataDir());
  } catch (const std::exception&) {
    return problems;  // an empty Service is the content check's to report
  }
  if (target.Backend == TDbBackend::Embedded) {
    struct stat file {};
    if (::stat(target.Location.c_str(), &file) != 0) {
      problems.push_back("the embedded database file \"" + target.Location + "\" (Service \"" +
                         service + "\") does not exist; every login would be refused (401)");
      return problems;
    }
    struct stat dir {};
    const bool owned = ::stat(VorandDataDir().c_str(), &dir) == 0;
    const uid_t uid = owned ? dir.st_uid : ::geteuid();
    const gid_t gid = owned ? dir.st_gid : ::getegid();
    if (!S_ISREG(file.st_mode) || !AccountMayReadWrite(file, uid, gid)) {
      const passwd* account = ::getpwuid(uid);
      problems.push_back("the embedded database file \"" + target.Location +
                         "\" cannot be read and written by the service account " +
                         (account ? std::string(account->pw_name) : std::to_string(uid)) +
                         " (the data directory's owner); every login would be refused (401)");
    }
    return problems;
  }
  const TOciOptions options = TOciOptions::FromEnvironment();
  try {
    TOciClient::Load(options.Library);
  } catch (const Exception& e) {
    problems.push_back("the Oracle client library for Service \"" + service +
                       "\" cannot be loaded: " + TextWithLineFeeds(e.Message()) +
                       " (the service takes VORAND_OCI_LIBRARY and LD_LIBRARY_PATH from its unit)");
  }
  return problems;
}

int Check(const std::vector<std::string>& args) {
  if (args.size() > 2) throw EUsage();
  const std::string path = ArgOr(args, 1, ConfigFilePath());
  std::ifstream probe(path);
  if (!probe) {
    std::cerr
        << "error: \"" << path
        << "\" does not exist or cannot be read; without it the server starts on the "
        << "built-in defaults (HTTP on port 80, database account \"custom\" on \"RPROODS\")\n";
    return 1;
  }
  const std::string text = ReadFileText(path);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    std::cerr << "error: \"" << path << "\" is empty; the server starts on the built-in defaults\n";
    return 1;
  }
  const TVorandSecrets secrets = TVorandSecrets::Load();
  // File-level failures (bad hexadecimal text, wrong key) raise with the
  // server's own message; the content check then lists every value problem.
  const std::string xml =
      ConfigXmlOfFileText(text, *secrets.NewCrypt(TVorandSecret::ConfigKey), path);
  const TConfigCheck check = CheckConfigText(xml);
  bool ok = Report(check);
  if (ok) {
    PrintSummary(check.Settings);
    for (const std::string& p : DatabaseProblems(check.Settings)) {
      std::cerr << "error: " << p << "\n";
      ok = false;
    }
  }
  std::cout << (ok ? "OK" : "FAILED: the server would not start with this file") << "\n";
  return ok ? 0 : 1;
}

int GenerateSecrets(const std::vector<std::string>& args) {
  if (args.size() > 2) throw EUsage();
  const std::string path = ArgOr(args, 1, TVorandSecrets::DefaultFilePath());
  CreateSecretsFile(path);
  std::cout << "written: \"" << path << "\" (mode 0600" << OwnerNote(path)
            << "). Keep a copy in a safe place: files enciphered with "
            << "these secrets cannot be read without them.\n";
  return 0;
}

int Paths(const std::vector<std::string>& args) {
  if (args.size() != 1) throw EUsage();
  std::cout << "data directory:     " << VorandDataDir() << "\n"
            << "configuration file: " << ConfigFilePath() << "\n"
            << "secrets file:       " << TVorandSecrets::DefaultFilePath() << "\n"
            << "log folder:         " << VorandLogDir() << "\n";
  return 0;
}

}  // namespace

// The commands above take no switches: one is a mistake, refused before
// any file is opened.
bool TakesNoSwitches(const std::string& command) {
  return command == "encipher" || command == "decipher" || command == "check" ||
         command == "generate-secrets" || command == "paths" || command == "preflight";
}

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::optional<int> answered =
          AnswerHelpOrVersion(args, "vorand-config", kUsage, std::cout))
    return *answered;
  if (!args.empty() && (TakesNoSwitches(args[0]) || args[0].rfind('-', 0) == 0)) {
    for (const std::string& arg : args)
      if (arg.size() > 1 && arg[0] == '-') return RefuseSwitch("vorand-config", arg, std::cerr);
  }
  try {
    if (args.empty()) throw EUsage();
    const std::string& command = args[0];
    if (command == "encipher") return Encipher(args);
    if (command == "decipher") return Decipher(args);
    if (command == "check") return Check(args);
    if (command == "generate-secrets") return GenerateSecrets(args);
    if (command == "paths") return Paths(args);
    if (command == "preflight" && args.size() == 1) return PreflightCommand(std::cout);
    if (command == "help") {
      std::cout << kUsage;
      return 0;
    }
    throw EUsage();
  } catch (const EUsage&) {
    std::cerr << kUsage;
    return 2;
  } catch (const Exception& e) {
    // Our messages never contain a secret; internal-error frames use CR.
    std::cerr << "error: " << TextWithLineFeeds(e.Message()) << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}
