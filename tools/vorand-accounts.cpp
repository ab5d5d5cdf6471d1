// vorand-accounts: the administrator's command for the accounts of an
// embedded database file.
//
//   vorand-accounts FILE create                 a new, empty database file
//   vorand-accounts FILE add USER [--iterations N]
//   vorand-accounts FILE passwd USER [--iterations N]
//   vorand-accounts FILE remove USER
//   vorand-accounts FILE list
//
// Passwords are never taken from the command line: they are read from the
// terminal without echo (asked twice), or, when standard input is not a
// terminal or --stdin is given, as the first line of standard input.
// Run as root, the file is handed to the owner of the folder that holds it
// (the service account, in the data directory).
// Exit status: 0 done, 1 failed, 2 wrong usage.

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <openssl/crypto.h>

#include "common/uKwFileOwner.h"
#include "common/uProgramSwitches.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbError.h"

namespace {

constexpr const char* kUsage =
    "usage: vorand-accounts FILE create\n"
    "       vorand-accounts FILE add USER [--iterations N] [--stdin]\n"
    "       vorand-accounts FILE passwd USER [--iterations N] [--stdin]\n"
    "       vorand-accounts FILE remove USER\n"
    "       vorand-accounts FILE list\n"
    "       vorand-accounts --help | --version\n"
    "Passwords are read from the terminal without echo, or from the first line\n"
    "of standard input (--stdin, or when standard input is not a terminal).\n";

// Wipes the text it holds when it goes.
struct TSecret {
  std::string Text;
  ~TSecret() { OPENSSL_cleanse(Text.data(), Text.size()); }
};

bool ReadLine(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return c != EOF || !line.empty();
}

// Reads a password from the terminal with echo off; the terminal's settings
// come back whatever happens.
bool PromptHidden(const char* prompt, std::string& out) {
  std::FILE* tty = std::fopen("/dev/tty", "r+");
  if (tty == nullptr) return false;
  const int fd = fileno(tty);
  termios saved{};
  const bool haveTerm = tcgetattr(fd, &saved) == 0;
  if (haveTerm) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::fputs(prompt, tty);
  std::fflush(tty);
  const bool ok = ReadLine(tty, out);
  if (haveTerm) tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputs("\n", tty);
  std::fclose(tty);
  return ok;
}

std::string ReadPassword(bool fromStdin) {
  TSecret first, second;
  if (fromStdin || !isatty(STDIN_FILENO)) {
    if (!ReadLine(stdin, first.Text)) throw EInvalidAccount("No password on standard input");
    return first.Text;
  }
  if (!PromptHidden("Password: ", first.Text) || !PromptHidden("Password again: ", second.Text)) {
    throw EInvalidAccount("Cannot read the password from the terminal");
  }
  if (first.Text != second.Text) throw EInvalidAccount("The two passwords differ");
  return first.Text;
}

// Run as root on a file in the service's data directory: the file (and what
// SQLite keeps beside it) goes to the directory's owner, so that the service
// can still open it.
void HandOver(const std::string& file) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::string path = file + suffix;
    if (::access(path.c_str(), F_OK) != 0) continue;
    const std::string account = HandToFolderOwner(path);
    if (!account.empty() && *suffix == '\0')
      std::cout << "Owner of " << file << ": " << account << " (the folder's owner)\n";
  }
}

int Dispatch(const std::vector<std::string>& args);

int Run(const std::vector<std::string>& args) {
  if (const std::optional<int> answered =
          AnswerHelpOrVersion(args, "vorand-accounts", kUsage, std::cout))
    return *answered;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--iterations") {
      ++i;  // its value
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "--stdin") {
      return RefuseSwitch("vorand-accounts", args[i], std::cerr);
    }
  }
  const int rc = Dispatch(args);
  if (rc == 0) HandOver(args[0]);
  return rc;
}

int Dispatch(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& file = args[0];
  const std::string& command = args[1];
  std::string user;
  int iterations = kDefaultPasswordIterations;
  bool fromStdin = false;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--stdin") {
      fromStdin = true;
    } else if (args[i] == "--iterations" && i + 1 < args.size()) {
      try {
        iterations = std::stoi(args[++i]);
      } catch (const std::exception&) {
        std::cerr << kUsage;
        return 2;
      }
    } else if (user.empty() && args[i].rfind("--", 0) != 0) {
      user = args[i];
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  const bool needsUser = command == "add" || command == "passwd" || command == "remove";
  if (needsUser == user.empty() && (needsUser || !user.empty())) {
    std::cerr << kUsage;
    return 2;
  }
  if (command == "create") {
    CreateSqliteDatabase(file);
    std::cout << "Created " << file << "\n";
    return 0;
  }
  TSqliteAccounts accounts(file);
  if (command == "list") {
    for (const TSqliteAccount& account : accounts.ListAccounts()) {
      std::cout << account.UserName << "\t" << account.Created << "\t" << account.Iterations
                << "\n";
    }
    return 0;
  }
  if (command == "remove") {
    accounts.RemoveAccount(user);
    std::cout << "Removed " << TSqliteAccounts::NormalizeUserName(user) << "\n";
    return 0;
  }
  if (command == "add" || command == "passwd") {
    // Check the name before asking for a password.
    const std::string name = TSqliteAccounts::NormalizeUserName(user);
    if (command == "passwd" && !accounts.HasAccount(name))
      throw EInvalidAccount("No account " + name);
    TSecret password{ReadPassword(fromStdin)};
    if (command == "add") {
      accounts.CreateAccount(name, password.Text, iterations);
      std::cout << "Added " << name << "\n";
    } else {
      accounts.SetPassword(name, password.Text, iterations);
      std::cout << "New password for " << name << "\n";
    }
    return 0;
  }
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const Exception& e) {
    std::cerr << "vorand-accounts: " << e.Message() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "vorand-accounts: " << e.what() << "\n";
  }
  return 1;
}
