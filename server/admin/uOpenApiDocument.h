#pragma once
// The OpenAPI 3.1 description of the REST port, served by the admin port as
// GET /openapi.json. Built once at start-up from the catalogue's attribute
// tables and the resource classes the factory makes: each resource's path
// and verbs, the query parameters "cols", "filters", "sorts", "start" and
// "limit" with the filter grammar, each attribute's public name and value
// type, the token header, login and logout, and the error statuses with
// their reason phrases. Script-backed resources have no attribute table and
// are named in the description only.

#include <string>
#include <string_view>
#include <vector>

class TBOFactory;

// The REST port the document's "servers" entry names.
struct TOpenApiServer {
  int Port = 80;
  bool Tls = false;
};

// The document as JSON text. factory must have the catalogue registered.
// Start-up only (it creates two resource objects per resource).
std::string BuildOpenApiDocument(const TBOFactory& factory, std::string_view version,
                                 const TOpenApiServer& server);

// One attribute of a resource as callers see it.
struct TAttributeDescription {
  std::string Name;
  std::string ValueType;  // "text", "integer", "number", "flag (0 or 1)", "date-time"
  bool Returned = false;  // a read returns it when cols names it
  bool Filterable = false;
  bool Written = false;  // create and update write it
};

struct TResourceDescription {
  std::string Path;                               // the resource name in the path ("customer")
  std::string What;                               // "customers"
  std::string Plural;                             // the collection's name in answers ("Customers")
  std::string Singular;                           // a record's name ("Customer")
  std::vector<TAttributeDescription> Attributes;  // table order; names served only
};

// The six resources with attribute tables, from their tables and read
// builders. Start-up only (creates one resource object per resource).
std::vector<TResourceDescription> DescribeResources(const TBOFactory& factory);

// The attribute list of every resource as Markdown (docs/attributes.md).
std::string AttributeListMarkdown(const std::vector<TResourceDescription>& resources);
