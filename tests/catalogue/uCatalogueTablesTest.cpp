// The attribute tables and name lists of the catalogue: sizes, the spelling
// of names clients depend on, lookups, and the one registration list.

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>

#include "server/catalogue/uVorandCatalogue.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/catalogue/uVorandInventoryPricesRESTBO.h"
#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"
#include "server/catalogue/uVorandInventoryRESTBO.h"
#include "server/catalogue/uVorandInvoiceRESTBO.h"
#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"
#include "server/resources/uVorandScriptBO.h"
#include "support/uTestResources.h"

using vorand::catalogue::TNameIndex;

TEST(CatalogueTables, RowCountsAndNameLists) {
  EXPECT_EQ(kCustomerTable.Attributes().size(), 174u);
  EXPECT_EQ(kCustomerTable.ExtraNames().size(), 99u);
  EXPECT_EQ(kCustomerTable.NameIndex().NameCount(), 174u + 99u);
  EXPECT_EQ(kInventoryTable.Attributes().size(), 338u);
  EXPECT_EQ(kInventoryTable.ExtraNames().size(), 5u);
  EXPECT_EQ(kInvoiceTable.Attributes().size(), 310u);
  EXPECT_EQ(kInvoiceTable.NameIndex().NameCount(), 312u);  // "Buttons" twice more
  EXPECT_EQ(kTenderTable.Attributes().size(), 37u);
  EXPECT_EQ(kTenderTable.NameIndex().NameCount(), 41u);
  EXPECT_EQ(kQuantityTable.Attributes().size(), 21u);
  EXPECT_EQ(kQuantityTable.NameIndex().NameCount(), 22u);
  EXPECT_EQ(kPriceTable.Attributes().size(), 14u);
  EXPECT_EQ(kPriceTable.NameIndex().NameCount(), 14u);
}

TEST(CatalogueTables, StartUpCheckPasses) { EXPECT_NO_THROW(CheckCatalogueTables()); }

TEST(CatalogueTables, ShapeOfEachTable) {
  std::size_t served = 0, readable = 0;
  for (const auto& row : kInventoryTable.Attributes()) served += !row.Column.empty();
  EXPECT_EQ(served, 147u);
  for (const auto& row : kInvoiceTable.Attributes()) {
    readable += row.Readable;
  }
  EXPECT_EQ(readable, 77u);
  std::size_t invoiceColumns = 0;
  for (const auto& row : kInvoiceTable.Attributes()) invoiceColumns += !row.Column.empty();
  EXPECT_EQ(invoiceColumns, 77u + 152u);
  // Customer: rows 76..129 are the user-defined fields, 130..173 not served.
  for (std::size_t i = 76; i < 130; ++i)
    EXPECT_EQ(kCustomerTable.Attributes()[i].WrittenTo, TCustomerTarget::Udf) << i;
  for (std::size_t i = 130; i < 174; ++i)
    EXPECT_TRUE(kCustomerTable.Attributes()[i].Column.empty()) << i;
}

// Names clients send as they are, misspellings included.
TEST(CatalogueTables, NamesKeepTheirSpelling) {
  struct TCase {
    const TNameIndex& Index;
    std::string_view Name;
    int Row;
  };
  const TCase cases[] = {
      {kCustomerTable.NameIndex(), "Aux 5 Val Ud", 84},
      {kCustomerTable.NameIndex(), "Cust Sid", 0},
      {kCustomerTable.NameIndex(), "cust sid", 0},
      {kCustomerTable.NameIndex(), "Term type", 49},
      {kCustomerTable.NameIndex(), "Country Code", 75},
      {kCustomerTable.NameIndex(), "UDF 8 Id", 129},
      {kCustomerTable.NameIndex(), "Total Return $", 173},
      {kCustomerTable.NameIndex(), "ReceiptItemID_Aux5_Val", TNameIndex::kNoRow},
      {kCustomerTable.NameIndex(), "ReceiptItem_Associate3", TNameIndex::kNoRow},
      {kCustomerTable.NameIndex(), "Address Modified Date", TNameIndex::kNoRow},
      {kCustomerTable.NameIndex(), "Aux 5 Val Id", TNameIndex::kUnknown},
      {kCustomerTable.NameIndex(), " Cust Sid", TNameIndex::kUnknown},  // never trimmed
      {kInventoryTable.NameIndex(), "Fisrt Price", 194},
      {kInventoryTable.NameIndex(), "Item Sid", 0},
      {kInventoryTable.NameIndex(), "LocalUPC", 331},
      {kInventoryTable.NameIndex(), "Serial Type", 15},
      {kInventoryTable.NameIndex(), "Packages and Kits", TNameIndex::kNoRow},
      {kInventoryTable.NameIndex(), "First Price", TNameIndex::kUnknown},
      {kInvoiceTable.NameIndex(), "Invoice Workstion", 13},
      {kInvoiceTable.NameIndex(), "Transaction Discount", 298},
      {kInvoiceTable.NameIndex(), "Buttons", TNameIndex::kNoRow},
      {kTenderTable.NameIndex(), "SO SID", 36},
      {kTenderTable.NameIndex(), "TENDER_SHORT_LABEL", TNameIndex::kNoRow},
      {kQuantityTable.NameIndex(), "QtyLastUpdated", TNameIndex::kNoRow},
      {kQuantityTable.NameIndex(), "committed out", 20},
      {kPriceTable.NameIndex(), "StoreParameter", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name));
    EXPECT_EQ(c.Index.Find(c.Name), c.Row);
  }
}

TEST(CatalogueTables, SelectedRowsAsTranscribed) {
  const auto& activeRow = kCustomerTable.Attributes()[6];
  EXPECT_EQ(activeRow.Name, "Active");
  EXPECT_EQ(activeRow.ValueType, TCustomerValueType::Flag01);
  const auto& beginDate = kCustomerTable.Attributes()[28];
  EXPECT_EQ(beginDate.Filter, TCustomerFilter::Date);
  // Written to a DATE column: bound as a date, not as text.
  EXPECT_EQ(beginDate.ValueType, TCustomerValueType::Date);
  EXPECT_EQ(kCustomerTable.Attributes()[29].ValueType, TCustomerValueType::Date);
  EXPECT_EQ(kCustomerTable.Attributes()[0].WrittenTo, TCustomerTarget::None);
  EXPECT_EQ(kCustomerTable.Attributes()[60].WrittenTo, TCustomerTarget::Address);
  const auto& itemSid = kInventoryTable.Attributes()[0];
  EXPECT_EQ(itemSid.ReadAs, "to_char(isbs.item_sid)");
  EXPECT_EQ(itemSid.FilterAlias, "invn");
  EXPECT_TRUE(kInventoryTable.Attributes()[252].IsDate);
  EXPECT_EQ(kInventoryTable.Attributes()[338 - 1].Name, "Clean House Selector");
  EXPECT_EQ(kInvoiceTable.Attributes()[272].Column, "sobloc_id");
  EXPECT_TRUE(kInvoiceTable.Attributes()[72].IsDate);
  EXPECT_EQ(kTenderTable.Attributes()[15].ReadAs, "tend.gft_crd_balance");
  EXPECT_TRUE(kTenderTable.Attributes()[36].ReadAs.empty());
  EXPECT_EQ(kPriceTable.Attributes()[9].FilterAlias, "");
}

TEST(CatalogueRegistration, OneListRegistersEveryResource) {
  TBOFactory factory(QuietResources());
  RegisterCatalogue(factory);
  std::set<std::int32_t> types;
  for (const auto& row : ResourceRows())
    if (row.BOClass != nullptr) types.insert(row.BOType);
  EXPECT_EQ(factory.Count(), types.size());
  EXPECT_EQ(types, (std::set<std::int32_t>{5, 8, 19, 20, 24, 27, 32, 42, 200, 201}));

  EXPECT_NE(dynamic_cast<TCustomerRESTBO*>(factory.BOforType(5).get()), nullptr);
  EXPECT_NE(dynamic_cast<TInventoryRESTBO*>(factory.BOforType(27).get()), nullptr);
  EXPECT_NE(dynamic_cast<TInventoryQuantitiesRESTBO*>(factory.BOforType(200).get()), nullptr);
  EXPECT_NE(dynamic_cast<TInventoryPricesRESTBO*>(factory.BOforType(201).get()), nullptr);
  EXPECT_NE(dynamic_cast<TInvoiceRESTBO*>(factory.BOforType(8).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSOTendersRESTBO*>(factory.BOforType(19).get()), nullptr);
  EXPECT_NE(dynamic_cast<TInvoiceItemsRESTBO*>(factory.BOforType(32).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSalesOrderRESTBO*>(factory.BOforType(24).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSOItemsRESTBO*>(factory.BOforType(20).get()), nullptr);
  EXPECT_NE(dynamic_cast<TSODepositsRESTBO*>(factory.BOforType(42).get()), nullptr);
}

TEST(CatalogueRegistration, IdentityOfEachResource) {
  struct TCase {
    std::int32_t BOType;
    std::string Key, Plural, Singular;
    bool Writes;
  };
  const TCase cases[] = {
      {5, "Cust Sid", "Customers", "Customer", true},
      {27, "Item Sid", "InventoryItems", "InventoryItem", false},
      {200, "Item Sid", "InventoryQuantities", "InventoryQuantity", false},
      {201, "Item Sid", "InventoryQuantities", "InventoryQuantity", false},
      {8, "Invoice SID", "Invoices", "Invoice", false},
      {19, "", "Tenders", "Tender", false},
  };
  TBOFactory factory(QuietResources());
  RegisterCatalogue(factory);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.BOType);
    auto bo = factory.BOforType(c.BOType);
    EXPECT_EQ(bo->KeyAttributeName(), c.Key);
    EXPECT_EQ(bo->PluralName(), c.Plural);
    EXPECT_EQ(bo->SingularName(), c.Singular);
    EXPECT_TRUE(bo->MethodSupported("GET"));
    EXPECT_EQ(bo->MethodSupported("POST"), c.Writes);
    EXPECT_EQ(bo->MethodSupported("PUT"), c.Writes);
    EXPECT_FALSE(bo->MethodSupported("DELETE"));
    EXPECT_FALSE(bo->MethodSupported("get"));
  }
}

namespace {

// The class name of an object, as its log lines carry it.
std::string DynamicClassName(const TAbstractRESTBO& bo) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(bo).name(), nullptr, nullptr, &status);
  std::string result = status == 0 && name != nullptr ? name : typeid(bo).name();
  std::free(name);
  return result;
}

}  // namespace

// Each served row's class, frame names and table are those its objects have.
TEST(CatalogueRegistration, RowsAgreeWithTheirClasses) {
  TBOFactory factory(QuietResources());
  RegisterCatalogue(factory);
  for (const TResourceRow& row : ResourceRows()) {
    SCOPED_TRACE(std::string(row.Name));
    if (row.BOClass == nullptr) {  // known, not served: the plain object
      EXPECT_EQ(DynamicClassName(*factory.BOforType(row.BOType)), "TAbstractRESTBO");
      continue;
    }
    const auto bo = factory.BOforType(row.BOType);
    ASSERT_NE(bo, nullptr);
    EXPECT_EQ(DynamicClassName(*bo), row.ClassName);
    EXPECT_EQ(bo->BOName(), row.BOName);
    if (row.Table == nullptr) continue;
    const auto* catalogue = dynamic_cast<const TCatalogueRESTBO*>(bo.get());
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(&catalogue->Table(), row.Table);
    EXPECT_EQ(bo->PluralName(), row.XmlRoot);
    EXPECT_EQ(bo->SingularName(), row.XmlRecord);
    EXPECT_FALSE(row.Summary.empty());
  }
}
