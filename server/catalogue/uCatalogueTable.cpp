#include "server/catalogue/uCatalogueTable.h"

#include <string>

#include "common/uKwExcept.h"

namespace vorand::catalogue {

namespace {

bool AnyRow(const TAttributeRow&) { return true; }

}  // namespace

TCatalogueTable::TCatalogueTable(const TTableShape& shape)
    : FShape(shape), FIndex(shape.Rows, shape.ExtraNames), FRead{shape.Rows,  FIndex,
                                                                 shape.From,  shape.OwnAlias,
                                                                 shape.Joins, shape.Values} {}

void TCatalogueTable::Check() const {
  CheckAttributeTable(FShape.Name, FShape.Rows, FIndex,
                      FShape.Rows.size() + FShape.ExtraNames.size(),
                      FShape.RowOk != nullptr ? FShape.RowOk : &AnyRow);
  if (FShape.TableOk != nullptr && !FShape.TableOk(FShape.Rows))
    throw EKwException(std::string(FShape.Name) + " attribute table has the wrong shape");
}

}  // namespace vorand::catalogue
