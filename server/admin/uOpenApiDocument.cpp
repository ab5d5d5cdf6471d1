#include "server/admin/uOpenApiDocument.h"

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <vector>

#include "server/catalogue/uCatalogueTable.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/resources/uBOFactory.h"
#include "server/resources/uFilterOperators.h"
#include "server/resources/uVorandOracleBO.h"

namespace {

// ---- A small JSON writer: values are JSON texts already ---------------------

std::string Str(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + '"';
}

class TObj {
 public:
  TObj& Add(std::string_view key, const std::string& json) {
    FText += FText.empty() ? "{" : ",";
    FText += Str(key) + ":" + json;
    return *this;
  }
  TObj& Text(std::string_view key, std::string_view text) { return Add(key, Str(text)); }
  std::string Json() const { return FText.empty() ? "{}" : FText + "}"; }

 private:
  std::string FText;
};

std::string Arr(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

// ---- The resources with attribute tables -------------------------------------

struct TDescribedResource {
  std::int32_t BOType;
  std::string Path;  // the resource name in the path
  std::span<const TAttributeRow> Attributes;
  const vorand::catalogue::TCatalogueTable* Table;
  std::string_view What;    // what a read returns, for the summary
  std::string_view Root;    // the XML root (plural) name
  std::string_view Record;  // the record (singular) name
};

// The catalogue's rows with a summary, in their order.
std::vector<TDescribedResource> DescribedResources() {
  std::vector<TDescribedResource> out;
  for (const TResourceRow& row : ResourceRows()) {
    if (row.Summary.empty() || row.Table == nullptr) continue;
    std::string path;
    for (const char c : row.Name)
      path += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    out.push_back({row.BOType, std::move(path), row.Table->Attributes(), row.Table, row.Summary,
                   row.XmlRoot, row.XmlRecord});
  }
  return out;
}

// The names a read of the resource can return: those its read builder puts
// into the select list (asked once, with every name of the table).
std::set<std::string, std::less<>> ReturnedNames(const TDescribedResource& resource,
                                                 const TBOFactory& factory) {
  std::string cols;
  for (const TAttributeRow& row : resource.Attributes) {
    if (row.Name.empty()) continue;
    if (!cols.empty()) cols += ",";
    cols += "\"";
    for (const char c : row.Name) cols += c == '"' ? std::string("\"\"") : std::string(1, c);
    cols += "\"";
  }
  std::set<std::string, std::less<>> names;
  const auto bo = factory.BOforType(resource.BOType);
  auto* oracle = dynamic_cast<TOracleRESTBO*>(bo.get());
  if (oracle == nullptr) return names;
  oracle->SetAttributeList(cols);
  std::vector<std::string> output;
  oracle->ConstructReadSQL(output);
  names.insert(output.begin(), output.end());
  return names;
}

constexpr std::string_view kTokenHeader = "vor-auth-token";

// What a read writes for a date (empty for none), and what a write takes.
constexpr std::string_view kReadDatePattern = R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})?$)";
constexpr std::string_view kWriteDatePattern =
    R"(^(\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}:\d{2})?|\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d{1,2}:\d{1,2})?)$)";

std::string_view ValueTypeName(const TAttributeRow& row) {
  if (row.IsDate || row.Filter == TAttributeFilter::Date ||
      row.ValueType == TAttributeValueType::Date)
    return "date-time";
  switch (row.ValueType) {
    case TAttributeValueType::Integer:
      return "integer";
    case TAttributeValueType::Flag01:
      return "flag (0 or 1)";
    case TAttributeValueType::Float:
      return "number";
    default:
      return "text";
  }
}

bool Filterable(const TDescribedResource& resource, const TAttributeRow& row) {
  // Customer filters may use only the rows below kCustomerFilterRows.
  if (!resource.Table->FiltersRow(row.Row)) return false;
  return row.Filter != TAttributeFilter::None || !row.FilterAlias.empty() || row.BareFilter;
}

// Every value of a read answer is a JSON text; the value type says what
// the text holds.
std::string AttributeSchema(const TDescribedResource& resource, const TAttributeRow& row,
                            bool forWrite) {
  const std::string_view type = ValueTypeName(row);
  TObj schema;
  if (forWrite && type == "integer")
    schema.Add("type", Arr({Str("integer"), Str("string")}));
  else if (forWrite && type == "number")
    schema.Add("type", Arr({Str("number"), Str("string")}));
  else
    schema.Text("type", "string");
  // Dates are local times without a zone, so not an RFC 3339 "date-time":
  // a client generated with that format would send a zone, which is refused.
  if (type == "date-time") {
    schema.Text("pattern", forWrite ? kWriteDatePattern : kReadDatePattern);
  }
  std::string description = "Value type: " + std::string(type) + ".";
  if (type == "date-time") {
    description += forWrite ? " Local time: yyyy-mm-ddThh:nn:ss, yyyy-mm-dd, mm/dd/yyyy or "
                              "mm/dd/yyyy hh:nn:ss, without a zone."
                            : " Local time, yyyy-mm-ddThh:nn:ss without a zone; empty when none.";
  }
  if (Filterable(resource, row)) description += " Filterable.";
  schema.Text("description", description);
  return schema.Json();
}

// The attributes of one record: for reads those the server returns, for
// writes those it writes.
std::string RecordSchema(const TDescribedResource& resource, bool forWrite,
                         const std::set<std::string, std::less<>>& returned) {
  TObj properties;
  for (const TAttributeRow& row : resource.Attributes) {
    if (row.Column.empty()) continue;  // known but not served
    if (forWrite && row.WrittenTo == TAttributeTarget::None) continue;
    if (!forWrite && !returned.contains(row.Name)) continue;
    properties.Add(row.Name, AttributeSchema(resource, row, forWrite));
  }
  return TObj()
      .Text("type", "object")
      .Add("properties", properties.Json())
      .Add("additionalProperties", "false")
      .Json();
}

std::string FilterGrammar() {
  std::string ops;
  for (const TFilterOpInfo& op : kFilterOps) {
    if (op.Text.empty()) continue;
    if (!ops.empty()) ops += ", ";
    ops += std::string(op.Text);
    if (op.SQL.empty())
      ops += " (ignored)";
    else if (op.ValueKind == TFilterValueKind::List)
      ops += " (list)";
  }
  return "Filters separated by \";\"; each filter is \"attribute,operator[,value...]\", items "
         "separated by \",\" and optionally enclosed in double quotes (a doubled double quote "
         "inside stands for one). Operators (any letter case): " +
         ops +
         ". EQ, NE, LT, GT, LE, GE and LK take one value (LK matches the value as a prefix); NL "
         "and NN take none; IN and OS take a list of values. Conditions are joined with AND. A "
         "filter text holding \"(\" is not supported and filters nothing. A malformed filter "
         "answers 400 \"Invalid Request: Invalid filter specification.\".";
}

std::string Parameter(std::string_view name, std::string_view in, std::string_view description,
                      std::string_view type, bool required) {
  return TObj()
      .Text("name", name)
      .Text("in", in)
      .Add("required", required ? "true" : "false")
      .Text("description", description)
      .Add("schema", TObj().Text("type", type).Json())
      .Json();
}

std::string Ref(std::string_view target) { return TObj().Text("$ref", target).Json(); }

std::string ErrorResponse(std::string_view reasons) {
  return TObj()
      .Text("description", "The reason phrase of the status line says why: " +
                               std::string(reasons) + ". The body is empty or that text.")
      .Json();
}

std::string Components(const TBOFactory& factory) {
  TObj parameters;
  parameters.Add("cols", Parameter("cols", "query",
                                   "Attribute names to return, separated by \",\"; an item may "
                                   "be enclosed in double quotes to hold a comma. Names the "
                                   "resource does not return are left out. A read that names no "
                                   "attribute the resource returns (cols missing, empty or only "
                                   "unknown names) answers 400 \"Invalid Request: No readable "
                                   "attribute requested\" without reading anything.",
                                   "string", true));
  parameters.Add("filters", Parameter("filters", "query", FilterGrammar(), "string", false));
  parameters.Add("sorts", Parameter("sorts", "query",
                                    "Sort keys separated by \";\"; each is \"attribute[,DESC]\" "
                                    "(anything else sorts ascending).",
                                    "string", false));
  parameters.Add("start", Parameter("start", "query",
                                    "One-based number of the first row to return: 1 (or 0, or "
                                    "none) starts at the first row, 11 skips ten rows (a 32-bit "
                                    "integer; out of range answers 400).",
                                    "integer", false));
  parameters.Add("limit", Parameter("limit", "query",
                                    "Rows to return at most (a 32-bit integer; negative: no "
                                    "limit; out of range answers 400).",
                                    "integer", false));

  TObj responses;
  responses.Add("BadRequest", ErrorResponse("\"Invalid request\", \"Invalid Request: Invalid "
                                            "filter specification.\", \"Invalid Request: No "
                                            "readable attribute requested\" and other \"Invalid "
                                            "Request: ...\" texts"));
  responses.Add("Unauthorized",
                ErrorResponse("\"Not authenticated\" (no token), \"Invalid auth token\""));
  responses.Add("NotFound", ErrorResponse("\"Resource not found\", \"Record(s) not found\""));
  responses.Add("MethodNotAllowed", ErrorResponse("\"Method not allowed\""));
  responses.Add("ServerError", ErrorResponse("the failure's message"));
  responses.Add("Busy", ErrorResponse("\"The server is busy; try again shortly\" (with "
                                      "Retry-After)"));

  TObj schemas;
  for (const TDescribedResource& r : DescribedResources()) {
    const auto returned = ReturnedNames(r, factory);
    schemas.Add(std::string(r.Path), RecordSchema(r, false, returned));
    const auto bo = factory.BOforType(r.BOType);
    if (bo->MethodSupported("POST") || bo->MethodSupported("PUT"))
      schemas.Add(std::string(r.Path) + "Write", RecordSchema(r, true, returned));
  }

  TObj security;
  security.Add("token", TObj()
                            .Text("type", "apiKey")
                            .Text("in", "header")
                            .Text("name", kTokenHeader)
                            .Text("description", "The token a login answered with")
                            .Json());
  return TObj()
      .Add("parameters", parameters.Json())
      .Add("responses", responses.Json())
      .Add("schemas", schemas.Json())
      .Add("securitySchemes", security.Json())
      .Json();
}

std::string CommonErrors(TObj& responses, bool withToken) {
  responses.Add("400", Ref("#/components/responses/BadRequest"));
  if (withToken) responses.Add("401", Ref("#/components/responses/Unauthorized"));
  responses.Add("404", Ref("#/components/responses/NotFound"));
  responses.Add("405", Ref("#/components/responses/MethodNotAllowed"));
  responses.Add("500", Ref("#/components/responses/ServerError"));
  responses.Add("503", Ref("#/components/responses/Busy"));
  return responses.Json();
}

// One schema per media type: the JSON rows typed, XML and CSV as text. The
// Accept header chooses the answer's format (text/xml and text/json are
// taken as well); a payload is read in that same format.
std::string DataContent(const std::string& jsonSchema, std::string_view xmlRoot) {
  return TObj()
      .Add("application/json", TObj().Add("schema", jsonSchema).Json())
      .Add("application/xml",
           TObj()
               .Add("schema",
                    TObj()
                        .Text("type", "string")
                        .Text("description", "An XML document, root <" + std::string(xmlRoot) + ">")
                        .Json())
               .Json())
      .Add("text/csv",
           TObj()
               .Add("schema", TObj()
                                  .Text("type", "string")
                                  .Text("description",
                                        "CSV: a header line of attribute names, then a line "
                                        "per record")
                                  .Json())
               .Json())
      .Json();
}

std::string Security() { return Arr({TObj().Add("token", "[]").Json()}); }

std::string ResourceOperation(const TDescribedResource& r, std::string_view verb) {
  const std::string path(r.Path);
  const std::string schema = Ref("#/components/schemas/" + path);
  TObj op;
  op.Text("operationId", std::string(verb == "GET"    ? "read"
                                     : verb == "POST" ? "create"
                                                      : "update") +
                             "_" + path);
  op.Add("security", Security());
  std::vector<std::string> params;
  TObj responses;
  if (verb == "GET") {
    op.Text("summary", "Reads " + std::string(r.What));
    for (const char* p : {"cols", "filters", "sorts", "start", "limit"})
      params.push_back(Ref(std::string("#/components/parameters/") + p));
    responses.Add(
        "200",
        TObj()
            .Text("description",
                  "The rows, as the Accept header asks: a JSON array of objects (every value a "
                  "text), an XML <" +
                      std::string(r.Root) + "> document of <" + std::string(r.Record) +
                      "> records, or CSV with a header line")
            .Add("content", DataContent(TObj().Text("type", "array").Add("items", schema).Json(),
                                        std::string(r.Root)))
            .Json());
  } else {
    const bool create = verb == "POST";
    op.Text("summary", (create ? "Creates " : "Updates ") + std::string(r.What) +
                           " (one or more records in the Accept header's format)");
    if (!create) params.push_back(Ref("#/components/parameters/filters"));
    const std::string write = Ref("#/components/schemas/" + path + "Write");
    op.Add("requestBody",
           TObj()
               .Add("required", "true")
               .Add("content",
                    DataContent(
                        TObj()
                            .Text("type", "object")
                            .Add("properties",
                                 TObj()
                                     .Add(std::string(r.Root),
                                          TObj().Text("type", "array").Add("items", write).Json())
                                     .Json())
                            .Json(),
                        std::string(r.Root)))
               .Json());
    responses.Add(
        create ? "201" : "200",
        TObj()
            .Text("description", "The records written, framed as the request's format")
            .Add("content", DataContent(TObj().Text("type", "object").Json(), std::string(r.Root)))
            .Json());
  }
  op.Add("parameters", Arr(params));
  op.Add("responses", CommonErrors(responses, true));
  return op.Json();
}

std::string AuthPath() {
  TObj loginResponses;
  loginResponses.Add(
      "200", TObj()
                 .Text("description", "Logged in; the token is in the header vor-auth-token")
                 .Add("headers", TObj()
                                     .Add(kTokenHeader,
                                          TObj()
                                              .Text("description", "The auth token")
                                              .Add("schema", TObj().Text("type", "string").Json())
                                              .Json())
                                     .Json())
                 .Json());
  loginResponses.Add("400", ErrorResponse("\"Invalid request\" (a header missing, or a token "
                                          "sent with the login)"));
  loginResponses.Add("401", ErrorResponse("\"Authentication failed\""));
  loginResponses.Add("500", Ref("#/components/responses/ServerError"));
  loginResponses.Add("503", Ref("#/components/responses/Busy"));
  const std::string login =
      TObj()
          .Text("operationId", "login")
          .Text("summary", "Logs in with a database user's name and password")
          .Add("parameters",
               Arr({Parameter("vor-auth-username", "header", "The user name", "string", true),
                    Parameter("vor-auth-password", "header", "The password", "string", true)}))
          .Add("responses", loginResponses.Json())
          .Json();
  TObj logoutResponses;
  logoutResponses.Add("200", TObj().Text("description", "Logged out; the token is void").Json());
  logoutResponses.Add("401", Ref("#/components/responses/Unauthorized"));
  const std::string logout = TObj()
                                 .Text("operationId", "logout")
                                 .Text("summary", "Ends the session of the token")
                                 .Add("security", Security())
                                 .Add("responses", logoutResponses.Json())
                                 .Json();
  return TObj().Add("post", login).Add("delete", logout).Json();
}

}  // namespace

std::string BuildOpenApiDocument(const TBOFactory& factory, std::string_view version,
                                 const TOpenApiServer& server) {
  TObj paths;
  paths.Add("/v1/rest/auth", AuthPath());
  for (const TDescribedResource& r : DescribedResources()) {
    const auto bo = factory.BOforType(r.BOType);
    TObj item;
    for (const char* verb : {"GET", "POST", "PUT"}) {
      if (!bo->MethodSupported(verb)) continue;
      std::string key(verb);
      for (char& c : key) c = static_cast<char>(c - 'A' + 'a');
      item.Add(key, ResourceOperation(r, verb));
    }
    paths.Add("/v1/rest/" + std::string(r.Path), item.Json());
  }
  const std::string info =
      TObj()
          .Text("title", "VorandLite REST API")
          .Text("version", version)
          .Text("description",
                "Read (and, for customers, create and update) the point-of-sale database's "
                "resources. Log in with POST /v1/rest/auth, send the token in the header "
                "\"vor-auth-token\", log out with DELETE /v1/rest/auth. The Accept header chooses "
                "the answer's format: application/json, application/xml or text/csv (text/json "
                "and text/xml too); a POST or PUT body is read in that format. The first two path "
                "segments are not examined. The resources invoiceitem, so, soitem and "
                "sodeposit are script-backed and not described here: this server configures no "
                "script processor, so their reads answer 500.")
          .Json();
  // The REST port (the admin port only describes it); the host is the
  // caller's to fill in.
  const std::string servers =
      Arr({TObj()
               .Text("url", std::string(server.Tls ? "https" : "http") +
                                "://{host}:" + std::to_string(server.Port))
               .Text("description", "The REST port")
               .Add("variables",
                    TObj()
                        .Add("host", TObj()
                                         .Text("default", "localhost")
                                         .Text("description", "The server's host name or address")
                                         .Json())
                        .Json())
               .Json()});
  return TObj()
      .Text("openapi", "3.1.0")
      .Add("info", info)
      .Add("servers", servers)
      .Add("paths", paths.Json())
      .Add("components", Components(factory))
      .Json();
}

std::vector<TResourceDescription> DescribeResources(const TBOFactory& factory) {
  std::vector<TResourceDescription> out;
  for (const TDescribedResource& r : DescribedResources()) {
    const auto bo = factory.BOforType(r.BOType);
    TResourceDescription d;
    d.Path = r.Path;
    d.What = r.What;
    d.Plural = r.Root;
    d.Singular = r.Record;
    const auto returned = ReturnedNames(r, factory);
    const bool writes = bo->MethodSupported("POST") || bo->MethodSupported("PUT");
    for (const TAttributeRow& row : r.Attributes) {
      if (row.Column.empty()) continue;  // known but not served
      TAttributeDescription a;
      a.Name = row.Name;
      a.ValueType = ValueTypeName(row);
      a.Returned = returned.contains(row.Name);
      a.Filterable = Filterable(r, row);
      a.Written = writes && row.WrittenTo != TAttributeTarget::None;
      if (!a.Returned && !a.Filterable && !a.Written) continue;
      d.Attributes.push_back(std::move(a));
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::string AttributeListMarkdown(const std::vector<TResourceDescription>& resources) {
  std::string text =
      "# Attributes of the resources\n\n"
      "Generated from the attribute tables of `server/catalogue/` by the admin tests\n"
      "(`AttributeList.DocumentIsCurrent` fails when this file is out of date; run\n"
      "`VORAND_WRITE_ATTRIBUTE_LIST=1 build/tests/test_admin --gtest_filter='AttributeList.*'`\n"
      "to write it again). Do not edit by hand.\n\n"
      "Names go into `cols`, `filters` and `sorts` exactly as written here (letter case\n"
      "and blanks included; in a URL a blank is `%20`). Every value of an answer is a text;\n"
      "the type says what the text holds. *read*: a GET returns it when `cols` names it;\n"
      "*filter*: `filters` can compare it; *write*: POST and PUT write it.\n";
  for (const TResourceDescription& r : resources) {
    std::size_t returned = 0;
    for (const auto& a : r.Attributes) returned += a.Returned ? 1 : 0;
    text += "\n## " + r.Path + "\n\n";
    text += "`/v1/rest/" + r.Path + "`: " + r.What + "; answers are framed as `" + r.Plural +
            "` of `" + r.Singular + "` records. " + std::to_string(returned) +
            " attributes can be read.\n\n";
    text += "| attribute | type | read | filter | write |\n| --- | --- | --- | --- | --- |\n";
    for (const auto& a : r.Attributes) {
      text += "| " + a.Name + " | " + a.ValueType + " | " + (a.Returned ? "yes" : "") + " | " +
              (a.Filterable ? "yes" : "") + " | " + (a.Written ? "yes" : "") + " |\n";
    }
  }
  return text;
}
