// Machine facts of the log header: names, locale, processor, firmware,
// operating system, network adapters and mounted file systems.

#include <ifaddrs.h>
#include <limits.h>
#include <linux/if_packet.h>
#include <mntent.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

#include "common/uKwCommon.h"
#include "common/uKwDateTime.h"
#include "common/uKwExcept.h"
#include "common/uKwWinUtils.h"

namespace {

std::string Trimmed(std::string_view s) { return std::string(TrimBlanks(s)); }

// A file that cannot be opened leaves the line empty, so callers see a missing file and a blank
// first line alike.
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return Trimmed(line);
}

// The value of KEY=value in a shell-style assignment file (os-release,
// locale.conf), without surrounding quotes; empty when absent.
std::string AssignedValue(const char* path, std::string_view key) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::string_view l = line;
    // The "=" must follow the key directly, so "LANG" does not pick up a "LANGUAGE=" line. The
    // first matching line decides, even when its value is empty.
    if (!l.starts_with(key) || l.size() <= key.size() || l[key.size()] != '=') continue;
    std::string value = Trimmed(l.substr(key.size() + 1));
    // Quotes are removed only as a matching pair; the size test keeps a single quote character
    // from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// Falls back to the numeric user id when the account has no name entry, so the result is empty
// only if the path itself cannot be examined.
std::string OwnerName(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  passwd pw{};
  passwd* found = nullptr;
  // Backs the strings of pw: pw_name points into this buffer, so the name has to be copied out
  // before the function returns. An entry too large for it makes the lookup fail and gives the
  // numeric id.
  std::array<char, 4096> buf{};
  if (getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
    return found->pw_name;
  return std::to_string(st.st_uid);
}

// ---- Locale names ----

struct TCodeName {
  std::string_view Code, Name;
};
constexpr TCodeName kLanguages[] = {
    {"ar", "Arabic"},    {"cs", "Czech"},   {"da", "Danish"},           {"de", "German"},
    {"el", "Greek"},     {"en", "English"}, {"es", "Spanish"},          {"fi", "Finnish"},
    {"fr", "French"},    {"he", "Hebrew"},  {"hu", "Hungarian"},        {"it", "Italian"},
    {"ja", "Japanese"},  {"ko", "Korean"},  {"nb", "Norwegian Bokmål"}, {"nl", "Dutch"},
    {"no", "Norwegian"}, {"pl", "Polish"},  {"pt", "Portuguese"},       {"ru", "Russian"},
    {"sv", "Swedish"},   {"tr", "Turkish"}, {"zh", "Chinese"},
};
static_assert(std::size(kLanguages) == 23);
constexpr TCodeName kCountries[] = {
    {"AT", "Austria"}, {"AU", "Australia"},      {"BE", "Belgium"},      {"BR", "Brazil"},
    {"CA", "Canada"},  {"CH", "Switzerland"},    {"CN", "China"},        {"CZ", "Czech Republic"},
    {"DE", "Germany"}, {"DK", "Denmark"},        {"ES", "Spain"},        {"FI", "Finland"},
    {"FR", "France"},  {"GB", "United Kingdom"}, {"GR", "Greece"},       {"HU", "Hungary"},
    {"IE", "Ireland"}, {"IL", "Israel"},         {"IN", "India"},        {"IT", "Italy"},
    {"JP", "Japan"},   {"KR", "Korea"},          {"MX", "Mexico"},       {"NL", "Netherlands"},
    {"NO", "Norway"},  {"NZ", "New Zealand"},    {"PL", "Poland"},       {"PT", "Portugal"},
    {"RU", "Russia"},  {"SA", "Saudi Arabia"},   {"SE", "Sweden"},       {"TR", "Turkey"},
    {"TW", "Taiwan"},  {"US", "United States"},  {"ZA", "South Africa"},
};
static_assert(std::size(kCountries) == 35);

// The result views the table's string literals, not the code argument, so it stays valid after a
// temporary code is gone. An unlisted or empty code gives an empty view.
template <std::size_t N>
std::string_view NameOf(const TCodeName (&table)[N], std::string_view code) {
  for (const auto& row : table)
    if (row.Code == code) return row.Name;
  return {};
}

// The default locale name, e.g. "en_US.UTF-8".
std::string DefaultLocaleName() {
  // LC_ALL outranks LANG, and a variable that is set but empty counts as unset.
  for (const char* var : {"LC_ALL", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  for (const char* file : {"/etc/locale.conf", "/etc/default/locale"}) {
    std::string value = AssignedValue(file, "LANG");
    if (!value.empty()) return value;
  }
  return {};
}

// Language and country codes of the default locale ("en", "US").
std::pair<std::string, std::string> LocaleCodes() {
  std::string name = DefaultLocaleName();
  // Drops the encoding and modifier before splitting at "_": "de_DE.UTF-8" becomes "de_DE", then
  // "de" and "DE". "C" has no "_" and gives "C" with an empty country, which match no table row.
  name = name.substr(0, name.find_first_of(".@"));
  const std::size_t us = name.find('_');
  return {name.substr(0, us), us == std::string::npos ? std::string() : name.substr(us + 1)};
}

// ---- Processor ----

struct TMaker {
  std::string_view VendorId;
  int Code;
  std::string_view Name;
};
// Code 0 does not imply an unknown maker: the Hygon row sets a manufacturer name while keeping the
// code for "other".
constexpr TMaker kMakers[] = {
    {"GenuineIntel", 1, "Intel"},     {"CyrixInstead", 2, "Cyrix"}, {"AuthenticAMD", 3, "AMD"},
    {"GenuineTMx86", 4, "Transmeta"}, {"CentaurHauls", 5, "VIA"},   {"HygonGenuine", 0, "Hygon"},
};
static_assert(std::size(kMakers) == 6);

// Base 0 accepts both notations found in /proc/cpuinfo: "6" gives 6 and "0x41" gives 65. Text that
// does not start with a number gives 0.
int IntOf(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 0)); }

// ---- Mounted file systems ----

bool IsNetworkFs(std::string_view type) {
  return type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "smbfs";
}

// 2 (removable) when the block device or its parent disk is marked
// removable, else 3 (fixed).
int BlockDeviceType(const std::string& device) {
  char real[PATH_MAX];
  // Follows links such as those under /dev/mapper to the real device node, because
  // /sys/class/block lists devices by their kernel names.
  if (realpath(device.c_str(), real) == nullptr) return 3;
  const std::string_view name =
      std::string_view(real).substr(std::string_view(real).rfind('/') + 1);
  char sysPath[PATH_MAX];
  if (realpath(("/sys/class/block/" + std::string(name)).c_str(), sysPath) == nullptr) return 3;
  std::string dir = sysPath;
  // A partition's directory lies inside that of its disk and has no "removable" file of its own.
  // For sda1 the first round therefore finds nothing and the second reads the flag of sda.
  for (int up = 0; up < 2; ++up) {
    const std::string flag = FirstLine((dir + "/removable").c_str());
    if (!flag.empty()) return flag == "1" ? 2 : 3;
    dir = dir.substr(0, dir.rfind('/'));
  }
  return 3;
}

}  // namespace

std::string ComputerName() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

// A "domain" line ends the scan at once, even after a "search" line; the first "search" entry is
// only remembered and returned if the file ends without one. A host name such as "db1.corp.lan"
// gives "corp.lan" without opening the file.
std::string DomainName() {
  const std::string host = ComputerName();
  if (const std::size_t dot = host.find('.'); dot != std::string::npos) return host.substr(dot + 1);
  std::ifstream in("/etc/resolv.conf");
  std::string search;
  for (std::string line; std::getline(in, line);) {
    std::string_view l = line;
    if (l.starts_with("domain") && l.size() > 6 && (l[6] == ' ' || l[6] == '\t'))
      return Trimmed(l.substr(7));
    if (search.empty() && l.starts_with("search") && l.size() > 6 &&
        (l[6] == ' ' || l[6] == '\t')) {
      search = Trimmed(l.substr(7));
      // The line may list several domains separated by blanks; only the first is kept.
      search = search.substr(0, search.find_first_of(" \t"));
    }
  }
  return search;
}

// An unlisted language gives an empty text even if the country is known, while an unlisted country
// merely drops the part in parentheses.
std::string SystemLanguageName() {
  const auto [language, country] = LocaleCodes();
  const std::string_view languageName = NameOf(kLanguages, language);
  if (languageName.empty()) return {};
  const std::string_view countryName = NameOf(kCountries, country);
  if (countryName.empty()) return std::string(languageName);
  return std::string(languageName) + " (" + std::string(countryName) + ")";
}

std::string SystemLocaleEnglishName() {
  return std::string(NameOf(kLanguages, LocaleCodes().first));
}

TProcessorFacts GetProcessorFacts() {
  std::ifstream in("/proc/cpuinfo");
  if (!in) throw EKwException("Cannot read /proc/cpuinfo");
  TProcessorFacts facts;
  bool seenFirst = false;
  for (std::string line; std::getline(in, line);) {
    if (Trimmed(line).empty()) {
      // Entries are separated by blank lines, so stopping here keeps later processors from
      // overwriting the first one's values. Blank lines ahead of the first entry are skipped.
      if (seenFirst) break;  // the first processor's entry is complete
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = Trimmed(std::string_view(line).substr(0, colon));
    const std::string value = Trimmed(std::string_view(line).substr(colon + 1));
    seenFirst = true;
    // Whole keys are compared, so "model" and "model name" stay apart. The "CPU ..." keys further
    // down fill a field only while it is still empty or 0, so they do not replace a value already
    // read.
    if (key == "vendor_id")
      facts.Vendor = value;
    else if (key == "cpu family")
      facts.Family = IntOf(value);
    else if (key == "model")
      facts.Model = IntOf(value);
    else if (key == "model name")
      facts.Name = value;
    else if (key == "stepping")
      facts.Stepping = IntOf(value);
    // Other architectures name the parts differently.
    else if (key == "CPU implementer" && facts.Vendor.empty())
      facts.Vendor = value;
    else if (key == "CPU variant" && facts.Model == 0)
      facts.Model = IntOf(value);
    else if (key == "CPU revision" && facts.Stepping == 0)
      facts.Stepping = IntOf(value);
  }
  // The file opened but held no "key: value" line, which is reported like an unreadable file.
  if (!seenFirst) throw EKwException("Cannot read /proc/cpuinfo");
  // The comma joins both assignments under the one condition. A vendor without a row, such as the
  // implementer number "0x41", leaves CpuType 0 and Manufacturer empty.
  for (const auto& maker : kMakers)
    if (maker.VendorId == facts.Vendor) facts.CpuType = maker.Code, facts.Manufacturer = maker.Name;
  return facts;
}

TBiosFacts GetBiosFacts() {
  TBiosFacts facts;
  facts.Name = FirstLine("/sys/class/dmi/id/bios_vendor");
  facts.Extended = FirstLine("/sys/class/dmi/id/bios_version");
  // A text that does not read as a date becomes 0, the "unknown" of TBiosFacts.
  facts.Date = TryStrToDate(FirstLine("/sys/class/dmi/id/bios_date")).value_or(0);
  return facts;
}

TSystemFacts GetSystemFacts() {
  TSystemFacts facts;
  facts.ProductName = AssignedValue("/etc/os-release", "PRETTY_NAME");
  if (facts.ProductName.empty())
    facts.ProductName = AssignedValue("/usr/lib/os-release", "PRETTY_NAME");
  utsname u{};
  if (uname(&u) == 0) facts.ServicePack = u.release;
  facts.RegisteredOwner = OwnerName("/etc/hostname");
  // OwnerName is empty only when /etc/hostname cannot be examined; an owner without an account
  // name appears as a number instead.
  if (facts.RegisteredOwner.empty()) facts.RegisteredOwner = "root";
  facts.RegisteredOrganization = DomainName();
  return facts;
}

std::vector<std::string> MacAddresses() {
  std::vector<std::string> result;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return result;
  // Frees the whole list on every way out, including an exception while the result grows.
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(raw, freeifaddrs);
  for (const ifaddrs* ifa = raw; ifa; ifa = ifa->ifa_next) {
    // The system lists an interface once per address, and some entries have no address at all.
    // Only the AF_PACKET entry carries the hardware address, which also makes the cast below valid
    // and keeps an interface with several IP addresses from appearing repeatedly.
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET || (ifa->ifa_flags & IFF_LOOPBACK))
      continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
    // The format below prints exactly six bytes: 12 digits, 5 colons and the terminator fill the
    // 18 characters of text.
    if (ll->sll_halen != 6) continue;
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0],
                  ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                  ll->sll_addr[5]);
    result.emplace_back(text);
  }
  return result;
}

std::vector<TDriveFacts> MountedDriveFacts() {
  std::vector<TDriveFacts> result;
  FILE* raw = setmntent("/proc/self/mounts", "r");
  if (raw == nullptr) return result;
  const std::unique_ptr<FILE, int (*)(FILE*)> table(raw, endmntent);
  mntent entry{};
  std::array<char, 4096> buf{};
  while (getmntent_r(raw, &entry, buf.data(), static_cast<int>(buf.size()))) {
    // The entry's strings point into buf, which the next getmntent_r call overwrites, so they are
    // copied first.
    const std::string device = entry.mnt_fsname, type = entry.mnt_type, dir = entry.mnt_dir;
    const bool network = IsNetworkFs(type);
    // Network file systems are tested by type because their source is usually a "server:/path"
    // name, which would fail the /dev/ test that filters out proc, tmpfs and the like.
    if (!network && !device.starts_with("/dev/")) continue;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;  // bind-mounted single files

    TDriveFacts d;
    d.Name = dir;
    d.FileSystem = type;
    d.VolumeLabel = device;
    d.Owner = OwnerName(dir);
    // The order matters: network and optical types are settled by the file-system type alone, and
    // only the remaining devices are looked up in /sys, giving 2 or 3.
    const int driveType = network                                ? 4
                          : (type == "iso9660" || type == "udf") ? 5
                                                                 : BlockDeviceType(device);
    d.TypeName = DriveTypeName(driveType);
    // Stays in place, with an empty serial number and zero sizes, when statvfs fails; the mount is
    // still listed.
    d.ReadWrite = "n/a";
    struct statvfs vfs {};
    if (statvfs(dir.c_str(), &vfs) == 0) {
      char serial[9];
      // Only the low 32 bits are printed, so the text is exactly 8 digits and fits serial with its
      // terminator: an id of 0x1A2B gives "00001A2B".
      std::snprintf(serial, sizeof serial, "%8.8X",
                    static_cast<unsigned>(vfs.f_fsid & 0xFFFFFFFFu));
      d.SerialNo = serial;
      d.ReadWrite = (vfs.f_flag & ST_RDONLY) ? "R/O" : "R/W";
      if (driveType == 3) {
        // Block counts are in units of f_frsize and are widened to 64 bits before multiplying:
        // 2,000,000 blocks of 4096 bytes give 8,192,000,000, more than 32 bits hold. DriveFree
        // uses f_bavail, the blocks open to ordinary users, so space reserved for root is not
        // counted.
        d.DriveSize = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        d.DriveFree = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
      }
    }
    result.push_back(std::move(d));
  }
  return result;
}
