#include "server/resources/uFilterOperators.h"

#include <string>

namespace {

// The lookup text of the operator codes: a request's operator text is found
// with "." before and after it.
constexpr std::string_view kOperatorLookup =
    ".EQ.NE.LT.GT.LE.GE.NL.NN.OE.GELE.GELT.GTLE.GTLT.LK.OR.E2.IN.DS.OS.";

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

TFilterOp FilterOpFromText(std::string_view text) {
  std::string probe;
  probe.reserve(text.size() + 2);
  probe += '.';
  for (char c : text) probe += AsciiUpper(c);
  probe += '.';
  const std::size_t pos = kOperatorLookup.find(probe);
  if (pos == std::string_view::npos) return TFilterOp::None;
  // The code is the token that starts where the probe was found (a probe
  // such as "EQ.NE" spans tokens and counts as its first).
  std::int32_t code = 1;
  for (std::size_t i = 1; i <= pos; ++i) {
    if (kOperatorLookup[i] == '.') ++code;
  }
  return static_cast<TFilterOp>(code);
}
