#pragma once
// The script-backed resources: reads answered by a script for a script
// processor (TAbstractRESTBO::RunReadScript). All accept GET only. This
// server configures no processor, so their reads end with status 500. One
// table of them below (key, parent type, parent filter names, reference);
// each class is that row under its own name.
//
// A class without a key raises EAbstractError while its read script is
// composed.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/resources/uAbstractRESTBO.h"

class TBOFactory;

// What a script-backed resource is: its key and, when its object is reached
// through a parent object, the parent (opened with the request's filters on
// the parent's filter names; the object is taken from the parent's
// reference).
struct TScriptShape {
  std::string_view Key;           // empty: none (EAbstractError when the script is composed)
  std::int32_t ParentBOType = 0;  // 0: the object is created directly
  std::array<std::string_view, 2> ParentFilterNames = {};
  std::string_view Reference = {};
};

// The script-backed resources, one row each.
inline constexpr TScriptShape kInvoiceItemsShape{
    "Item_Pos", 8, {"Subsidiary Number", "Invoice SID"}, "Items"};
inline constexpr TScriptShape kSalesOrderShape{"SO Sid"};
inline constexpr TScriptShape kSOItemsShape{{}, 24, {"sbs no", "SO Sid"}, "Items"};
inline constexpr TScriptShape kSODepositsShape{{}, 24, {"sbs no", "SO Sid"}, "Deposit"};

class TScriptRESTBO : public TAbstractRESTBO {
 public:
  TScriptRESTBO(std::int32_t boType, const TResourceEnvironment& environment,
                const TScriptShape& shape)
      : TAbstractRESTBO(boType, environment), FShape(shape) {}

  // The shape's key; without one, the base's (which raises EAbstractError).
  std::string KeyAttributeName() const override;
  // With a parent: the parent's lines around the object's; otherwise the
  // base's.
  void AppendCreateBOScript(std::string& script) override;
  void AppendCloseBOScript(std::string& script) override;

 private:
  const TScriptShape& FShape;  // static data
};

// The class of a script-backed resource: the factory builds it from the BO
// type and the environment. Each resource derives from it under its own
// name (which the log lines carry).
template <const TScriptShape& Shape, std::int32_t Type>
class TScriptResource : public TScriptRESTBO {
 public:
  static constexpr std::int32_t kBOType = Type;
  TScriptResource(std::int32_t boType, const TResourceEnvironment& environment)
      : TScriptRESTBO(boType, environment, Shape) {}
};

class TInvoiceItemsRESTBO : public TScriptResource<kInvoiceItemsShape, 32> {
 public:
  using TScriptResource::TScriptResource;
};

class TSalesOrderRESTBO : public TScriptResource<kSalesOrderShape, 24> {
 public:
  using TScriptResource::TScriptResource;
};

class TSOItemsRESTBO : public TScriptResource<kSOItemsShape, 20> {
 public:
  using TScriptResource::TScriptResource;
};

class TSODepositsRESTBO : public TScriptResource<kSODepositsShape, 42> {
 public:
  using TScriptResource::TScriptResource;
};

// Registers the four classes under their kBOType (the catalogue's rows
// register them for the program).
void RegisterScriptResources(TBOFactory& factory);
