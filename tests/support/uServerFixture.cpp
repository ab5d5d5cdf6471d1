#include "uServerFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "uChildProcess.h"
#include "uTestFiles.h"

namespace fs = std::filesystem;

namespace {

// Single-quoted for /bin/sh.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

}  // namespace

int FreeLoopbackPort() {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(sock);
  return port;
}

TServerFixture::TServerFixture(TServerOptions options) : FOptions(std::move(options)) {
  if (FOptions.Port == 0) FOptions.Port = FreeLoopbackPort();
  FRoot = MakeTempFolder("vorand-it");
}

TServerFixture::~TServerFixture() {
  Stop();
  std::error_code ec;
  if (!FRoot.empty()) fs::remove_all(FRoot, ec);
}

std::string TServerFixture::DataDir() const {
  return (fs::path(FRoot) / "QuorvelSoftware" / "Vorand").string();
}

std::string TServerFixture::Output() const { return ReadFileBytes(FRoot + "/server.out"); }
std::string TServerFixture::ErrorOutput() const { return ReadFileBytes(FRoot + "/server.err"); }
std::string TServerFixture::LogText() const { return ReadFolderFiles(DataDir() + "/Logs"); }

int TServerFixture::RunCommand(const std::string& command, std::string* output) const {
  std::string line = "PROGRAMDATA=" + ShellQuote(FRoot);
  for (const auto& [name, value] : FOptions.Environment)
    line += " " + name + "=" + ShellQuote(value);
  line += " " + command + " 2>&1";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> buf{};
  std::string text;
  while (std::fgets(buf.data(), buf.size(), pipe)) text += buf.data();
  const int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TServerFixture::MakeDataDir() {
  if (FDataDirMade) return true;
  if (FRoot.empty()) {
    FError = "no temporary folder";
    return false;
  }
  if (!FOptions.ShareDataDirOf.empty()) {
    if (!ShareDataDir()) return false;
  } else {
    std::string command = ShellQuote(FOptions.BinaryDir + "/vorand-demo") + " --root " +
                          ShellQuote(FRoot) + " --port " + std::to_string(FOptions.Port);
    for (const auto& arg : FOptions.DemoArguments) command += " " + ShellQuote(arg);
    std::string output;
    if (RunCommand(command, &output) != 0) {
      FError = "vorand-demo failed: " + output;
      return false;
    }
  }
  if ((!FOptions.ShareDataDirOf.empty() || !FOptions.ExtraConfig.empty() || FOptions.EditConfig) &&
      !RewriteConfig())
    return false;
  FDataDirMade = true;
  return true;
}

bool TServerFixture::ShareDataDir() {
  const fs::path shared(FOptions.ShareDataDirOf);
  const fs::path own(DataDir());
  std::error_code ec;
  fs::create_directories(own / "Logs", ec);
  fs::permissions(own, fs::perms::owner_all, ec);
  fs::copy_file(shared / "vorand.secrets", own / "vorand.secrets", ec);
  fs::permissions(own / "vorand.secrets", fs::perms::owner_read | fs::perms::owner_write, ec);
  if (ec) {
    FError = "cannot share the data directory: " + ec.message();
    return false;
  }
  return true;
}

bool TServerFixture::RewriteConfig() {
  const std::string tool = ShellQuote(FOptions.BinaryDir + "/vorand-config");
  const std::string source = FOptions.ShareDataDirOf.empty() ? DataDir() : FOptions.ShareDataDirOf;
  std::string xml;
  if (RunCommand(tool + " decipher " + ShellQuote(source + "/Vorand.cfg"), &xml) != 0) {
    FError = "vorand-config decipher failed: " + xml;
    return false;
  }
  if (!FOptions.ShareDataDirOf.empty()) {
    xml = std::regex_replace(xml, std::regex("RESTServerPort=\"[0-9]+\""),
                             "RESTServerPort=\"" + std::to_string(FOptions.Port) + "\"");
    xml = std::regex_replace(xml, std::regex("Service=\"([^\"/]+)\""),
                             "Service=\"" + FOptions.ShareDataDirOf + "/$1\"");
  }
  const auto end = xml.find("</CONFIG>");
  if (end == std::string::npos) {
    FError = "the configuration has no </CONFIG>";
    return false;
  }
  xml.insert(end, FOptions.ExtraConfig);
  if (FOptions.EditConfig) FOptions.EditConfig(xml);
  const std::string plain = FRoot + "/config.xml";
  std::ofstream(plain) << xml;
  std::string output;
  const int status = RunCommand(
      tool + " encipher " + ShellQuote(plain) + " " + ShellQuote(DataDir() + "/Vorand.cfg"),
      &output);
  fs::remove(plain);
  if (status != 0) {
    FError = "vorand-config encipher failed: " + output;
    return false;
  }
  return true;
}

bool TServerFixture::Start(std::chrono::milliseconds timeout) {
  if (Running()) return true;
  if (!MakeDataDir()) return false;
  const std::string exe = FOptions.BinaryDir + "/VorandLite";
  const std::string out = FRoot + "/server.out";
  const std::string err = FRoot + "/server.err";
  const pid_t pid = ::fork();
  if (pid < 0) {
    FError = "fork failed";
    return false;
  }
  if (pid == 0) {
    // The child: its own environment, output into files, then the server.
    ::setenv("PROGRAMDATA", FRoot.c_str(), 1);
    ::setenv("VORAND_BIND_ADDRESS", "127.0.0.1", 1);
    if (FOptions.ForceTls) ::setenv("VORAND_FORCE_TLS", "1", 1);
    for (const auto& [name, value] : FOptions.Environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
      ::_exit(126);
    // The test runner may block signals; the server must see SIGTERM.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl(exe.c_str(), exe.c_str(), "-console", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  FPid = pid;
  int status = 0;
  if (WaitUntilListening(FPid, FOptions.Port, timeout, &status)) return true;
  if (!Running()) {
    FError = "the server exited (status " + std::to_string(status) + "): " + ErrorOutput() + " / " +
             Output();
    return false;
  }
  FError = "the server did not listen in time: " + ErrorOutput();
  Stop();
  return false;
}

int TServerFixture::Stop(std::chrono::milliseconds timeout) { return StopChild(FPid, timeout); }

int TServerFixture::RunToEnd(std::string* output) const {
  return RunCommand("VORAND_BIND_ADDRESS=127.0.0.1 " +
                        ShellQuote(FOptions.BinaryDir + "/VorandLite") + " </dev/null",
                    output);
}

std::unique_ptr<httplib::Client> TServerFixture::NewClient() const {
  const std::string scheme = FOptions.ForceTls ? "https" : "http";
  auto client =
      std::make_unique<httplib::Client>(scheme + "://127.0.0.1:" + std::to_string(FOptions.Port));
  client->enable_server_certificate_verification(false);
  client->set_connection_timeout(5, 0);
  client->set_read_timeout(30, 0);
  client->set_keep_alive(true);
  return client;
}
