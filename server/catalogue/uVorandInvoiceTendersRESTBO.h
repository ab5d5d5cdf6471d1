#pragma once
// TSOTendersRESTBO: the invoice-tender resource ("tender", BO type 19), read
// only. Reads the tenders of invoices from invc_tender (alias tend), without
// joins; usually filtered on "Invoice SID".
//
// The attribute table is constant data in uVorandInvoiceTendersRESTBO.cpp;
// its name index is built once and only read afterwards. An object serves
// one request on one thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/catalogue/uCatalogueRESTBO.h"

inline constexpr std::size_t kTenderRowCount = 37;
inline constexpr std::size_t kTenderExtraNameCount = 4;

extern const vorand::catalogue::TCatalogueTable kTenderTable;

class TSOTendersRESTBO : public TCatalogueRESTBO {
 public:
  static constexpr std::int32_t kBOType = 19;

  // The empty text: tenders have no key of their own.
  static constexpr TResourceNames kNames{{}, "Tenders", "Tender"};

  TSOTendersRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, kNames, kTenderTable) {}

 protected:
  // The SELECT from invc_tender tend with the filters; sorts are ignored.
  // Never raises: a failed build gives an empty statement.
  std::string BuildReadSQL(std::vector<std::string>& outputNames) const override;
};
