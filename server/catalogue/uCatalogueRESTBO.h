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

class TCatalogueRESTBO : public TOracleRESTBO {
 public:
  TCatalogueRESTBO(std::int32_t boType, const TResourceEnvironment& environment,
                   const vorand::catalogue::TCatalogueTable& table)
      : TOracleRESTBO(boType, environment), FTable(table) {}

  // The names of the table's shape.
  std::string KeyAttributeName() const override { return std::string(Names().Key); }
  std::string PluralName() const override { return std::string(Names().Plural); }
  std::string SingularName() const override { return std::string(Names().Singular); }
  // BuildReadSQL's statement. A filter value the statement cannot hold (a
  // date that is not one) is the client's error and passes on (400); any
  // other failed build is logged at level 0 ("<class>.ConstructReadSQL") and
  // gives the empty statement, which the database refuses.
  std::string ConstructReadSQL(std::vector<std::string>& outputNames) override;

  const vorand::catalogue::TCatalogueTable& Table() const { return FTable; }

 protected:
  // The resource's own rules: the table's Read rule, or by default the
  // requested names that have a read item, and every filter the builder can
  // write; sorts are ignored.
  virtual std::string BuildReadSQL(std::vector<std::string>& outputNames) const;

 private:
  const TResourceNames& Names() const { return FTable.Shape().Names; }

  // Constant after construction
  const vorand::catalogue::TCatalogueTable& FTable;
};

// The class of a resource read through its table alone: the factory builds
// it from the BO type and the environment. A resource class derives from it
// under its own name (which the log lines carry).
template <const vorand::catalogue::TCatalogueTable& ResourceTable>
class TCatalogueResource : public TCatalogueRESTBO {
 public:
  TCatalogueResource(std::int32_t boType, const TResourceEnvironment& environment)
      : TCatalogueRESTBO(boType, environment, ResourceTable) {}
};
