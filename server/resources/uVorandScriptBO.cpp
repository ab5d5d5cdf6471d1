#include "server/resources/uVorandScriptBO.h"

#include "server/resources/uBOFactory.h"

namespace {

// A name or value between double quotes in a script line.
std::string Quoted(std::string_view text) {
  // Yields only the inner text, a"b becoming a\"b; the caller writes the surrounding quotes.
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

std::string TScriptRESTBO::KeyAttributeName() const {
  return FShape.Key.empty() ? TAbstractRESTBO::KeyAttributeName() : std::string(FShape.Key);
}

void TScriptRESTBO::AppendCreateBOScript(std::string& script) {
  if (FShape.ParentBOType == 0) {
    TAbstractRESTBO::AppendCreateBOScript(script);
    return;
  }
  Line(script, "SET ParentBOHandle = CreateBO( " + std::to_string(FShape.ParentBOType) + " )");
  for (std::string_view name : FShape.ParentFilterNames) {
    Line(script, "SET rstat = Include( ParentBOHandle, \"" + std::string(name) + "\" )");
  }
  Line(script, "SET rstat = Include( ParentBOHandle, \"" + std::string(FShape.Reference) + "\" )");
  for (std::string_view name : FShape.ParentFilterNames) {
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
                   std::string(FShape.Reference) + "\" )");
}

void TScriptRESTBO::AppendCloseBOScript(std::string& script) {
  if (FShape.ParentBOType == 0) {
    TAbstractRESTBO::AppendCloseBOScript(script);
    return;
  }
  Line(script, "ENDIF");
  Line(script, "ENDIF");
  Line(script, "SET rstat = Close( BOHandle )");
  Line(script, "SET rstat = ClearIncluded( BOHandle )");
  TAbstractRESTBO::AppendCloseBOScript(script);
}

void RegisterScriptResources(TBOFactory& factory) {
  factory.RegisterBOClass(TInvoiceItemsRESTBO::kBOType, &NewBO<TInvoiceItemsRESTBO>);
  factory.RegisterBOClass(TSalesOrderRESTBO::kBOType, &NewBO<TSalesOrderRESTBO>);
  factory.RegisterBOClass(TSOItemsRESTBO::kBOType, &NewBO<TSOItemsRESTBO>);
  factory.RegisterBOClass(TSODepositsRESTBO::kBOType, &NewBO<TSODepositsRESTBO>);
}
