// The start-of-log header of TKwLogger: the banner, the level, the host's
// language, locale, name and domain, the optional machine block and the
// operating system text. Every line at level 0 with the info tag.

#include <string>

#include "common/uKwDateTime.h"
#include "common/uKwLogging.h"
#include "common/uKwWinUtils.h"

namespace {

constexpr std::string_view kUnknownLanguage = "[could not be determined]";
constexpr std::string_view kNoFullInfo = "*** full system information could not be obtained ***";

}  // namespace

void TKwLogger::WriteStartHeader(bool machineInfo) noexcept {
  const auto line = [this](std::string_view msg) { log(0, msg, kLogInfo, {}); };
  try {
    const std::string rule(86, '=');
    line("");
    line(rule);
    line("START OF LOG");
    line(rule);
    line("");
    line("LogLevel = " + std::to_string(LogLevel()));
    line("");
    try {
      std::string language = SystemLanguageName();
      if (language.empty()) language = kUnknownLanguage;
      line("Language : " + language);
      line("Locale   : " + SystemLocaleEnglishName());
      line("Computer : " + ComputerName());
      line("Domain   : " + DomainName());
      if (machineInfo) WriteMachineBlock();
    } catch (...) {
      line(kNoFullInfo);
    }
    line("");
    line(OSVersionText());
  } catch (...) {
    // The header is information only; logging goes on without it.
  }
}

void TKwLogger::WriteMachineBlock() {
  const auto line = [this](std::string_view msg) { log(0, msg, kLogInfo, {}); };
  const TProcessorFacts cpu = GetProcessorFacts();
  line("CPU      : " + std::to_string(cpu.CpuType));
  line("     Processor    : " + std::to_string(cpu.Processor));
  line("     Family       : " + std::to_string(cpu.Family));
  line("     Model        : " + std::to_string(cpu.Model));
  line("     Step         : " + std::to_string(cpu.Stepping));
  // Written whole: the processor reports a 12-character vendor id
  // ("GenuineIntel"), which a cut at 11 characters would maim.
  line("     Vendor       : " + cpu.Vendor);
  line("     Manufacturer : " + cpu.Manufacturer);
  line("     Name         : " + cpu.Name);

  const TBiosFacts bios = GetBiosFacts();
  line("BIOS     : " + bios.Name);
  line("     Copyright    : " + bios.Copyright);
  line("     Extended     : " + bios.Extended);
  line("     Date         : " + FormatDateTime("mm/dd/yyyy hh:nn:ss", bios.Date));

  const TSystemFacts system = GetSystemFacts();
  line("Windows  : " + system.ProductName);
  line("     Service pack : " + system.ServicePack);
  line("     Owner        : " + system.RegisteredOwner);
  line("     Registered to: " + system.RegisteredOrganization);

  line("MAC addresses:");
  try {
    for (const std::string& mac : MacAddresses()) line("     " + mac);
  } catch (...) {
    // Network adapters are optional facts: a failure here is skipped.
  }

  for (const TDriveFacts& drive : MountedDriveFacts()) {
    line(drive.Name + "    :");
    line("     Owner        : " + drive.Owner);
    line("     Type         :" + drive.TypeName);
    line("     VolumeInfo   :" + drive.VolumeLabel);
    line("     SerialNo     :" + drive.SerialNo);
    line("     ReadWrite    :" + drive.ReadWrite);
    line("     DriveSize    :" + std::to_string(drive.DriveSize));
    line("     DriveFree    :" + std::to_string(drive.DriveFree));
  }
}
