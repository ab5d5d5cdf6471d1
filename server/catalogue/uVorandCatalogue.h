#pragma once
// The resource catalogue: one row per resource the server knows by name, the
// one place a resource's identity is written. The pipeline's name lookup, the
// factory's registration, the business-object name a served row agrees with
// and the OpenAPI document all read these rows. The program calls
// RegisterCatalogue once at start-up, before the listener opens; nothing
// registers itself.
//
// Adding a resource is one row here and one unit with its class (and, for a
// database resource, its TCatalogueTable).

#include <cstdint>
#include <span>
#include <string_view>

#include "server/resources/uBOFactory.h"

namespace vorand::catalogue {
class TCatalogueTable;
}

// Which of the lookup's two name lists holds a name: a name is searched in
// the first list, then in the second.
enum class TNameList : std::uint8_t { First, Second };

struct TResourceRow {
  std::string_view Name;  // the resource name in the path, upper case
  TNameList List;
  std::int32_t BOType;
  std::string_view BOName;     // BOTypeName(BOType); "Undefined" past the business-object list
  TBOClass BOClass;            // nullptr: a known name that is not served
  std::string_view ClassName;  // for log lines and tests
  const vorand::catalogue::TCatalogueTable* Table;  // nullptr: no attribute table
  std::string_view XmlRoot;                         // PluralName of the class
  std::string_view XmlRecord;                       // SingularName of the class
  std::string_view Summary;  // what a read returns, for the OpenAPI document; empty: not there
};

// The rows, each name list in its order; the resources of the OpenAPI
// document in the document's order.
std::span<const TResourceRow> ResourceRows();

// Checks every attribute table of rows. Raises EKwException naming the first
// inconsistent row. Start-up only.
void CheckCatalogueTables(std::span<const TResourceRow> rows = ResourceRows());

// CheckCatalogueTables, then registers every served row with the factory.
// Start-up only (the factory is not thread-safe while it is filled).
void RegisterCatalogue(TBOFactory& factory, std::span<const TResourceRow> rows = ResourceRows());
