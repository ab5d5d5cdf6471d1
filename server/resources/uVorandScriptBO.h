#pragma once
// The script-backed resources: reads answered by a script for a script
// processor (TAbstractRESTBO::RunReadScript). All accept GET only. This
// server configures no processor, so their reads end with status 500.
//
//   BO type  class                 key         parent (type, filters, reference)
//   32       TInvoiceItemsRESTBO   "Item_Pos"  invoice 8, "Subsidiary Number"/"Invoice SID",
//   "Items" 24       TSalesOrderRESTBO     "SO Sid"    none 20       TSOItemsRESTBO        none
//   sales order 24, "sbs no"/"SO Sid", "Items" 42       TSODepositsRESTBO     none        sales
//   order 24, "sbs no"/"SO Sid", "Deposit"
//
// A class without a key raises EAbstractError while its read script is
// composed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/resources/uAbstractRESTBO.h"

class TBOFactory;

// A script-backed resource whose object is reached through a parent object:
// the parent is opened with the request's filters on the parent's filter
// names, and the object is taken from the parent's reference.
class TParentedScriptRESTBO : public TAbstractRESTBO {
 public:
  struct TParentInfo {
    std::int32_t ParentBOType;
    std::array<std::string_view, 2> ParentFilterNames;
    std::string_view Reference;
  };
  TParentedScriptRESTBO(std::int32_t boType, const TResourceEnvironment& environment,
                        const TParentInfo& parent)
      : TAbstractRESTBO(boType, environment), FParent(parent) {}

  void AppendCreateBOScript(std::string& script) override;
  void AppendCloseBOScript(std::string& script) override;

 private:
  const TParentInfo& FParent;  // static data
};

class TInvoiceItemsRESTBO : public TParentedScriptRESTBO {
 public:
  static constexpr std::int32_t kBOType = 32;
  TInvoiceItemsRESTBO(std::int32_t boType, const TResourceEnvironment& environment);
  std::string KeyAttributeName() const override { return "Item_Pos"; }
};

class TSalesOrderRESTBO : public TAbstractRESTBO {
 public:
  static constexpr std::int32_t kBOType = 24;
  using TAbstractRESTBO::TAbstractRESTBO;
  std::string KeyAttributeName() const override { return "SO Sid"; }
};

class TSOItemsRESTBO : public TParentedScriptRESTBO {
 public:
  static constexpr std::int32_t kBOType = 20;
  TSOItemsRESTBO(std::int32_t boType, const TResourceEnvironment& environment);
};

class TSODepositsRESTBO : public TParentedScriptRESTBO {
 public:
  static constexpr std::int32_t kBOType = 42;
  TSODepositsRESTBO(std::int32_t boType, const TResourceEnvironment& environment);
};

// Registers the four classes under their kBOType (the catalogue's rows
// register them for the program).
void RegisterScriptResources(TBOFactory& factory);
