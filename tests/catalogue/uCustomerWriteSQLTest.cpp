// Customer create and update at the unit level: the INSERT and UPDATE texts
// with their variables, the binding and conversion of payload and filter
// values, and the request errors of the write path.

#include <gtest/gtest.h>

#include "common/uVorandExceptions.h"
#include "db/uOracleQuery.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "uCatalogueTestSupport.h"

namespace {

// The resource with a payload record set directly (as SetAttributeValues
// leaves it).
class TTestCustomer : public TCustomerRESTBO {
 public:
  TTestCustomer() : TCustomerRESTBO(5, CatalogueResources().Env) {}
  void SetPayload(std::vector<std::string> names, std::vector<std::string> values) {
    FAttributes = std::move(names);
    FValues = std::move(values);
  }
  void SetParentRecordID(std::string id) { FParentRecordID = std::move(id); }
  const std::vector<std::string>& PayloadNames() const { return FAttributes; }
  const std::vector<std::string>& PayloadValues() const { return FValues; }
};

struct TCreateResult {
  std::string SQL;
  std::vector<std::string> Names;
  TChildFlags Flags{};
};

TCreateResult Create(TTestCustomer& bo, int child) {
  TCreateResult r;
  r.SQL = bo.ConstructCreateSQL(child, r.Names, r.Flags);
  return r;
}

struct TUpdateResult {
  std::string SQL;
  std::vector<std::string> Names;
  TFilterList Used;
  TChildFlags Flags{};
};

TUpdateResult Update(TTestCustomer& bo, int child) {
  TUpdateResult r;
  r.SQL = bo.ConstructUpdateSQL(child, r.Names, r.Used, r.Flags);
  return r;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& n : names) all += (all.empty() ? "" : "|") + n;
  return all;
}

template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

}  // namespace

// ---- Create ------------------------------------------------------------------------

TEST(CustomerCreateSQL, CustomerRowThenAddressRow) {
  TTestCustomer bo;
  bo.SetPayload({"Sbs No", "First Name", "Address1", "Active", "Cust Sid", "ZIP", "Store Code"},
                {"1", "Ann", "Main St", "1", "999", "12345", "S1"});
  const auto customer = Create(bo, 0);
  EXPECT_EQ(
      customer.SQL,
      "insert into customer ( CUST_SID, sbs_no, first_name, active ) values ( cms_common.GetSid(), "
      ":sbs_no, :first_name, :active ) returning cust_sid into :id");
  EXPECT_EQ(Joined(customer.Names), "Sbs No|First Name|Active");
  EXPECT_TRUE(customer.Flags[0]);   // an address row
  EXPECT_FALSE(customer.Flags[1]);  // no user-defined fields

  // The payload's "Cust Sid" is ignored: the address row gets the new key once.
  bo.SetParentRecordID("100000301");
  const auto address = Create(bo, 1);
  EXPECT_EQ(
      address.SQL,
      "insert into cust_address ( CUST_SID, address1, zip ) values ( 100000301, :address1, :zip )");
  EXPECT_EQ(Joined(address.Names), "Address1|ZIP");
}

TEST(CustomerCreateSQL, SubsidiaryFromTheFilter) {
  TTestCustomer bo;
  bo.SetFilterList("Sbs No,EQ,3");
  bo.SetPayload({"Last Name"}, {"Smith"});
  const auto customer = Create(bo, 0);
  EXPECT_EQ(customer.SQL,
            "insert into customer ( CUST_SID, last_name, sbs_no ) values ( cms_common.GetSid(), "
            ":last_name, "
            ":sbs_no ) returning cust_sid into :id");
  EXPECT_EQ(Joined(customer.Names), "Last Name|Sbs No");
  EXPECT_EQ(Joined(bo.PayloadValues()), "Smith|3");

  TOracleQuery query;
  bo.AssignParameters(0, query, bo.PayloadValues(), customer.Names);
  EXPECT_EQ(query.GetVariable("sbs_no"), "3");
  EXPECT_EQ(query.GetVariable("last_name"), "Smith");
  EXPECT_EQ(bo.SbsNo(), 3);
}

TEST(CustomerCreateSQL, SubsidiaryMissing) {
  TTestCustomer bo;
  bo.SetPayload({"Last Name"}, {"Smith"});
  EXPECT_EQ(MessageOf<EInvalidRequest>([&] { Create(bo, 0); }),
            "Invalid Request: Subsidiary number was not specified");
}

TEST(CustomerCreateSQL, UserDefinedFieldsGiveAnEmptyStatement) {
  TTestCustomer bo;
  bo.SetPayload({"Sbs No", "Aux 5 Val Ud"}, {"1", "x"});
  const auto customer = Create(bo, 0);
  EXPECT_TRUE(customer.Flags[1]);
  EXPECT_FALSE(customer.Flags[0]);
  bo.SetParentRecordID("5");
  // "Customer UDF write" is logged, not raised: the database refuses the
  // empty statement and the record is rolled back.
  EXPECT_EQ(Create(bo, 2).SQL, "");
}

// ---- Binding -----------------------------------------------------------------------

TEST(CustomerAssignParameters, ConvertsByValueType) {
  struct TCase {
    std::string Name, Value, Variable, Bound;  // Bound empty: refused
  };
  const TCase cases[] = {
      {"Active", "1", "active", "1"},
      {"Active", "0", "active", "0"},
      {"Active", "2", "", ""},
      {"Active", "TRUE", "", ""},
      {"Store No", "12", "store_no", "12"},
      {"Store No", "-9999", "", ""},
      {"Store No", "abc", "", ""},
      {"Store No", "", "", ""},
      {"Charge Limit", "12.5", "credit_limit", "12.5"},
      {"Charge Limit", "-19191919.5", "", ""},
      {"Charge Limit", "lots", "", ""},
      {"Created Date", "2016-05-04T09:30:15", "created_date", "2016-05-04T09:30:15"},
      {"Created Date", "2016-05-04", "created_date", "2016-05-04T00:00:00"},
      {"Created Date", "12/31/2014", "created_date", "2014-12-31T00:00:00"},
      {"Created Date", "12/31/2014 23:59:00", "created_date", "2014-12-31T23:59:00"},
      {"Created Date", "2016-05-04T09:30:15Z", "", ""},
      {"Created Date", "2016-05-04T09:30:15+02:00", "", ""},
      {"Created Date", "2016-05-04T09:30", "", ""},
      {"Created Date", "2016-13-04", "", ""},
      {"Created Date", "", "", ""},
      {"First Name", "O'Brien", "first_name", "O'Brien"},
      {"Begin Date (stat)", "2014-12-31", "begin_date", "2014-12-31T00:00:00"},
      {"End Date (stat)", "2015-01-31T18:00:00", "end_date", "2015-01-31T18:00:00"},
      {"Begin Date (stat)", "whenever", "", ""},
      {"End Date (stat)", "31.12.2014", "", ""},
      {"Default Addr No", "1", "addr_no", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name + " = " + c.Value);
    TTestCustomer bo;
    bo.SetPayload({c.Name}, {c.Value});
    TOracleQuery query;
    if (c.Bound.empty()) {
      EXPECT_EQ(MessageOf<EInvalidValue>(
                    [&] { bo.AssignParameters(0, query, bo.PayloadValues(), {c.Name}); }),
                "Invalid Request: Invalid value specified for attribute \"" + c.Name + "\"");
    } else {
      bo.AssignParameters(0, query, bo.PayloadValues(), {c.Name});
      EXPECT_EQ(query.GetVariable(c.Variable).substr(0, c.Bound.size()), c.Bound);
    }
  }
}

// ---- Update ------------------------------------------------------------------------

TEST(CustomerUpdateSQL, CustomerRowAndAddressRow) {
  TTestCustomer bo;
  bo.SetFilterList("Sbs No,EQ,1;Cust Sid,EQ,101;Address1,EQ,ignored");
  bo.SetPayload({"First Name", "Address1", "Cust Sid", "Notes"}, {"Ann", "Main St", "5", "n"});
  const auto customer = Update(bo, 0);
  EXPECT_EQ(
      customer.SQL,
      "update customer set first_name=:first_name, notes=:notes where sbs_no = :filtervalue0 and "
      "cust_sid = :filtervalue1");
  EXPECT_EQ(Joined(customer.Names), "First Name|Notes");
  EXPECT_EQ(customer.Used.Count(), 2u);
  EXPECT_TRUE(customer.Flags[0]);
  EXPECT_EQ(bo.ParentRecordID(), "101");

  const auto address = Update(bo, 1);
  EXPECT_EQ(
      address.SQL,
      "update cust_address set address1=:address1 where cust_sid = :filtervalue0 and addr_no=1");
  EXPECT_EQ(Joined(address.Names), "Address1");
  ASSERT_EQ(address.Used.Count(), 1u);
  EXPECT_EQ(address.Used[0].AttributeName, "Cust Sid");
}

TEST(CustomerUpdateSQL, AddressOnlySkipsTheCustomerRow) {
  TTestCustomer bo;
  bo.SetFilterList("Cust Sid,EQ,101");
  bo.SetPayload({"Address1"}, {"Main St"});
  const auto customer = Update(bo, 0);
  EXPECT_TRUE(customer.Names.empty());
  EXPECT_TRUE(customer.Flags[0]);
}

TEST(CustomerUpdateSQL, NullTestsAndOperatorsWithoutText) {
  TTestCustomer bo;
  bo.SetFilterList("Cust Sid,EQ,7;EMail,NL;Cust Id,GELE,3");
  bo.SetPayload({"Last Name"}, {"X"});
  const auto customer = Update(bo, 0);
  EXPECT_EQ(customer.SQL,
            "update customer set last_name=:last_name where cust_sid = :filtervalue0 and "
            "email_addr IS NULL ");
  EXPECT_EQ(customer.Used.Count(), 2u);
}

TEST(CustomerUpdateSQL, RequestErrors) {
  struct TCase {
    std::string Filters;
    std::vector<std::string> Payload;
    int Child;
    std::string Message;
  };
  const TCase cases[] = {
      {"", {"First Name"}, 0, "Invalid Request: Record identifier not specified for update"},
      {"Sbs No,EQ,1",
       {"First Name"},
       0,
       "Invalid Request: Record identifier not specified for update"},
      // One customer per PUT: any other operator on the key is refused.
      {"Cust Sid,NE,0",
       {"First Name"},
       0,
       "Invalid Request: Record identifier not specified for update"},
      {"Cust Sid,GT,0",
       {"Address1"},
       1,
       "Invalid Request: Record identifier not specified for update"},
      {"Cust Sid,NN",
       {"First Name"},
       0,
       "Invalid Request: Record identifier not specified for update"},
      {"Cust Sid,IN,1,2",
       {"First Name"},
       0,
       "Invalid Request: Record identifier not specified for update"},
      {"Cust Sid,EQ,",
       {"First Name"},
       0,
       "Invalid Request: Record identifier not specified for update"},
      {"Cust Sid,EQ,1;Foo,EQ,2",
       {"First Name"},
       0,
       "Invalid Request: Invalid column specified in filters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filters);
    TTestCustomer bo;
    bo.SetFilterList(c.Filters);
    bo.SetPayload(c.Payload, std::vector<std::string>(c.Payload.size(), "x"));
    EXPECT_EQ(MessageOf<EInvalidRequest>([&] { Update(bo, c.Child); }), c.Message);
  }
}

TEST(CustomerUpdateSQL, UserDefinedFieldsAreRefused) {
  TTestCustomer bo;
  bo.SetFilterList("Cust Sid,EQ,1");
  bo.SetPayload({"UDF 3 Value"}, {"x"});
  EXPECT_TRUE(Update(bo, 0).Flags[1]);
  EXPECT_EQ(MessageOf<ENotYetImplemented>([&] { Update(bo, 2); }),
            "Functionality not implemented: Customer UDF write");
}

TEST(CustomerAssignFilters, BindsByAttribute) {
  TTestCustomer bo;
  bo.SetFilterList(
      "Cust Sid,EQ,101;Sbs No,EQ,2;Store No,EQ,4;Modified Date,GE,12/31/2014;Created "
      "Date,LT,2015-01-02");
  bo.SetPayload({"First Name"}, {"Ann"});
  const auto customer = Update(bo, 0);
  TOracleQuery query;
  bo.AssignFilters(0, query, customer.Used);
  EXPECT_EQ(query.GetVariable("filtervalue0"), "101");
  EXPECT_EQ(query.GetVariable("filtervalue1"), "2");
  EXPECT_EQ(query.GetVariable("filtervalue2"), "4");
  EXPECT_EQ(query.GetVariable("filtervalue3").substr(0, 10), "2014-12-31");
  EXPECT_EQ(query.GetVariable("filtervalue4").substr(0, 10), "2015-01-02");
}

TEST(CustomerAssignFilters, RefusesValuesThatDoNotConvert) {
  {
    TTestCustomer bo;
    bo.SetFilterList("Cust Sid,EQ,1;Sbs No,EQ,abc");
    auto used = Update(bo, 0).Used;
    TOracleQuery query;
    EXPECT_THROW(bo.AssignFilters(0, query, used), EConvertError);
  }
  {
    TTestCustomer bo;
    bo.SetFilterList("Cust Sid,EQ,1;Sbs No,EQ,-9999");
    auto used = Update(bo, 0).Used;
    TOracleQuery query;
    EXPECT_EQ(MessageOf<EInvalidValue>([&] { bo.AssignFilters(0, query, used); }),
              "Invalid Request: Invalid value specified for attribute \"Sbs No\"");
  }
  {
    TTestCustomer bo;
    bo.SetFilterList("Cust Sid,EQ,1;Modified Date,EQ,someday");
    auto used = Update(bo, 0).Used;
    TOracleQuery query;
    EXPECT_THROW(bo.AssignFilters(0, query, used), EInvalidValue);
  }
}
