#pragma once
// Oracle's rule on the column names of inline views, which SQLite does not
// have: a query in a FROM clause may name two of its columns alike, but the
// query around it may not expand that view with "*" or "<alias>.*", nor name
// the repeated column as "<alias>.<column>": Oracle refuses the statement
// with ORA-00918 "column ambiguously defined" (SQLite renames the second
// column "name:1" and runs it).
//
// Sources: Oracle's error messages, ORA-00918 (docs.oracle.com/database/122/
// ERRMG/ORA-00910.htm); the rownum paging wrapper over a select list with
// columns of one name fails so (ebean-orm/ebean issue 925; laravel-oci8
// issue 483, "select t2.* from ( select rownum AS "rn", t1.* from (...) t1 )
// t2"), and a column of the inner query named like the wrapper's row-number
// alias does too (pagehelper-spring-boot issue 94: "ROWNUM ROW_ID" over a
// column ROW_ID).
//
// A column's name in a view is its alias, else the column's own name for a
// plain (qualified) column, else the expression's text without blanks, upper
// case. "*" over a base table is not expanded (its names are not known here).
// Pure; safe from any thread.

#include <string_view>

namespace ocidouble {

// Raises TOciFailure ORA-00918 when the query text breaks the rule above.
void CheckInlineViewColumns(std::string_view sql);

}  // namespace ocidouble
