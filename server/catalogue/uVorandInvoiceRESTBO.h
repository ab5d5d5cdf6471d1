#pragma once
// TInvoiceRESTBO: the invoice resource ("invoice", BO type 8), read only.
// Reads invoice headers from Invoice (alias invc), without joins. A request
// that names one invoice whose cached copy exists is answered by the
// script-based read when a script processor is configured.
//
// The attribute table is constant data in uVorandInvoiceRESTBO.cpp; its name
// index is built once and only read afterwards. An object serves one request
// on one thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/uAttributeRow.h"
#include "server/catalogue/uCatalogueRESTBO.h"
#include "server/catalogue/uCatalogueSql.h"
#include "server/resources/uVorandOracleBO.h"

// Every invoice row with a column can be filtered (on invc.<column>); only
// the Readable ones can be selected.
inline constexpr std::size_t kInvoiceRowCount = 310;
inline constexpr std::size_t kInvoiceExtraNameCount = 2;

std::span<const TAttributeRow> InvoiceAttributes();
std::span<const std::string_view> InvoiceExtraNames();
const vorand::catalogue::TNameIndex& InvoiceNameIndex();
// Checks the table's shape and builds the name index; raises EKwException.
void CheckInvoiceTable();

class TInvoiceRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 8;

  static constexpr TResourceNames kNames{"Invoice SID", "Invoices", "Invoice"};

  TInvoiceRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, kNames) {}

  // With a filter named exactly "Invoice SID" whose cache file
  // (the environment's CacheDir/invoice_<hex of the value>.dat) exists, and a script
  // processor configured, the script-based read; otherwise the database read.
  void ReadRows(THttpAnswer& response) override;

  // The cache file of the invoice the request names exactly, when it exists;
  // empty otherwise (no filter, no cache folder, no file).
  std::string CachedInvoiceFile();

 protected:
  // The SELECT from Invoice invc with the filters; sorts are ignored. Never
  // raises: a failed build gives an empty statement.
  std::string BuildReadSQL(std::vector<std::string>& outputNames) const override;
};
