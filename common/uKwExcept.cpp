#include "common/uKwExcept.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// The framed message of an internal error; lines are separated by single
// carriage returns because the text is shown and logged as one block.
std::string FrameInternalError(const std::string& msg) {
  constexpr char kCR = '\r';
  std::string text;
  text.reserve(msg.size() + 220);
  text.append(EKwException::TypeMessage()).append(": ").append(EKwException::TitleMessage());
  text.push_back(kCR);
  text.append(71, '-');
  text.push_back(kCR);
  text.append(EKwException::BodyMessage());
  text.push_back(kCR);
  text.push_back(kCR);
  text.append(msg);
  text.push_back(kCR);
  text.push_back(kCR);
  text.append(EKwException::EndMessage());
  return text;
}

}  // namespace

EKwException::EKwException(const std::string& msg) : Exception(FrameInternalError(msg)) {}

std::string TextWithLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string ExceptionClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  const char* mangled = typeid(e).name();
  int status = 0;
  // __cxa_demangle allocates with malloc; free() is the matching release.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);
}
