#include "server/catalogue/uCatalogueRESTBO.h"

#include "common/uKwLogging.h"

std::string TCatalogueRESTBO::ConstructReadSQL(std::vector<std::string>& outputNames) {
  try {
    return BuildReadSQL(outputNames);
  } catch (const std::exception& e) {
    // Not passed on: the empty statement is refused by the database.
    Logger().exc(e, ClassName() + ".ConstructReadSQL");
    return {};
  }
}
