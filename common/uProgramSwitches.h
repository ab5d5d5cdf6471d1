#pragma once
// The switches every program of the system answers alike: --help (or -h)
// prints the usage on standard output, --version the program's name and
// version; both exit 0. An unknown switch is refused with one line on
// standard error and exit status 2. Programs answer them before they open
// any file or port.

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

// The exit status of a wrong command line.
constexpr int kExitUsage = 2;

// "NAME 1.0.0.1": the program's name and the build's version.
std::string ProgramVersionText(std::string_view program);

// True for "--help", "-h", "--version".
bool IsHelpOrVersionSwitch(std::string_view arg);

// When args hold "--help"/"-h" or "--version", prints the usage or the
// version to out and gives 0; otherwise nothing.
std::optional<int> AnswerHelpOrVersion(std::span<const std::string> args, std::string_view program,
                                       std::string_view usage, std::ostream& out);

// Writes "PROGRAM: unknown switch "ARG" (PROGRAM --help lists the switches)"
// and gives kExitUsage.
int RefuseSwitch(std::string_view program, std::string_view arg, std::ostream& err);
