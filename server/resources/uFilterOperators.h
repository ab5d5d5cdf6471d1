#pragma once
// The filter operators of the "filters" query parameter: their codes, their
// request texts and the SQL piece of each (the literals and conditions the
// read builders write around them are in uSqlLiterals.h). All functions are
// pure and thread-safe.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Operator codes; the numbers are part of the interface (they appear in the
// script text of the script-backed resources).
enum class TFilterOp : std::int32_t {
  None = 0,  // no match: the builders ignore the filter
  EQ = 1,
  NE = 2,
  LT = 3,
  GT = 4,
  LE = 5,
  GE = 6,
  NL = 7,
  NN = 8,
  OE = 9,
  GELE = 10,
  GELT = 11,
  GTLE = 12,
  GTLT = 13,
  LK = 14,
  OR = 15,
  E2 = 16,
  IN = 17,
  DS = 18,
  OS = 19,
};

// How the filter parser takes an operator's value from the filter's items.
enum class TFilterValueKind : std::uint8_t {
  None,    // no value
  Single,  // item 2 when the filter has exactly three items
  List,    // items 2.. joined with kListItemSeparator
};

struct TFilterOpInfo {
  TFilterOp Op;
  std::string_view Text;  // the operator text in a request, upper case
  std::string_view SQL;   // what the read builders write; empty: the filter is ignored
  TFilterValueKind ValueKind;
  bool SQLTakesValue;  // false for NL/NN: the SQL piece stands alone
};

inline constexpr std::array<TFilterOpInfo, 20> kFilterOps{{
    {TFilterOp::None, "", "", TFilterValueKind::None, false},
    {TFilterOp::EQ, "EQ", " = ", TFilterValueKind::Single, true},
    {TFilterOp::NE, "NE", " != ", TFilterValueKind::Single, true},
    {TFilterOp::LT, "LT", " < ", TFilterValueKind::Single, true},
    {TFilterOp::GT, "GT", " > ", TFilterValueKind::Single, true},
    {TFilterOp::LE, "LE", " <= ", TFilterValueKind::Single, true},
    {TFilterOp::GE, "GE", " >= ", TFilterValueKind::Single, true},
    {TFilterOp::NL, "NL", " IS NULL ", TFilterValueKind::Single, false},
    {TFilterOp::NN, "NN", " IS NOT NULL ", TFilterValueKind::Single, false},
    {TFilterOp::OE, "OE", "", TFilterValueKind::None, false},
    {TFilterOp::GELE, "GELE", "", TFilterValueKind::None, false},
    {TFilterOp::GELT, "GELT", "", TFilterValueKind::None, false},
    {TFilterOp::GTLE, "GTLE", "", TFilterValueKind::None, false},
    {TFilterOp::GTLT, "GTLT", "", TFilterValueKind::None, false},
    {TFilterOp::LK, "LK", " LIKE ", TFilterValueKind::Single, true},
    {TFilterOp::OR, "OR", "", TFilterValueKind::None, false},
    {TFilterOp::E2, "E2", "", TFilterValueKind::None, false},
    {TFilterOp::IN, "IN", " IN ", TFilterValueKind::List, true},
    {TFilterOp::DS, "DS", "", TFilterValueKind::None, false},
    {TFilterOp::OS, "OS", " IN ", TFilterValueKind::List, true},
}};
static_assert(kFilterOps.size() == 20, "one row per operator code 0..19");

// The separator between the items of a list value (IN, OS): the character
// U+00FF, as UTF-8.
inline constexpr std::string_view kListItemSeparator = "\xC3\xBF";

// The table row of an operator; codes outside 0..19 give the row of None.
constexpr const TFilterOpInfo& FilterOpInfo(TFilterOp op) {
  const auto code = static_cast<std::int32_t>(op);
  return (code >= 0 && code < static_cast<std::int32_t>(kFilterOps.size()))
             ? kFilterOps[static_cast<std::size_t>(code)]
             : kFilterOps[0];
}
constexpr std::string_view FilterOpSQL(TFilterOp op) { return FilterOpInfo(op).SQL; }
constexpr std::int32_t FilterOpCode(TFilterOp op) { return static_cast<std::int32_t>(op); }

// The operator code of a request's operator text: upper-cased and looked up
// in ".EQ.NE.LT.GT.LE.GE.NL.NN.OE.GELE.GELT.GTLE.GTLT.LK.OR.E2.IN.DS.OS.";
// no match gives TFilterOp::None.
TFilterOp FilterOpFromText(std::string_view text);
