#include "server/catalogue/uReadBuilder.h"

#include "common/uKwExcept.h"
#include "server/resources/uAbstractRESTBO.h"

namespace vorand::catalogue {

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
  FSelect += item;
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
      if (!FSelect.empty()) FSelect += ", ";
      FSelect.append(FTable.OwnAlias).append(".").append(row->Column);
      FOutputNames.push_back(name);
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
