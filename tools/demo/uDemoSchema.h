#pragma once
// The demo database's schema: the point-of-sale tables, the views and the
// indexes that the server's statements need, in SQLite's dialect.
//
// Types: numeric keys and counters are INTEGER, amounts REAL, codes and names
// TEXT. Dates are TEXT in ISO-8601 ("yyyy-mm-ddThh:nn:ss"), so that they order
// correctly against the text that the backend's to_date gives.
//
// Indexes are kept apart from the tables so that a bulk load can create them
// after the rows are in (much faster than keeping them up to date row by row).
// The case-insensitive filters compare upper(column); their indexes are on
// that expression, so that "upper(x) LIKE 'ABC%'" (with case-sensitive LIKE,
// as the backend sets it) is an index range and not a scan. They are built
// with the backend's Unicode upper() (db/sqlite/uSqliteUpperIndexes.h).

#include <span>
#include <string_view>

struct sqlite3;

// One schema object: its name and the statement that creates it.
struct TDemoSchemaObject {
  std::string_view Name;
  std::string_view Sql;
};

// Every table of the demo database, in creation order.
std::span<const TDemoSchemaObject> DemoTables();
// The views (created after the tables).
std::span<const TDemoSchemaObject> DemoViews();
// The secondary indexes (primary keys come with their tables).
std::span<const TDemoSchemaObject> DemoIndexes();

// The format in which the demo database holds dates and times, for strftime
// and the generator: "yyyy-mm-ddThh:nn:ss".
inline constexpr std::string_view kDemoDateFormat = "%Y-%m-%dT%H:%M:%S";

// Creates every table and view on an open connection (no indexes). Fails when
// any of them already exists. Raises EKwException with SQLite's message; the
// caller owns the transaction (a failure leaves it to the caller to roll back).
void CreateDemoTables(sqlite3* db);

// Creates every secondary index (IF NOT EXISTS), with the backend's upper()
// registered on db and recorded in the file (RefreshUpperIndexes). Raises
// EKwException.
void CreateDemoIndexes(sqlite3* db);

// Both of the above.
void CreateDemoSchema(sqlite3* db);
