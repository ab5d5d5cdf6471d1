#pragma once
// TCatalogueTable: everything the catalogue knows of one read resource's
// table, built once: the attribute rows, the names known without a row, the
// case-insensitive name index over both, the read builder's table (the
// statement's own table, its alias and joins) and the start-up check of the
// rows. Each resource unit defines one constant TCatalogueTable from its
// constant rows; nothing else of a resource's scaffolding is written per
// resource.
//
// A table is built during the program's static initialisation from constant
// data and only read afterwards, so any number of request threads may use it
// at once.

#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/catalogue/uAttributeRow.h"
#include "server/catalogue/uCatalogueSql.h"
#include "server/catalogue/uReadBuilder.h"

class TAbstractRESTBO;

namespace vorand::catalogue {

class TCatalogueTable;

// A resource's own read: the statement of request's names, filters and
// sorts over table, the select items' names into outputNames.
using TReadRule = std::string (*)(const TCatalogueTable& table, const TAbstractRESTBO& request,
                                  std::vector<std::string>& outputNames);

// The names a resource answers with.
struct TResourceNames {
  std::string_view Key;       // KeyAttributeName
  std::string_view Plural;    // PluralName
  std::string_view Singular;  // SingularName
};

// Joins and ExtraNames of a table without any.
inline constexpr std::span<const TJoin> kNoJoins{};
inline constexpr std::span<const std::string_view> kNoExtraNames{};

// FilterRows of a table whose every row takes filters.
inline constexpr std::size_t kAllRows = std::numeric_limits<std::size_t>::max();

// The constant description of a resource's table.
struct TTableShape {
  std::string_view Name = {};  // in the check's messages ("Customer attribute table, ...")
  TResourceNames Names = {};
  std::span<const TAttributeRow> Rows = {};
  std::span<const std::string_view> ExtraNames = {};  // known names without a row
  std::string_view From = {};      // the table and its alias, with a trailing blank
  std::string_view OwnAlias = {};  // the alias of From: no join
  std::span<const TJoin> Joins = {};
  bool (*RowOk)(const TAttributeRow& row) = nullptr;  // each row's own rule
  // nullptr: the requested names that have a read item, and every filter the
  // builder can write; sorts are ignored.
  TReadRule Read = nullptr;
  TFilterValues Values = TFilterValues::Cleaned;
  // Rows at or above this index take no filter (the customer's own rows).
  std::size_t FilterRows = kAllRows;
  // The rule of the whole table, after every row passed; false raises
  // "<Name> attribute table has the wrong shape". nullptr: none.
  bool (*TableOk)(std::span<const TAttributeRow> rows) = nullptr;
  // Not empty: the read's build stands between the level-5 enter and exit
  // lines of this area, "<class>.ConstructReadSQL" (the customer).
  std::string_view TracedReadArea = {};
};

class TCatalogueTable {
 public:
  explicit TCatalogueTable(const TTableShape& shape);
  TCatalogueTable(const TCatalogueTable&) = delete;
  TCatalogueTable& operator=(const TCatalogueTable&) = delete;

  // Row i at index i.
  std::span<const TAttributeRow> Attributes() const { return FShape.Rows; }
  std::span<const std::string_view> ExtraNames() const { return FShape.ExtraNames; }
  const TNameIndex& NameIndex() const { return FIndex; }
  const TReadTable& ReadTable() const { return FRead; }
  const TTableShape& Shape() const { return FShape; }
  // Whether filters may name row (a row index of the table).
  bool FiltersRow(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < FShape.FilterRows;
  }
  // Every row's number is its index, it has a name and RowOk holds; the name
  // list holds every row's and extra name; TableOk holds. Raises EKwException.
  void Check() const;

 private:
  const TTableShape FShape;
  const TNameIndex FIndex;
  const TReadTable FRead;
};

}  // namespace vorand::catalogue

using vorand::catalogue::TResourceNames;
