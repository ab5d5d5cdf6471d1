#pragma once
// TCatalogueRESTBO: the base of the catalogue's database resources
// (customer, inventory, quantities, prices, invoice, tenders): the names each
// answers with, its table, and the one read wrapper around the statement its
// table-driven builder makes. An object serves one request on one thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/uCatalogueTable.h"
#include "server/resources/uVorandOracleBO.h"

// The names a resource answers with.
struct TResourceNames {
  std::string_view Key;       // KeyAttributeName
  std::string_view Plural;    // PluralName
  std::string_view Singular;  // SingularName
};

class TCatalogueRESTBO : public TOracleRESTBO {
 public:
  TCatalogueRESTBO(std::int32_t boType, const TResourceEnvironment& environment,
                   const TResourceNames& names, const vorand::catalogue::TCatalogueTable& table)
      : TOracleRESTBO(boType, environment), FNames(names), FTable(table) {}

  std::string KeyAttributeName() const override { return std::string(FNames.Key); }
  std::string PluralName() const override { return std::string(FNames.Plural); }
  std::string SingularName() const override { return std::string(FNames.Singular); }
  // BuildReadSQL's statement. A filter value the statement cannot hold (a
  // date that is not one) is the client's error and passes on (400); any
  // other failed build is logged at level 0 ("<class>.ConstructReadSQL") and
  // gives the empty statement, which the database refuses.
  std::string ConstructReadSQL(std::vector<std::string>& outputNames) override;

  const vorand::catalogue::TCatalogueTable& Table() const { return FTable; }

 protected:
  // The resource's own rules. By default: the requested names that have a
  // read item, and every filter the builder can write; sorts are ignored.
  virtual std::string BuildReadSQL(std::vector<std::string>& outputNames) const;

 private:
  // Constant after construction
  const TResourceNames FNames;
  const vorand::catalogue::TCatalogueTable& FTable;
};
