#include "server/catalogue/uVorandCatalogue.h"

#include <array>

#include "server/catalogue/uVorandCustomerRESTBO.h"
#include "server/catalogue/uVorandInventoryPricesRESTBO.h"
#include "server/catalogue/uVorandInventoryQuantitiesRESTBO.h"
#include "server/catalogue/uVorandInventoryRESTBO.h"
#include "server/catalogue/uVorandInvoiceRESTBO.h"
#include "server/catalogue/uVorandInvoiceTendersRESTBO.h"
#include "server/resources/uVorandScriptBO.h"

namespace {

constexpr std::array<TCatalogueEntry, 10> kCatalogue{{
    {TCustomerRESTBO::kBOType, &NewBO<TCustomerRESTBO>, "TCustomerRESTBO"},
    {TInventoryRESTBO::kBOType, &NewBO<TInventoryRESTBO>, "TInventoryRESTBO"},
    {TInventoryQuantitiesRESTBO::kBOType, &NewBO<TInventoryQuantitiesRESTBO>,
     "TInventoryQuantitiesRESTBO"},
    {TInventoryPricesRESTBO::kBOType, &NewBO<TInventoryPricesRESTBO>, "TInventoryPricesRESTBO"},
    {TInvoiceRESTBO::kBOType, &NewBO<TInvoiceRESTBO>, "TInvoiceRESTBO"},
    {TSOTendersRESTBO::kBOType, &NewBO<TSOTendersRESTBO>, "TSOTendersRESTBO"},
    // Script-backed: answered through a script processor.
    {32, &NewBO<TInvoiceItemsRESTBO>, "TInvoiceItemsRESTBO"},
    {24, &NewBO<TSalesOrderRESTBO>, "TSalesOrderRESTBO"},
    {20, &NewBO<TSOItemsRESTBO>, "TSOItemsRESTBO"},
    {42, &NewBO<TSODepositsRESTBO>, "TSODepositsRESTBO"},
}};

}  // namespace

std::span<const TCatalogueEntry> CatalogueEntries() { return kCatalogue; }

void CheckCatalogueTables() {
  CheckCustomerTable();
  CheckInventoryTable();
  CheckQuantityTable();
  CheckPriceTable();
  CheckInvoiceTable();
  CheckTenderTable();
}

void RegisterCatalogue(TBOFactory& factory) {
  CheckCatalogueTables();
  for (const auto& entry : kCatalogue) factory.RegisterBOClass(entry.BOType, entry.BOClass);
}
