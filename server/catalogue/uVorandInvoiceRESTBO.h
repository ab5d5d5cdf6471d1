#pragma once
// TInvoiceRESTBO: the invoice resource ("invoice", BO type 8), read only.
// Reads invoice headers from Invoice (alias invc), without joins. A request
// that names one invoice whose cached copy exists is answered by the
// script-based read when a script processor is configured.
//
// The attribute table is constant data in uVorandInvoiceRESTBO.cpp; An object serves one request
// on one thread.

#include <string>
#include <vector>

#include "server/catalogue/uCatalogueRESTBO.h"

// Every invoice row with a column can be filtered (on invc.<column>); only
// the Readable ones can be selected.

extern const vorand::catalogue::TCatalogueTable kInvoiceTable;

class TInvoiceRESTBO : public TCatalogueResource<kInvoiceTable> {
 public:
  using TCatalogueResource::TCatalogueResource;

  // With a filter named exactly "Invoice SID" whose cache file
  // (the environment's CacheDir/invoice_<hex of the value>.dat) exists, and a script
  // processor configured, the script-based read; otherwise the database read.
  void ReadRows(THttpAnswer& response) override;

  // The cache file of the invoice the request names exactly, when it exists;
  // empty otherwise (no filter, no cache folder, no file).
  std::string CachedInvoiceFile();
  // Reads otherwise: the SELECT from Invoice invc with the filters; sorts
  // are ignored.
};
