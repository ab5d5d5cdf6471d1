#pragma once
// TReadBuilder: the read statement of a catalogue resource, built by walking
// the resource's attribute table: the select list of the requested names,
// the joins their aliases bring (each once, in first-use order, after the
// join it refers to), the conditions of the filters, and the statement
// "select <items> from <table> <joins>where <conditions>".
//
// A resource supplies its table, its joins and what is its own (the
// customer's sorts and upper-cased filters, the quantities' computed items,
// the tenders' invoice filter) through the same builder. An object serves
// one statement on one thread; the tables are constants.

#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"
#include "server/catalogue/uAttributeRow.h"
#include "server/catalogue/uCatalogueSql.h"

struct TFilterDescription;
class TFilterList;

namespace vorand::catalogue {

// The join an alias brings.
struct TJoin {
  std::string_view Alias;
  std::string_view Text;   // as added to the statement, with a trailing blank
  std::string_view After;  // the alias whose join must stand first; empty: none
};

// How a filter's value is written.
enum class TFilterValues : std::uint8_t {
  Cleaned,  // as by AppendSingleValuePart (cleaned; to_date for date rows)
  AsSent,   // quoted as it is, "%" added for LK (tenders)
};

// What the builder knows of one resource.
struct TReadTable {
  std::span<const TAttributeRow> Rows;
  const TNameIndex& Index;
  std::string_view From;      // the table and its alias, with a trailing blank
  std::string_view OwnAlias;  // the alias of From: no join
  std::span<const TJoin> Joins;
  TFilterValues Values = TFilterValues::Cleaned;
};

// The name Oracle gives the column of a select-list item: its alias, the
// column's own name for a (qualified) column, or else the expression's text
// without blanks; in upper case. ExpressionLength: the bytes of the item
// before its alias (the whole item without one).
struct TSelectItemName {
  std::string Name;
  std::size_t ExpressionLength = 0;
};
TSelectItemName SelectItemName(std::string_view item);

class TReadBuilder {
 public:
  // Clears outputNames, which receives the name of each select item.
  TReadBuilder(const TReadTable& table, std::vector<std::string>& outputNames);

  // The row of a name, or nullptr when the name is unknown or has no row.
  const TAttributeRow* Find(std::string_view name) const;
  // Adds the join of alias (after the join it refers to); nothing for an
  // empty alias or the own alias.
  void AddJoin(std::string_view alias);
  // Appends item to the select list and name to the output names. An item
  // whose column would be named like an earlier one's (or like the paging
  // wrapper's row number) is selected under the alias "c<position>" (the
  // next free "c<n>" when that is taken), in place of its own alias.
  void Select(std::string_view item, std::string_view name);
  // Selects each name whose row has a column and a read item (ReadAs, or
  // <own alias>.<column> for a Readable row), with the join of its alias.
  void SelectRows(const std::vector<std::string>& names);
  // The text of the conditions, after "and " when there is one already.
  std::string& NextCondition();
  // The condition of one filter: for a single-value operator on a row with
  // a column and a filter alias (or a bare-filter row),
  // "( <alias>.<column><op><value> ) " with the alias's join.
  void AddFilter(const TFilterDescription& filter);
  void AddFilters(const TFilterList& filters);
  // "select <items> from <From><joins>" and "where <conditions>" when any.
  std::string Statement() const;

 private:
  const TReadTable& FTable;
  std::vector<std::string>& FOutputNames;
  std::string FSelect;
  std::vector<std::string> FColumnNames;  // of the select items, upper case
  std::string FWhere;
  TJoinList FJoins;
};

// An error type no builder raises: with it, LoggedSQL passes nothing on.
struct TNothingPassed : std::exception {};

// Runs build between the level-5 enter and exit lines of area and gives its
// statement. An error of type Passed passes on (logged unless it is an
// EInvalidRequest, the client's own); any other error is logged at level 0
// and gives the empty statement, which the database refuses.
template <class Passed = TNothingPassed, class Build>
std::string LoggedSQL(TKwLogger& logger, std::string_view area, Build build) {
  logger.logenter(5, area);
  std::string sql;
  try {
    sql = build();
  } catch (const Passed& e) {
    // An invalid request is the client's own; when Passed is one, so is
    // every error caught here.
    if constexpr (!std::is_base_of_v<EInvalidRequest, Passed>) {
      if (dynamic_cast<const EInvalidRequest*>(&e) == nullptr) logger.exc(e, area);
    }
    logger.logexit(5, area);
    throw;
  } catch (const std::exception& e) {
    logger.exc(e, area);
    sql.clear();
  }
  logger.logexit(5, area);
  return sql;
}

// Start-up check of a table: every row's number is its index and it has a
// name, and rowOk holds; the index holds nameCount names. Raises
// EKwException "<table> attribute table, row <i> is malformed" or
// "<table> name list has the wrong size".
void CheckAttributeTable(std::string_view table, std::span<const TAttributeRow> rows,
                         const TNameIndex& index, std::size_t nameCount,
                         bool (*rowOk)(const TAttributeRow& row));

}  // namespace vorand::catalogue
