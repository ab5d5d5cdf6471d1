#pragma once
// Facts about the host: the program's folders, its version, the operating
// system, the processor, the firmware, the network interfaces and the mounted
// file systems. Read from /proc, /sys, /etc/os-release, uname, getifaddrs and
// statvfs.
//
// Thread-safety: every function may be called from any thread. main computes
// the program's folders once (RunningAppFolders) and hands down what others
// need.

#include <cstdint>
#include <string>
#include <vector>

// ---- Program folders ---------------------------------------------------

// The program's folders:
//   AppDir     the folder of the program file, with a trailing "/";
//   PluginDir  AppDir + "plugins/", or AppDir itself when it already ends in
//              "plugins/" (compared without regard to letter case);
//   CacheDir   PluginDir + "Cache/" when the plug-in folder exists (and the
//              cache folder exists or could be created); otherwise empty.
struct TAppFolders {
  std::string AppDir, PluginDir, CacheDir;
};

// The three folders for a given program folder (with trailing "/"), by the
// rules above; creates the cache folder when needed. Never raises: on
// failure the cache folder is empty.
TAppFolders ComputeAppFolders(const std::string& appDir);

// The folder of the running program file (/proc/self/exe), with a trailing
// "/"; empty when it cannot be read. Never raises.
std::string RunningAppDir();

// ComputeAppFolders of the running program (main calls it once, before any
// other thread exists, and hands down what others need).
TAppFolders RunningAppFolders();

// ---- Versions ----------------------------------------------------------

// "major.minor.release.build" of this program (from the build's version
// numbers) when the file exists; empty when it does not. On Linux executables
// carry no version resource, so every existing file reports the version of the
// running program: the server only asks about its own executable.
std::string FileVersionText(const std::string& fileName);

// The platform families WindowsVersionText classifies.
enum class TPlatformFamily { Win9x, WinNT, Other };

// The classification text of a Windows platform version, e.g.
// "Windows 7 6.1 (Build 7601: Service Pack 1)". Pure; never raises.
std::string WindowsVersionText(TPlatformFamily family, int major, int minor, std::uint32_t build,
                               const std::string& servicePack);

// The running system for the log header: "Linux <kernel release> (<distribution
// PRETTY_NAME>)", e.g. "Linux 6.1.0-18-amd64 (Debian GNU/Linux 12 (bookworm))".
// Parts that cannot be read are left out. Never raises.
std::string OSVersionText();

// ---- Machine facts for the log header ------------------------------------

// The host name (uname nodename); empty on failure. Never raises.
std::string ComputerName();

// The DNS domain of the host: the part of the host name after the first ".",
// else the "domain" (or first "search") entry of /etc/resolv.conf; empty when
// none. No name lookup takes place. Never raises.
std::string DomainName();

// The system's default locale as language and country in English, e.g.
// "English (United States)" for en_US.UTF-8. The locale is LC_ALL, else LANG,
// else LANG of /etc/locale.conf or /etc/default/locale. Empty when none is
// set, for "C"/"POSIX", and for a language the program cannot name. Never
// raises.
std::string SystemLanguageName();

// The English name of the default locale's language alone, e.g. "English";
// empty as above. Never raises.
std::string SystemLocaleEnglishName();

struct TProcessorFacts {
  int CpuType = 0;    // maker code: 1 Intel, 2 Cyrix, 3 AMD, 4 Transmeta, 5 VIA, 0 other
  int Processor = 0;  // processor type field (0, the original-maker processor;
                      // Linux does not list it)
  int Family = 0;
  int Model = 0;
  int Stepping = 0;
  std::string Vendor, Manufacturer, Name;
};

// The first processor of /proc/cpuinfo: Vendor = vendor_id ("GenuineIntel"),
// Manufacturer = the maker's short name ("Intel", "AMD"), Name = model name.
// Raises EKwException when the file cannot be read.
TProcessorFacts GetProcessorFacts();

struct TBiosFacts {
  std::string Name, Copyright, Extended;
  double Date = 0;  // TDateTime of bios_date; 0 when unknown
};

// /sys/class/dmi/id: Name = bios_vendor, Extended = bios_version, Date =
// bios_date. Copyright stays empty: Linux does not publish the firmware's
// copyright text. Missing files give empty texts and date 0. Never raises.
TBiosFacts GetBiosFacts();

struct TSystemFacts {
  std::string ProductName, ServicePack, RegisteredOwner, RegisteredOrganization;
};

// ProductName = PRETTY_NAME of /etc/os-release, ServicePack = kernel release
// (uname), RegisteredOwner = owner name of /etc/hostname (the account that
// set the machine up; "root" when unknown), RegisteredOrganization =
// DomainName(). Never raises.
TSystemFacts GetSystemFacts();

// "AA:BB:CC:DD:EE:FF" for every non-loopback interface with a hardware
// address, in the order the system lists them. Never raises.
std::vector<std::string> MacAddresses();

// ---- Mounted file systems -------------------------------------------------

struct TDriveFacts {
  std::string Name;         // mount point
  std::string TypeName;     // DriveTypeName: "Fixed", "Floppy" (removable), "Network", "CDROM"
  std::string VolumeLabel;  // device, e.g. "/dev/sda1"
  std::string SerialNo;     // "%8.8X" of the file-system id
  std::string ReadWrite;    // "R/O", "R/W" or "n/a" (file system not readable)
  std::uint64_t DriveSize = 0, DriveFree = 0;  // bytes; fixed disks only, else 0
  std::string Owner;                           // owner name of the mount point
  std::string FileSystem;                      // file-system type, e.g. "ext4"
};

// Facts of every disk file system (device under /dev) and network file
// system (nfs, cifs) in /proc/self/mounts, in its order; pseudo and memory
// file systems (proc, sysfs, tmpfs, overlay, ...) and mounted single files
// are left out. Never raises; an unreadable mount table gives an empty list.
std::vector<TDriveFacts> MountedDriveFacts();
