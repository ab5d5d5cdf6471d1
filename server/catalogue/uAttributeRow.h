#pragma once
// TAttributeRow: one row of a catalogue resource's attribute table, the one
// row type of every resource. Each resource file holds its table as a
// constant array of these rows (row i at index i); the columns a resource
// does not use stay empty (or at their defaults).

#include <cstdint>
#include <string_view>

// How a filter compares a row (customer).
enum class TAttributeFilter : std::uint8_t {
  None,   // not filterable
  Plain,  // "( cust.col <op> 'value' ) "
  Upper,  // "( upper( cust.col ) <op> 'VALUE' ) "
  Date,   // the value through to_date
};

// Where create and update write a row's column (customer).
enum class TAttributeTarget : std::uint8_t {
  None,      // not written (generated key, lookups, not-served names)
  Customer,  // the customer row (record 0)
  Address,   // the address row in cust_address (record 1)
  Udf,       // a user-defined field (record 2; not written, see the write unit)
};

// How a payload value is converted before it is bound (customer).
enum class TAttributeValueType : std::uint8_t { None, Integer, Flag01, Float, Date, Text };

// What a row is read as (quantities).
enum class TAttributeItem : std::uint8_t {
  NotRead,         // known but not served
  Plain,           // ReadAs
  PendingVoucher,  // the pending-voucher sub-select
  CommittedIn,     // the committed-in sum
  CommittedOut,    // the pending-voucher sub-select and the committed-out sum
};

struct TAttributeRow {
  int Row = 0;
  std::string_view Name;         // public name, as clients spell it
  std::string_view Column;       // empty: known but not served
  std::string_view ReadAs;       // select-list item; empty: not read as such
  std::string_view ReadAlias;    // the table alias of ReadAs (brings its join)
  std::string_view FilterAlias;  // alias a filter compares on; empty: not filterable
  bool IsDate = false;           // filter values go through to_date
  bool Readable = false;         // selected as <own alias>.<column> (invoice)
  bool BareFilter = false;       // compared on the bare column (the committed sums)
  TAttributeItem Item = TAttributeItem::Plain;
  TAttributeFilter Filter = TAttributeFilter::None;
  TAttributeTarget WrittenTo = TAttributeTarget::None;
  TAttributeValueType ValueType = TAttributeValueType::None;
};

// A row read as readAs (which brings the join of readAlias) and compared on
// <filterAlias>.<column>; every other column at its default. The resources'
// own row makers start from it.
constexpr TAttributeRow ReadRow(int row, std::string_view name, std::string_view column,
                                std::string_view readAs, std::string_view readAlias,
                                std::string_view filterAlias) {
  TAttributeRow result;
  result.Row = row;
  result.Name = name;
  result.Column = column;
  result.ReadAs = readAs;
  result.ReadAlias = readAlias;
  result.FilterAlias = filterAlias;
  return result;
}
