#include "server/catalogue/uCatalogueRESTBO.h"

#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"

std::string TCatalogueRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  if (const std::string_view area = FTable.Shape().TracedReadArea; !area.empty()) {
    return vorand::catalogue::LoggedSQL<EInvalidRequest>(Logger(), area,
                                                         [&] { return BuildReadSQL(outputNames); });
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
  if (FTable.Shape().Read != nullptr) return FTable.Shape().Read(FTable, *this, outputNames);
  vorand::catalogue::TReadBuilder builder(FTable.ReadTable(), outputNames);
  builder.SelectRows(FAttributes);
  builder.AddFilters(FFilters);
  return builder.Statement();
}
