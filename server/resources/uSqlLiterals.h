#pragma once
// The one place that writes request text into SQL: literals and the
// conditions of the read builders.
//
// Request text reaches SQL only through these helpers: a single value as a
// quoted text literal (single quotes doubled), a list item either as such a
// literal or, under IN, bare when it is strictly a number. Column
// expressions come from the resources' own attribute tables, never from the
// request. All functions are pure and thread-safe.

#include <string>
#include <string_view>
#include <vector>

#include "server/resources/uFilterOperators.h"

// Upper case as Oracle's upper() gives it, the embedded backend's too
// (common/uKwUnicode.h; the builders upper-case the value when the column is
// compared upper-cased).
std::string UpperCaseText(std::string_view text);

// Appends text as an SQL text literal: between single quotes, every single
// quote inside doubled. No cleaning.
void AppendSQLQuoted(std::string& sql, std::string_view text);
std::string SQLQuoted(std::string_view text);

// Appends a filter's single value as the read builders write it: cleaned by
// StripSpecialChars, upper-cased when upper, "%" added inside the literal
// when likePrefix, then quoted as by AppendSQLQuoted.
void AppendFilterValueLiteral(std::string& sql, std::string_view value, bool upper = false,
                              bool likePrefix = false);

// True when text is strictly a number: an optional sign, digits with at most
// one decimal point, at least one digit, nothing else.
bool IsStrictNumber(std::string_view text);

// The items of a list value: split at kListItemSeparator and at blanks and
// control characters; an item enclosed in double quotes may hold blanks (a
// doubled double quote inside stands for one) and loses its quotes.
std::vector<std::string> SplitListValue(std::string_view value);

// Appends a list value (IN, OS) as "( ", the items separated by ",", " ) ".
// Under IN an item that IsStrictNumber is written bare; every other item (and
// every item under OS) as a cleaned, quoted literal as by
// AppendFilterValueLiteral. Items are upper-cased when upper.
void AppendFilterListValue(std::string& sql, std::string_view value, TFilterOp op,
                           bool upper = false);

// ---- Conditions ---------------------------------------------------------------

// The SQL text of an operator: " = ", " != ", " < ", " > ", " <= ", " >= ",
// " IS NULL ", " IS NOT NULL ", " LIKE ", and " IN " for IN and OS; empty for
// every other operator (such a filter contributes nothing).
inline std::string_view OperatorText(TFilterOp op) { return FilterOpSQL(op); }
// NL and NN compare with no value.
inline bool IsNullTest(TFilterOp op) { return op == TFilterOp::NL || op == TFilterOp::NN; }
// IN and OS take a list of values.
inline bool IsListOp(TFilterOp op) { return op == TFilterOp::IN || op == TFilterOp::OS; }
// The operators of a single-value read (inventory, invoice, quantities,
// prices, tenders): those with an operator text, except IN and OS.
inline bool IsSingleValueReadOp(TFilterOp op) { return !OperatorText(op).empty() && !IsListOp(op); }

// The filter value of a date attribute in the short date format the
// statements convert with to_date: "mm/dd/yyyy" or "mm/dd/yyyy hh:nn:ss".
// The value may be any form ParseRequestDate reads (the ISO dates the server
// writes included); anything else raises EInvalidValue "Invalid value
// specified for attribute "<attribute>"" (400), before any statement runs.
std::string FilterDateText(std::string_view value, std::string_view attribute);

// Appends "to_date(" + the value as a quoted literal + ", 'mm/dd/yyyy')",
// or ", 'mm/dd/yyyy HH24:MI:SS')" when the value has a time. The value is
// first brought into that form by FilterDateText, raising as it does.
void AppendDateLiteral(std::string& sql, std::string_view value, std::string_view attribute);

// Appends a list value (IN, OS) of a date attribute as "( ", the items as
// date literals (AppendDateLiteral) separated by ",", " ) ". Raises
// EInvalidValue naming attribute for an item that is not a date.
void AppendDateListValue(std::string& sql, std::string_view value, std::string_view attribute);

// Appends the value part of a single-value read condition: nothing for NL
// and NN; the date literal for date rows (raising EInvalidValue naming
// attribute for a value that is not a date); else the cleaned literal,
// upper-cased when upper, with "%" inside the quotes for LK.
void AppendSingleValuePart(std::string& sql, TFilterOp op, std::string_view value, bool isDate,
                           bool upper = false, std::string_view attribute = {});
