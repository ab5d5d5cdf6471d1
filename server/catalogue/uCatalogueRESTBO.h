#pragma once
// TCatalogueRESTBO: the base of the catalogue's read-only database resources
// (inventory, quantities, prices, invoice, tenders): the names each answers
// with, and the read statement its table-driven builder makes. An object
// serves one request on one thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
                   const TResourceNames& names)
      : TOracleRESTBO(boType, environment), FNames(names) {}

  std::string KeyAttributeName() const override { return std::string(FNames.Key); }
  std::string PluralName() const override { return std::string(FNames.Plural); }
  std::string SingularName() const override { return std::string(FNames.Singular); }
  // BuildReadSQL's statement. Never raises: a failed build is logged at level
  // 0 ("<class>.ConstructReadSQL") and gives the empty statement, which the
  // database refuses.
  std::string ConstructReadSQL(std::vector<std::string>& outputNames) override;

 protected:
  virtual std::string BuildReadSQL(std::vector<std::string>& outputNames) const = 0;

 private:
  // Constant after construction
  const TResourceNames FNames;
};
