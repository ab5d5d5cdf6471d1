#include "server/catalogue/uCatalogueRESTBO.h"

#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"

std::string TCatalogueRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  if (FTable.Shape().TracedRead) {
    return vorand::catalogue::LoggedSQL<EInvalidRequest>(
        Logger(), ClassName() + ".ConstructReadSQL", [&] { return BuildReadSQL(outputNames); });
  }
  try {
    return BuildReadSQL(outputNames);
  } catch (const EInvalidRequest&) {
    throw;  // the client's own (a date filter value that is not a date): 400
  } catch (const std::exception& e) {
    // Not passed on: the empty statement is refused by the database.
    Logger().exc(e, ClassName() + ".ConstructReadSQL");
    return {};
  }
}

std::string TCatalogueRESTBO::BuildReadSQL(std::vector<std::string>& outputNames) const {
  vorand::catalogue::TReadBuilder builder(FTable.ReadTable(), outputNames);
  builder.SelectRows(FAttributes);
  builder.AddFilters(FFilters);
  return builder.Statement();
}
