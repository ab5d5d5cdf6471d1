#pragma once
// Adaptation of Oracle-dialect SQL text to SQLite, done once per distinct
// text (the connection caches the prepared result).
//
// What is rewritten (each case is explained next to its code):
// - the paging wrapper "select s.* from ( select t.*, rownum r from ( Q ) t )
//   s where ( s.r > A) AND ( s.r < B)" becomes LIMIT/OFFSET over Q, so that a
//   page stops reading early; the row number column "r" (A + 1, A + 2, ...)
//   is not computed by SQLite but added last by the driver (RowNumberBase),
//   because a row_number() window buffers every row of the page in a
//   temporary table and doubled the cost of a page;
// - any other "rownum" becomes "row_number() over ()";
// - "cms_common.GetSid()" becomes the registered cms_common_getsid();
// - "returning <columns> into :a, :b" loses its "into" list; the names come
//   back as OutputNames and the driver delivers the returned row into them.
// What SQLite already understands unchanged: ":name" variables, "!=", "nvl",
// "to_char", "to_date" (registered functions, db/sqlite/uSqliteFunctions.h),
// "upper", "||", sub-selects, "from dual" (a per-connection view).
// Text inside string literals, quoted identifiers and comments is never
// touched (the tokens come from the scan both backends share,
// db/uDbSqlScan.h).

#include <string>
#include <string_view>
#include <vector>

struct TAdaptedSql {
  std::string Text;                      // what SQLite prepares
  std::vector<std::string> OutputNames;  // "into" variables, lower case, no ':'
  // The paging wrapper only: the driver appends a column "r" whose value on
  // the n-th row delivered (n from 1) is RowNumberBase + n. -1: no such column.
  long long RowNumberBase = -1;
};

TAdaptedSql AdaptOracleSql(std::string_view sql);
