#pragma once
// TSOTendersRESTBO: the invoice-tender resource ("tender", BO type 19), read
// only. Reads the tenders of invoices from invc_tender (alias tend), without
// joins; usually filtered on "Invoice SID".
//
// The attribute table is constant data in uVorandInvoiceTendersRESTBO.cpp;
// its name index is built once and only read afterwards. An object serves
// one request on one thread.

#include "server/catalogue/uCatalogueRESTBO.h"

extern const vorand::catalogue::TCatalogueTable kTenderTable;

class TSOTendersRESTBO : public TCatalogueResource<kTenderTable> {
 public:
  using TCatalogueResource::TCatalogueResource;
  // Reads (ReadRule of its table):
  // the SELECT from invc_tender tend with the filters; sorts are ignored.
  // Never raises: a failed build gives an empty statement.
};
