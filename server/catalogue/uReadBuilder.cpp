#include "server/catalogue/uReadBuilder.h"

#include <algorithm>

#include "common/uKwExcept.h"
#include "db/uDbSqlScan.h"
#include "server/resources/uAbstractRESTBO.h"
#include "server/resources/uVorandOracleBO.h"

namespace vorand::catalogue {

namespace {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

TSelectItemName SelectItemName(std::string_view item) {
  std::vector<TSqlToken> tokens;
  for (const TSqlToken& token : TokenizeSql(item)) {
    if (token.Kind != TSqlTokenKind::Space) tokens.push_back(token);
  }
  TSelectItemName result;
  result.ExpressionLength = item.size();
  if (tokens.empty()) return result;
  const std::size_t n = tokens.size();
  const TSqlToken& last = tokens[n - 1];
  if (last.Kind == TSqlTokenKind::Word) {
    if (n == 1 || tokens[n - 2].Text == ".") {
      result.Name = UpperAscii(last.Text);  // a column: its own name
      return result;
    }
    const TSqlToken& before = tokens[n - 2];
    const bool as = SqlEqualsNoCase(before.Text, "as");
    if (as || before.Text == ")" || before.Kind == TSqlTokenKind::Word) {
      // An expression under an alias: the alias.
      const TSqlToken& end = as && n >= 3 ? tokens[n - 3] : before;
      result.Name = UpperAscii(last.Text);
      result.ExpressionLength =
          static_cast<std::size_t>(end.Text.data() - item.data()) + end.Text.size();
      return result;
    }
  }
  // Any other expression is named by its text without blanks.
  for (const TSqlToken& token : tokens) result.Name += UpperAscii(token.Text);
  return result;
}

TReadBuilder::TReadBuilder(const TReadTable& table, std::vector<std::string>& outputNames)
    : FTable(table), FOutputNames(outputNames) {
  FOutputNames.clear();
}

const TAttributeRow* TReadBuilder::Find(std::string_view name) const {
  const int r = FTable.Index.Find(name);
  return r < 0 ? nullptr : &FTable.Rows[static_cast<std::size_t>(r)];
}

void TReadBuilder::AddJoin(std::string_view alias) {
  if (alias.empty() || alias == FTable.OwnAlias) return;
  for (const TJoin& join : FTable.Joins) {
    if (join.Alias != alias) continue;
    if (!join.After.empty()) AddJoin(join.After);
    FJoins.Add(join.Text);
    return;
  }
}

void TReadBuilder::Select(std::string_view item, std::string_view name) {
  if (!FSelect.empty()) FSelect += ", ";
  // A column named like one before it (or like the paging wrapper's row
  // number) goes by an alias of its own: Oracle refuses an inline view with
  // two columns of one name (ORA-00918), and the paging wrapper makes the
  // statement one. The alias is "c" and the item's position (from 1), or
  // the first free name after it.
  const TSelectItemName own = SelectItemName(item);
  auto taken = [&](const std::string& column) {
    return column == UpperAscii(TOracleRESTBO::kPagingRowNumber) ||
           std::find(FColumnNames.begin(), FColumnNames.end(), column) != FColumnNames.end();
  };
  if (taken(own.Name)) {
    std::size_t number = FColumnNames.size() + 1;
    std::string alias = "c" + std::to_string(number);
    while (taken(UpperAscii(alias))) alias = "c" + std::to_string(++number);
    FSelect.append(item.substr(0, own.ExpressionLength)).append(" ").append(alias);
    FColumnNames.push_back(UpperAscii(alias));
  } else {
    FSelect += item;
    FColumnNames.push_back(own.Name);
  }
  FOutputNames.emplace_back(name);  // as the client spelled it
}

void TReadBuilder::SelectRows(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const TAttributeRow* row = Find(name);
    if (row == nullptr || row->Column.empty()) continue;
    if (!row->ReadAs.empty()) {
      AddJoin(row->ReadAlias);
      Select(row->ReadAs, name);
    } else if (row->Readable) {
      Select(std::string(FTable.OwnAlias) + "." + std::string(row->Column), name);
    }
  }
}

std::string& TReadBuilder::NextCondition() {
  if (!FWhere.empty()) FWhere += "and ";
  return FWhere;
}

void TReadBuilder::AddFilter(const TFilterDescription& filter) {
  if (!IsSingleValueReadOp(filter.Op)) return;
  const TAttributeRow* row = Find(filter.AttributeName);
  // A row without a filter alias cannot be compared: no table would name its
  // column.
  if (row == nullptr || row->Column.empty() || (row->FilterAlias.empty() && !row->BareFilter))
    return;
  std::string& where = NextCondition();
  if (row->BareFilter) {
    where += " ( ";
  } else {
    AddJoin(row->FilterAlias);
    where.append("( ").append(row->FilterAlias).append(".");
  }
  where += row->Column;
  where += OperatorText(filter.Op);
  if (FTable.Values == TFilterValues::AsSent) {
    if (!IsNullTest(filter.Op))
      AppendSQLQuoted(where, filter.Op == TFilterOp::LK ? filter.Value + "%" : filter.Value);
  } else {
    AppendSingleValuePart(where, filter.Op, filter.Value, row->IsDate, false, filter.AttributeName);
  }
  where += " ) ";
}

void TReadBuilder::AddFilters(const TFilterList& filters) {
  for (const auto& filter : filters) AddFilter(filter);
}

std::string TReadBuilder::Statement() const {
  std::string sql = "select ";
  sql += FSelect;
  sql += " from ";
  sql += FTable.From;
  FJoins.AppendTo(sql);
  if (!FWhere.empty()) sql.append("where ").append(FWhere);
  return sql;
}

void CheckAttributeTable(std::string_view table, std::span<const TAttributeRow> rows,
                         const TNameIndex& index, std::size_t nameCount,
                         bool (*rowOk)(const TAttributeRow& row)) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TAttributeRow& row = rows[i];
    if (row.Row != static_cast<int>(i) || row.Name.empty() || !rowOk(row)) {
      throw EKwException(std::string(table) + " attribute table, row " + std::to_string(i) +
                         " is malformed");
    }
  }
  if (index.NameCount() != nameCount)
    throw EKwException(std::string(table) + " name list has the wrong size");
}

}  // namespace vorand::catalogue
