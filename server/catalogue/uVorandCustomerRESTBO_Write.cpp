// TCustomerRESTBO: create (POST) and update (PUT). Record 0 is the customer
// row, record 1 its address number 1 in cust_address, record 2 its
// user-defined fields (not written: a payload naming one fails).
//
// Payload values reach the statements only as bind variables named like
// their columns; filter values of an update only as "filtervalue<n>".

#include <charconv>
#include <cmath>
#include <optional>

#include "common/uKwDateTime.h"
#include "common/uKwLogging.h"
#include "common/uKwVariantUtils.h"
#include "common/uVorandExceptions.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/catalogue/uReadBuilder.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"

using vorand::catalogue::TNameIndex;

namespace {

constexpr std::string_view kSbsNo = "Sbs No";
constexpr int kRowCustSid = 0;
constexpr int kRowSbsNo = 1;
constexpr int kRowStoreNo = 4;
constexpr int kRowCreatedDate = 16;
constexpr int kRowModifiedDate = 19;

// The markers an unconvertible value is refused by (kept so that the texts
// -9999 and -19191919 are refused as well).
constexpr std::int32_t kBadInteger = -9999;
constexpr double kBadFloat = -19191919;

const TAttributeRow* RowOf(std::string_view name) {
  const int r = kCustomerTable.NameIndex().Find(name);
  return r >= 0 ? &kCustomerTable.Attributes()[static_cast<std::size_t>(r)] : nullptr;
}

[[noreturn]] void RaiseInvalidValue(std::string_view name) {
  throw EInvalidValue("Invalid value specified for attribute \"" + std::string(name) + "\"");
}

std::int32_t IntegerOrMarker(std::string_view text) {
  return ParseInt32(text).value_or(kBadInteger);
}

double FloatOrMarker(std::string_view text) {
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    return kBadFloat;
  }
  return value;
}

// The date of a DATE-valued payload attribute or of an update filter on
// "Created Date" or "Modified Date": one of the forms ParseRequestDate reads
// (the ISO dates the server writes, the short date format). None for anything
// else, a zone included: the database holds local times.
std::optional<TDateTime> RequestDate(std::string_view text) {
  const auto date = ParseRequestDate(text);
  if (!date) return std::nullopt;
  return RequestDateValue(*date);
}

// The value of the payload attribute name: the value at the position of its
// first occurrence among the payload's names.
const std::string& PayloadValue(const std::vector<std::string>& attributes,
                                const std::vector<std::string>& values, const std::string& name) {
  static const std::string kEmpty;
  for (std::size_t i = 0; i < attributes.size() && i < values.size(); ++i) {
    if (attributes[i] == name) return values[i];
  }
  return kEmpty;
}

// The identifier returned by the customer insert, as a child statement's
// first value: bare when it is a number (it always is), quoted otherwise.
std::string ParentKeyValue(const std::string& id) {
  return IsStrictNumber(id) ? id : SQLQuoted(id);
}

}  // namespace

// ---- Create ----------------------------------------------------------------------

std::string TCustomerRESTBO::ConstructCreateSQL(int child, std::vector<std::string>& names,
                                                TChildFlags& flags) {
  // Other errors are logged and not passed on: the empty statement is
  // refused by the database, and the record is rolled back.
  return vorand::catalogue::LoggedSQL<EInvalidRequest>(
      Logger(), "TCustomerRESTBO.ConstructCreateSQL",
      [&] { return BuildCreateSQL(child, names, flags); });
}

std::string TCustomerRESTBO::BuildCreateSQL(int child, std::vector<std::string>& names,
                                            TChildFlags& flags) {
  std::string columns = "CUST_SID";
  std::string values =
      child == 0 ? std::string("cms_common.GetSid()") : ParentKeyValue(FParentRecordID);
  names.clear();
  bool sbsGiven = false;

  auto append = [&](const TAttributeRow& row, const std::string& name) {
    columns += ", ";
    columns += row.Column;
    values += ", :";
    values += row.Column;
    names.push_back(name);
  };
  auto take = [&](const std::string& name) {
    const TAttributeRow* row = RowOf(name);
    if (row == nullptr) return;
    switch (row->WrittenTo) {
      case TCustomerTarget::Customer:
        if (child == 0) append(*row, name);
        if (row->Row == kRowSbsNo) sbsGiven = true;
        break;
      case TCustomerTarget::Address:
        if (child == 0) flags[0] = true;
        if (child == 1) append(*row, name);
        break;
      case TCustomerTarget::Udf:
        if (child == 0) {
          flags[1] = true;
        } else {
          throw ENotYetImplemented("Customer UDF write");
        }
        break;
      case TCustomerTarget::None:
        // "Cust Sid" and the lookups: the key is generated, so a payload
        // "Cust Sid" is ignored and the address row gets the new key once.
        break;
    }
  };

  // Index-based: a "Sbs No" taken from a filter is appended while we go.
  for (std::size_t i = 0; i < FAttributes.size(); ++i) take(FAttributes[i]);

  if (child == 0 && !sbsGiven) {
    const TFilterDescription* filter = FFilters.FilterByAttribute(kSbsNo);
    if (filter == nullptr) throw EInvalidRequest("Subsidiary number was not specified");
    FAttributes.emplace_back(kSbsNo);
    FValues.resize(FAttributes.size() - 1);
    FValues.push_back(filter->Value);
    take(FAttributes.back());
  }

  std::string sql = child == 0 ? "insert into customer " : "insert into cust_address ";
  sql += "( " + columns + " ) values ( " + values + " )";
  if (child == 0) sql += " returning cust_sid into :id";
  return sql;
}

void TCustomerRESTBO::AssignParameters(int /*child*/, TOracleQuery& query,
                                       const std::vector<std::string>& values,
                                       const std::vector<std::string>& names) {
  constexpr std::string_view kArea = "TCustomerRESTBO.AssignParameters";
  Logger().logenter(5, kArea);
  try {
    for (const auto& name : names) {
      const TAttributeRow* row = RowOf(name);
      if (row == nullptr) continue;
      const std::string& text = PayloadValue(FAttributes, values, name);
      const std::string column(row->Column);
      std::string shown = "[" + text + "]";
      switch (row->ValueType) {
        case TCustomerValueType::Integer:
        case TCustomerValueType::Flag01: {
          const std::int32_t value = IntegerOrMarker(text);
          if (value == kBadInteger) RaiseInvalidValue(name);
          if (row->ValueType == TCustomerValueType::Flag01 && value != 0 && value != 1)
            RaiseInvalidValue(name);
          if (row->Row == kRowSbsNo) FSbsNo = value;
          query.DeclareVariable(column, otInteger);
          query.SetVariable(column, value);
          break;
        }
        case TCustomerValueType::Float: {
          const double value = FloatOrMarker(text);
          if (std::trunc(value) == kBadFloat) RaiseInvalidValue(name);
          query.DeclareVariable(column, otFloat);
          query.SetVariable(column, value);
          break;
        }
        case TCustomerValueType::Date: {
          // Bound as a date, never as text: Oracle would convert a text
          // through the session's NLS_DATE_FORMAT.
          const auto value = RequestDate(text);
          if (!value) RaiseInvalidValue(name);
          query.DeclareVariable(column, otDate);
          query.SetVariable(column, *value);
          break;
        }
        case TCustomerValueType::Text:
          query.DeclareVariable(column, otString);
          query.SetVariable(column, text);
          shown = "\"" + text + "\"";
          break;
        case TCustomerValueType::None:
          continue;
      }
      Logger().log(7, "     Setting \"" + column + "\" to " + shown, kLogInfo, kArea);
    }
  } catch (const std::exception& e) {
    Logger().exc(e, kArea);
    Logger().logexit(5, kArea);
    throw;
  }
  Logger().logexit(5, kArea);
}

void TCustomerRESTBO::AfterCreate(TOracleSession& session, THttpAnswer& /*response*/) {
  try {
    // The subsidiary's customer fields the new customer does not have yet.
    std::vector<std::int64_t> missing;
    {
      TOracleQuery query(session);
      query.AddSQL(kCustomerUdfSelectSQL);
      query.DeclareVariable("cust_sid", otString);
      query.SetVariable("cust_sid", FParentRecordID);
      query.DeclareVariable("sbs_no", otInteger);
      query.SetVariable("sbs_no", FSbsNo);
      query.Execute();
      for (; !query.Eof(); query.Next()) {
        if (query.FieldIsNull(1) || query.FieldAsString(1).empty()) {
          missing.push_back(std::stoll(std::string(query.FieldAsString(0))));
        }
      }
      query.Close();
    }
    // Inserted after the cursor is closed, so that no statement reads the
    // table it writes.
    TOracleQuery insert(session);
    insert.AddSQL(kCustomerUdfInsertSQL);
    insert.DeclareVariable("cust_sid", otString);
    insert.DeclareVariable("udf_id", otInteger);
    for (std::int64_t udfId : missing) {
      insert.SetVariable("cust_sid", FParentRecordID);
      insert.SetVariable("udf_id", udfId);
      insert.Execute();
    }
    insert.Close();
  } catch (const std::exception& e) {
    throw EServerError(e.what());
  }
}

// ---- Update ----------------------------------------------------------------------

std::string TCustomerRESTBO::ConstructUpdateSQL(int child, std::vector<std::string>& names,
                                                TFilterList& usedFilters, TChildFlags& flags) {
  // Request errors pass on. "Customer UDF write" passes on as well: an update
  // of the fields would otherwise be skipped (no variables) and the request
  // answered as a success.
  return vorand::catalogue::LoggedSQL<EHTTPResponseException>(
      Logger(), "TCustomerRESTBO.ConstructUpdateSQL",
      [&] { return BuildUpdateSQL(child, names, usedFilters, flags); });
}

std::string TCustomerRESTBO::BuildUpdateSQL(int child, std::vector<std::string>& names,
                                            TFilterList& usedFilters, TChildFlags& flags) {
  using namespace vorand::catalogue;
  const TNameIndex& index = kCustomerTable.NameIndex();
  if (child == 0) FParentRecordID.clear();
  names.clear();

  std::string conditions;
  for (const auto& filter : FFilters) {
    const int r = index.Find(filter.AttributeName);
    if (r == TNameIndex::kUnknown) throw EInvalidRequest("Invalid column specified in filters");
    if (r < 0 || r >= kCustomerFilterRows) continue;
    const auto& row = kCustomerTable.Attributes()[static_cast<std::size_t>(r)];
    if (row.Column.empty()) continue;
    if (r == kRowCustSid && filter.Op != TFilterOp::EQ) {
      // An update addresses one customer: any other operator on the key
      // ("Cust Sid,NE,0") would rewrite every customer and address.
      throw EInvalidRequest("Record identifier not specified for update");
    }
    if (child != 0 && r != kRowCustSid) continue;
    if (OperatorText(filter.Op).empty()) continue;  // no comparison to write
    const std::size_t position = usedFilters.Count();
    usedFilters.Add(filter);
    if (!conditions.empty()) conditions += " and ";
    conditions += row.Column;
    conditions += OperatorText(filter.Op);
    if (!IsNullTest(filter.Op)) conditions += ":filtervalue" + std::to_string(position);
    if (r == kRowCustSid) FParentRecordID = filter.Value;
  }

  std::string sets;
  for (const auto& name : FAttributes) {
    const TAttributeRow* row = RowOf(name);
    if (row == nullptr) continue;
    const bool setHere = (row->WrittenTo == TCustomerTarget::Customer && child == 0) ||
                         (row->WrittenTo == TCustomerTarget::Address && child == 1);
    if (row->WrittenTo == TCustomerTarget::Address && child == 0) flags[0] = true;
    if (row->WrittenTo == TCustomerTarget::Udf) {
      if (child == 0) flags[1] = true;
      if (child == 2) throw ENotYetImplemented("Customer UDF write");
    }
    if (!setHere) continue;
    if (!sets.empty()) sets += ", ";
    sets += row->Column;
    sets += "=:";
    sets += row->Column;
    names.push_back(name);
  }

  if (FParentRecordID.empty()) throw EInvalidRequest("Record identifier not specified for update");

  std::string sql = child == 0 ? "update customer" : "update cust_address";
  sql += " set " + sets + " where " + conditions;
  if (child == 1) sql += " and addr_no=1";
  return sql;
}

void TCustomerRESTBO::AssignFilters(int child, TOracleQuery& query, const TFilterList& filters) {
  constexpr std::string_view kArea = "TCustomerRESTBO.AssignFilters";
  for (std::size_t n = 0; n < filters.Count(); ++n) {
    const TFilterDescription& filter = filters[n];
    if (IsNullTest(filter.Op)) continue;
    const int r = kCustomerTable.NameIndex().Find(filter.AttributeName);
    const std::string variable = "filtervalue" + std::to_string(n);
    std::string shown = "[" + filter.Value + "]";
    if (r == kRowCustSid) {
      query.DeclareVariable(variable, otString);
      query.SetVariable(variable, filter.Value);
      shown = "\"" + filter.Value + "\"";
    } else if ((r == kRowSbsNo || r == kRowStoreNo) && child == 0) {
      const auto parsed = ParseInt32(filter.Value);
      if (!parsed) throw EConvertError("'" + filter.Value + "' is not a valid integer value");
      const std::int32_t value = *parsed;
      if (value == kBadInteger) RaiseInvalidValue(filter.AttributeName);
      query.DeclareVariable(variable, otInteger);
      query.SetVariable(variable, value);
    } else if (r == kRowCreatedDate || r == kRowModifiedDate) {
      const auto value = RequestDate(filter.Value);
      if (!value) RaiseInvalidValue(filter.AttributeName);
      query.DeclareVariable(variable, otDate);
      query.SetVariable(variable, *value);
    } else {
      continue;  // no variable: the database refuses the statement
    }
    Logger().log(7, "     Setting \"" + variable + "\" to " + shown, kLogInfo, kArea);
  }
}
