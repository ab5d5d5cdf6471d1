// Date filter values in every read that has date attributes: the forms a
// client may send are brought into the short date format before the
// statement is built, and anything else is refused with 400 while the
// statement is built, before any database work.

#include <gtest/gtest.h>

#include "common/uVorandExceptions.h"
#include "uCatalogueTestSupport.h"

namespace {

// A resource and one of its date attributes with the condition's column.
struct TDateAttribute {
  std::int32_t BOType;
  const char* Cols;
  const char* Attribute;
  const char* Column;
};

constexpr TDateAttribute kDateAttributes[] = {
    {5, "Cust Sid", "Modified Date", "( cust.modified_date"},
    {5, "Cust Sid", "UDF1 Date", "( cust.udf1_date"},
    {27, "Item Sid", "Created Date", "( isbs.created_date"},
    {8, "Invoice SID", "Posted Date", "( invc.post_date"},
};

struct TValueCase {
  const char* Value;
  const char* Literal;  // nullptr: refused
};

constexpr TValueCase kValues[] = {
    {"2020-11-11T10:30:38", "to_date('11/11/2020 10:30:38', 'mm/dd/yyyy HH24:MI:SS')"},
    {"2024-06-01", "to_date('06/01/2024', 'mm/dd/yyyy')"},
    {"06/01/2024", "to_date('06/01/2024', 'mm/dd/yyyy')"},
    {"06/01/2024 12:00:00", "to_date('06/01/2024 12:00:00', 'mm/dd/yyyy HH24:MI:SS')"},
    {"6/1/2024", "to_date('06/01/2024', 'mm/dd/yyyy')"},
    {"2024-02-29", "to_date('02/29/2024', 'mm/dd/yyyy')"},
    {"2024-06-01T12:00:00Z", nullptr},
    {"2024-06-01T12:00:00+02:00", nullptr},
    {"2024-06-01T12:00:00.250", nullptr},
    {"2024-06-01T12:00", nullptr},
    {"06/01/2024 12:00", nullptr},
    {"01.06.2024", nullptr},
    {"", nullptr},
    {"2024-13-01", nullptr},
    {"2023-02-29", nullptr},
    {"2024-06-01T24:00:00", nullptr},
    {"13/01/2024", nullptr},
    {"06/01/24", nullptr},
    {" 2024-06-01", nullptr},
    {"2024-06-01' or '1'='1", nullptr},
    {"yesterday", nullptr},
};

std::string MessageOfRefusal(TOracleRESTBO& bo, const TReadRequest& request) {
  try {
    BuildRead(bo, request);
  } catch (const EInvalidValue& e) {
    return e.what();
  }
  return "(not refused)";
}

}  // namespace

TEST(DateFilterSQL, ValuesAreConvertedOrRefusedOnEveryDateAttribute) {
  for (const auto& a : kDateAttributes) {
    for (const auto& v : kValues) {
      SCOPED_TRACE(std::string(a.Attribute) + " GE [" + v.Value + "]");
      auto bo = NewCatalogueBO(a.BOType);
      const TReadRequest request{a.Cols, std::string(a.Attribute) + ",GE," + v.Value, ""};
      if (v.Literal != nullptr) {
        const std::string sql = BuildRead(*bo, request).SQL;
        EXPECT_NE(sql.find(std::string(a.Column) + " >= " + v.Literal + " ) "), std::string::npos)
            << sql;
      } else {
        EXPECT_EQ(MessageOfRefusal(*bo, request),
                  std::string("Invalid Request: Invalid value specified for attribute \"") +
                      a.Attribute + "\"");
      }
    }
  }
}

TEST(DateFilterSQL, ListItemsOfACustomerDateAreDates) {
  auto bo = NewCatalogueBO(5);
  EXPECT_EQ(BuildRead(*bo, {"Cust Sid", "Modified Date,IN,2024-06-01,2024-06-02T10:00:00", ""}).SQL,
            "select to_char(cust.cust_sid) from customer cust where ( cust.modified_date IN ( "
            "to_date('06/01/2024', 'mm/dd/yyyy'),to_date('06/02/2024 10:00:00', 'mm/dd/yyyy "
            "HH24:MI:SS') )  ) ");
  for (const char* value : {"2024-06-01,x", "2024-06-01Z", "1,2"}) {
    SCOPED_TRACE(value);
    auto refused = NewCatalogueBO(5);
    EXPECT_EQ(
        MessageOfRefusal(*refused, {"Cust Sid", std::string("Modified Date,OS,") + value, ""}),
        "Invalid Request: Invalid value specified for attribute \"Modified Date\"");
  }
}

TEST(DateFilterSQL, NullTestsTakeNoValue) {
  auto bo = NewCatalogueBO(5);
  EXPECT_EQ(BuildRead(*bo, {"Cust Sid", "Modified Date,NL", ""}).SQL,
            "select to_char(cust.cust_sid) from customer cust where ( cust.modified_date IS NULL  "
            ") ");
}
