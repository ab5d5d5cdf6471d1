#include "server/config/uVorandConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/uKwCommon.h"
#include "common/uKwLogging.h"

namespace {

constexpr std::string_view kConfigEnd = "</CONFIG>";

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

// ---- Reading the file -----------------------------------------------------------

namespace {

// The whole file, or nullopt when it does not exist.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw EVorandConfigError("Configuration file \"" + path +
                             "\" cannot be opened: " + ErrnoText(errno));
  }
  std::string text;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw EVorandConfigError("Configuration file \"" + path +
                               "\" cannot be read: " + ErrnoText(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string DecipherTrimmed(std::string_view fileText, const TDESCrypt& crypt,
                            const std::string& path) {
  try {
    return std::string(TrimBlanks(crypt.DecStr(TrimBlanks(fileText))));
  } catch (const EKwCryptError& e) {
    throw EVorandConfigError("Configuration file \"" + path +
                             "\" cannot be deciphered: " + e.Message());
  }
}

}  // namespace

std::string ConfigXmlOfFileText(std::string_view fileText, const TDESCrypt& crypt,
                                const std::string& path) {
  std::string text = DecipherTrimmed(fileText, crypt, path);
  if (text.empty())
    throw EVorandConfigError("Configuration file \"" + path +
                             "\" cannot be used: its deciphered text is empty");
  const auto end = text.find(kConfigEnd);
  // Without the closing tag the text is almost always the result of a wrong
  // key: deciphering never fails, it only yields meaningless bytes.
  if (end == std::string::npos)
    throw EVorandConfigError(
        "Configuration file \"" + path +
        "\" cannot be used: the deciphered text has no \"</CONFIG>\" (wrong configuration key "
        "or initialisation vector, or not a configuration file)");
  text.resize(end + kConfigEnd.size());
  return text;
}

std::string DecipherConfigFile(const std::string& path, const TVorandSecrets& secrets) {
  std::optional<std::string> fileText = ReadWholeFile(path);
  if (!fileText) throw EVorandConfigError("Configuration file \"" + path + "\" does not exist");
  return DecipherTrimmed(*fileText, *secrets.NewCrypt(TVorandSecret::ConfigKey), path);
}

TVorandSettings ReadConfigText(std::string_view xmlText, const TVorandSettings& current,
                               const std::string& path, const TConfigReadOptions& options) {
  pugi::xml_document doc;
  // Declarations, comments, processing instructions and a DOCTYPE become
  // nodes, so that whatever stands in front of the root element is the
  // document's first node (and the file then reads no section). Entities are
  // not expanded.
  constexpr unsigned kFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                              pugi::parse_pi | pugi::parse_doctype;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xmlText.data(), xmlText.size(), kFlags, pugi::encoding_utf8);
  if (!parsed)
    throw EVorandConfigError(
        "Configuration file \"" + path + "\" cannot be used: it is not well-formed XML (" +
        parsed.description() + " at offset " + std::to_string(parsed.offset) + ")");
  try {
    return ReadConfigDocument(doc, current, options);
  } catch (const EVorandConfigError& e) {
    // An invalid value: which file holds it.
    throw EVorandConfigError("Configuration file \"" + path + "\" cannot be used: " + e.Message());
  }
}

TVorandSettings LoadConfigFile(const std::string& path, const TVorandSecrets& secrets,
                               const TVorandSettings& current, const TConfigReadOptions& options) {
  std::optional<std::string> fileText = ReadWholeFile(path);
  const bool found = fileText && !TrimBlanks(*fileText).empty();
  if (options.FileRead != nullptr) *options.FileRead = found;
  if (!found) {
    if (options.Logger != nullptr)
      options.Logger->log(0,
                          "Configuration file \"" + path + "\" " +
                              (fileText ? "is empty" : "not found") +
                              "; the built-in defaults apply",
                          kLogInfo, "LoadConfig");
    return current;
  }
  const std::string xml =
      ConfigXmlOfFileText(*fileText, *secrets.NewCrypt(TVorandSecret::ConfigKey), path);
  return ReadConfigText(xml, current, path, options);
}

TVorandSettings LoadConfig(const TVorandSecrets& secrets, const TVorandSettings& current,
                           TKwLogger& logger, std::string_view subFolder, bool* fileRead) {
  TConfigReadOptions options;
  options.Logger = &logger;
  options.FileRead = fileRead;
  return LoadConfigFile(ConfigFilePath(subFolder), secrets, current, options);
}

std::string EncipherConfigText(std::string_view xmlText, const TVorandSecrets& secrets) {
  return secrets.NewCrypt(TVorandSecret::ConfigKey)->EncStr(xmlText);
}

void EncipherConfigFile(std::string_view xmlText, const std::string& path,
                        const TVorandSecrets& secrets) {
  const TConfigCheck check = CheckConfigText(xmlText);
  if (!check.Ok()) {
    std::string msg = "Not writing \"" + path + "\": ";
    for (std::size_t i = 0; i < check.Problems.size(); ++i)
      msg += (i ? "; " : "") + check.Problems[i];
    throw EVorandConfigError(msg);
  }
  WriteFileAtomically(path, EncipherConfigText(xmlText, secrets), 0600, true);
}
