#pragma once
// The resource catalogue's one registration list: every resource class the
// server offers, by BO type number, including the script-backed resources.
// The program calls RegisterCatalogue once at start-up, before the listener
// opens; nothing registers itself.

#include <cstdint>
#include <span>
#include <string_view>

#include "server/resources/uBOFactory.h"

// One entry of the list.
struct TCatalogueEntry {
  std::int32_t BOType;
  TBOClass BOClass;
  std::string_view ClassName;  // for log lines and tests
};

// The list, in registration order.
std::span<const TCatalogueEntry> CatalogueEntries();

// Checks every attribute table and builds the name indexes. Raises
// EKwException naming the first inconsistent row. Start-up only.
void CheckCatalogueTables();

// CheckCatalogueTables, then registers every entry with the factory.
// Start-up only (the factory is not thread-safe while it is filled).
void RegisterCatalogue(TBOFactory& factory);
