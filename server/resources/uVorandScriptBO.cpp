#include "server/resources/uVorandScriptBO.h"

#include "server/resources/uBOFactory.h"

namespace {

constexpr std::int32_t kInvoiceBOType = 8;
constexpr std::int32_t kSalesOrderBOType = TSalesOrderRESTBO::kBOType;

const TParentedScriptRESTBO::TParentInfo kInvoiceItemsParent{
    kInvoiceBOType, {"Subsidiary Number", "Invoice SID"}, "Items"};
const TParentedScriptRESTBO::TParentInfo kSOItemsParent{
    kSalesOrderBOType, {"sbs no", "SO Sid"}, "Items"};
const TParentedScriptRESTBO::TParentInfo kSODepositsParent{
    kSalesOrderBOType, {"sbs no", "SO Sid"}, "Deposit"};

// A name or value between double quotes in a script line.
std::string Quoted(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '"') result += '\\';
    result += c;
  }
  return result;
}

void Line(std::string& script, std::string_view text) {
  script.append(text);
  script.append("\r\n");
}

}  // namespace

void TParentedScriptRESTBO::AppendCreateBOScript(std::string& script) {
  Line(script, "SET ParentBOHandle = CreateBO( " + std::to_string(FParent.ParentBOType) + " )");
  for (std::string_view name : FParent.ParentFilterNames) {
    Line(script, "SET rstat = Include( ParentBOHandle, \"" + std::string(name) + "\" )");
  }
  Line(script, "SET rstat = Include( ParentBOHandle, \"" + std::string(FParent.Reference) + "\" )");
  for (std::string_view name : FParent.ParentFilterNames) {
    if (const TFilterDescription* f = FindFilter(name)) {
      Line(script, "SET rstat = SetFilter( ParentBOHandle, \"" + std::string(name) + "\", 1, \"" +
                       Quoted(f->Value) + "\" )");
    }
  }
  Line(script, "SET rstat = Open( ParentBOHandle )");
  Line(script, "IF rstat = \"SUCCESS\" THEN");
  Line(script, "  SET rstat = EOF( ParentBOHandle )");
  Line(script, "  IF rstat = \"FALSE\" THEN");
  Line(script, "    SET BOHandle = GetReferenceBO( ParentBOHandle, \"" +
                   std::string(FParent.Reference) + "\" )");
}

void TParentedScriptRESTBO::AppendCloseBOScript(std::string& script) {
  Line(script, "ENDIF");
  Line(script, "ENDIF");
  Line(script, "SET rstat = Close( BOHandle )");
  Line(script, "SET rstat = ClearIncluded( BOHandle )");
  TAbstractRESTBO::AppendCloseBOScript(script);
}

TInvoiceItemsRESTBO::TInvoiceItemsRESTBO(std::int32_t boType,
                                         const TResourceEnvironment& environment)
    : TParentedScriptRESTBO(boType, environment, kInvoiceItemsParent) {}
TSOItemsRESTBO::TSOItemsRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
    : TParentedScriptRESTBO(boType, environment, kSOItemsParent) {}
TSODepositsRESTBO::TSODepositsRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
    : TParentedScriptRESTBO(boType, environment, kSODepositsParent) {}

void RegisterScriptResources(TBOFactory& factory) {
  factory.RegisterBOClass(TInvoiceItemsRESTBO::kBOType, &NewBO<TInvoiceItemsRESTBO>);
  factory.RegisterBOClass(TSalesOrderRESTBO::kBOType, &NewBO<TSalesOrderRESTBO>);
  factory.RegisterBOClass(TSOItemsRESTBO::kBOType, &NewBO<TSOItemsRESTBO>);
  factory.RegisterBOClass(TSODepositsRESTBO::kBOType, &NewBO<TSODepositsRESTBO>);
}
