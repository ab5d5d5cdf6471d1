#include "common/uProgramSwitches.h"

#include <cstdio>

#include "uVersion.h"

std::string ProgramVersionText(std::string_view program) {
  char version[64];
  std::snprintf(version, sizeof version, "%d.%d.%d.%d", VORAND_VERSION_MAJOR, VORAND_VERSION_MINOR,
                VORAND_VERSION_RELEASE, VORAND_VERSION_BUILD);
  return std::string(program) + " " + version;
}

bool IsHelpOrVersionSwitch(std::string_view arg) {
  return arg == "--help" || arg == "-h" || arg == "--version";
}

std::optional<int> AnswerHelpOrVersion(std::span<const std::string> args, std::string_view program,
                                       std::string_view usage, std::ostream& out) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << usage;
      if (!usage.empty() && usage.back() != '\n') out << "\n";
      return 0;
    }
    if (arg == "--version") {
      out << ProgramVersionText(program) << "\n";
      return 0;
    }
  }
  return std::nullopt;
}

int RefuseSwitch(std::string_view program, std::string_view arg, std::ostream& err) {
  err << program << ": unknown switch \"" << arg << "\" (" << program
      << " --help lists the switches)\n";
  return kExitUsage;
}
