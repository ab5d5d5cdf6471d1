#pragma once
// TCustomerRESTBO: the customer resource ("customer", BO type 5). Reads
// customers with their first address and joined lookups; creates customers
// (POST) with an optional address row and their subsidiary's user-defined
// fields; updates one customer (PUT) and its address number 1.
//
// The resource is driven by its attribute table: the public names a client
// uses, the column behind each, how it is read, filtered, written and
// converted. The table is constant data (uVorandCustomerRESTBO.cpp), held
// with its name index in kCustomerTable.
//
// A TCustomerRESTBO object serves one request on one thread. The read builder
// is in uVorandCustomerRESTBO.cpp, the write builders and binders in
// uVorandCustomerRESTBO_Write.cpp.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/uAttributeRow.h"
#include "server/catalogue/uCatalogueRESTBO.h"

// How a customer row can be filtered in a read, where create and update
// write its column, and how a payload value is converted before it is bound.
using TCustomerFilter = TAttributeFilter;
using TCustomerTarget = TAttributeTarget;
using TCustomerValueType = TAttributeValueType;

inline constexpr std::size_t kCustomerRowCount = 174;
inline constexpr std::size_t kCustomerExtraNameCount = 99;
// Filters (read and update) may use only the rows below this one.
inline constexpr int kCustomerFilterRows = 50;

// The statements AfterCreate runs: the customer fields of the subsidiary
// (:sbs_no) with whether the customer (:cust_sid) has each, and the insert
// of one it lacks (:cust_sid, :udf_id).
inline constexpr std::string_view kCustomerUdfSelectSQL =
    "select udf.udf_id, cu.Included from udf left join ( select cs.*, 1 as Included from "
    "cust_suppl cs where cs.cust_sid=:cust_sid ) cu on cu.udf_id=udf.udf_id where "
    "udf.sbs_no=:sbs_no and udf.udf_type=1";
inline constexpr std::string_view kCustomerUdfInsertSQL =
    "insert into cust_suppl ( cust_sid, udf_id ) values ( :cust_sid, :udf_id )";

// The attribute table (row i at index i), the known names without a row and
// the name list over both, case-insensitive; filters take rows below
// kCustomerFilterRows only.
extern const vorand::catalogue::TCatalogueTable kCustomerTable;

class TCustomerRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 5;

  TCustomerRESTBO(std::int32_t boType, const TResourceEnvironment& environment);

  // Key "Cust Sid", framed as "Customers" of "Customer".
  // True for "GET", "POST" and "PUT" (exact).
  bool MethodSupported(std::string_view verb) const override;

  // ---- Write slots (uVorandCustomerRESTBO_Write.cpp) ----------------------
  // Declares and sets "filtervalue<n>" for the used filters of an update:
  // "Cust Sid" as text, "Sbs No" and "Store No" (record 0) as integers,
  // "Created Date" and "Modified Date" as dates. Raises EConvertError for an
  // integer that is not one, EInvalidValue for -9999 or an unreadable date.
  void AssignFilters(int child, TOracleQuery& query, const TFilterList& filters) override;
  // Declares and sets one variable per name (named like its column), the
  // payload text converted by the row's value type. Raises EInvalidValue
  // "Invalid value specified for attribute "<name>"" for a value that does not
  // convert. "Sbs No" is also kept in SbsNo().
  void AssignParameters(int child, TOracleQuery& query, const std::vector<std::string>& values,
                        const std::vector<std::string>& names) override;
  // The INSERT of the customer row (0) or its address row (1). Raises
  // EInvalidRequest "Subsidiary number was not specified" when record 0 has no
  // "Sbs No" in the payload nor in a filter. Other errors are logged and give
  // an empty statement (which the database refuses).
  std::string ConstructCreateSQL(int child, std::vector<std::string>& names,
                                 TChildFlags& flags) override;
  // Gives the new customer every customer user-defined field of its
  // subsidiary, in the create's transaction. Raises EServerError.
  void AfterCreate(TOracleSession& session, THttpAnswer& response) override;
  // The UPDATE of the customer row (0) or its address number 1 (1). Raises
  // EInvalidRequest "Invalid column specified in filters" for a filter name
  // the resource does not know, and "Record identifier not specified for
  // update" unless a "Cust Sid" filter with EQ names the customer. A
  // user-defined field in the payload raises ENotYetImplemented "Customer UDF
  // write" (rolled back by the caller).
  std::string ConstructUpdateSQL(int child, std::vector<std::string>& names,
                                 TFilterList& usedFilters, TChildFlags& flags) override;

  // The subsidiary number bound from the payload's "Sbs No" (0 until then).
  std::int32_t SbsNo() const { return FSbsNo; }

 protected:
  // ---- Read (uVorandCustomerRESTBO.cpp) -----------------------------------
  // The SELECT over customer cust and the joins its attributes need, with
  // the filters of rows 0..49 (upper-cased or dated by the row) and the sort
  // keys.
  std::string BuildReadSQL(std::vector<std::string>& outputNames) const override;

 private:
  std::string BuildCreateSQL(int child, std::vector<std::string>& names, TChildFlags& flags);
  std::string BuildUpdateSQL(int child, std::vector<std::string>& names, TFilterList& usedFilters,
                             TChildFlags& flags);

  std::int32_t FSbsNo = 0;  // of the record being written
};
