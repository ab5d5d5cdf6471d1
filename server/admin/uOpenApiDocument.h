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
