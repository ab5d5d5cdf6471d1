#include "server/catalogue/uVorandCatalogue.h"

#include <array>

#include "common/uBOTypeNames.h"
#include "server/catalogue/uCatalogueTable.h"
#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/catalogue/uVorandInventoryPricesRESTBO.h"
#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"
#include "server/catalogue/uVorandInventoryRESTBO.h"
#include "server/catalogue/uVorandInvoiceRESTBO.h"
#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"
#include "server/resources/uVorandScriptBO.h"

namespace {

constexpr TNameList k1 = TNameList::First;
constexpr TNameList k2 = TNameList::Second;

// A database resource of the catalogue: class, table, frame names, summary.
template <class T>
constexpr TResourceRow Served(std::string_view name, TNameList list, std::int32_t boType,
                              std::string_view boName, std::string_view className,
                              const vorand::catalogue::TCatalogueTable& table,
                              std::string_view root, std::string_view record,
                              std::string_view summary) {
  return {name, list, boType, boName, &NewBO<T>, className, &table, root, record, summary};
}

// A resource answered through a script processor.
template <class T>
constexpr TResourceRow Scripted(std::string_view name, std::string_view boName,
                                std::string_view className) {
  return {name, k1, T::kBOType, boName, &NewBO<T>, className, nullptr, {}, {}, {}};
}

// A name the lookup knows whose type no class serves.
constexpr TResourceRow Named(std::string_view name, TNameList list, std::int32_t boType,
                             std::string_view boName) {
  return {name, list, boType, boName, nullptr, {}, nullptr, {}, {}, {}};
}

// clang-format off
constexpr std::array<TResourceRow, 14> kResourceRows{{
    Served<TCustomerRESTBO>("CUSTOMER", k1, TCustomerRESTBO::kBOType, "Customer", "TCustomerRESTBO", kCustomerTable,
        "Customers", "Customer", "customers"),
    Served<TInventoryRESTBO>("INVENTORY", k1, 27, "InventoryItem", "TInventoryRESTBO", kInventoryTable,
        "InventoryItems", "InventoryItem", "inventory items"),
    Served<TInventoryQuantitiesRESTBO>("QUANTITIES", k2, 200, "Undefined", "TInventoryQuantitiesRESTBO",
        kQuantityTable, "InventoryQuantities", "InventoryQuantity", "per-store inventory quantities"),
    Served<TInventoryPricesRESTBO>("PRICES", k2, 201, "Undefined", "TInventoryPricesRESTBO", kPriceTable,
        "InventoryQuantities", "InventoryQuantity", "inventory prices"),
    Served<TInvoiceRESTBO>("INVOICE", k1, 8, "Invoice", "TInvoiceRESTBO", kInvoiceTable,
        "Invoices", "Invoice", "invoices"),
    Scripted<TInvoiceItemsRESTBO>("INVOICEITEM", "InvoiceItem", "TInvoiceItemsRESTBO"),
    Served<TSOTendersRESTBO>("TENDER", k1, 19, "Tender", "TSOTendersRESTBO", kTenderTable,
        "Tenders", "Tender", "invoice tenders"),
    Scripted<TSalesOrderRESTBO>("SO", "SalesOrder", "TSalesOrderRESTBO"),
    Scripted<TSOItemsRESTBO>("SOITEM", "SOItemBO", "TSOItemsRESTBO"),
    Named("SLIP", k1, 12, "Slip"),
    Scripted<TSODepositsRESTBO>("SODEPOSIT", "SODeposit", "TSODepositsRESTBO"),
    Named("PO", k1, 30, "PurchaseOrder"),
    Named("POITEM", k1, 31, "POItem"),
    Named("SLIPITEM", k2, 202, "Undefined"),
}};
// clang-format on

// Each row names the business object of its type as the business-object
// list does.
constexpr bool BONamesAgree() {
  for (const auto& row : kResourceRows) {
    const bool listed = row.BOType >= 0 && row.BOType < static_cast<int>(kBOTypeNames.size());
    const std::string_view expected =
        listed ? kBOTypeNames[static_cast<std::size_t>(row.BOType)] : "Undefined";
    if (row.BOName != expected) return false;
  }
  return true;
}
static_assert(BONamesAgree(), "a row's BOName differs from the business-object list");

}  // namespace

std::span<const TResourceRow> ResourceRows() { return kResourceRows; }

void CheckCatalogueTables(std::span<const TResourceRow> rows) {
  for (const auto& row : rows)
    if (row.Table != nullptr) row.Table->Check();
}

void RegisterCatalogue(TBOFactory& factory, std::span<const TResourceRow> rows) {
  CheckCatalogueTables(rows);
  for (const auto& row : rows)
    if (row.BOClass != nullptr) factory.RegisterBOClass(row.BOType, row.BOClass);
}
