#include "uDemoTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

TTestDb::TTestDb(const std::string& path) {
  if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path);
  }
  // As the embedded backend runs: LIKE is case-sensitive, as in Oracle.
  sqlite3_exec(FDb, "pragma case_sensitive_like=ON", nullptr, nullptr, nullptr);
}

TTestDb::~TTestDb() { sqlite3_close(FDb); }

std::string TTestDb::Dump(const std::string& sql) const {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(FDb) << " in: " << sql;
    return {};
  }
  std::string out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c) out += '|';
      const auto* text = sqlite3_column_text(stmt, c);
      if (text) out += reinterpret_cast<const char*>(text);
    }
    out += '\n';
  }
  sqlite3_finalize(stmt);
  return out;
}

std::string TTestDb::Text(const std::string& sql) const {
  std::string all = Dump(sql);
  const auto end = all.find_first_of("|\n");
  return end == std::string::npos ? all : all.substr(0, end);
}

int64_t TTestDb::Int(const std::string& sql) const {
  const std::string text = Text(sql);
  return text.empty() ? 0 : std::stoll(text);
}

TDemoReport GenerateInto(const std::string& path, const TDemoOptions& options) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
    throw std::runtime_error("cannot create " + path);
  try {
    TDemoReport report = TDemoGenerator(options).Fill(db);
    sqlite3_close(db);
    return report;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}

const TSharedDemo& SharedDemo() {
  // Kept for the whole program: generating once keeps the suite fast.
  static TTempDir dir;
  static const TSharedDemo demo = [] {
    TSharedDemo d;
    d.Path = (dir.Path() / "shared.db").string();
    d.Options.Customers = 400;
    d.Options.Seed = 7;
    d.Report = GenerateInto(d.Path, d.Options);
    return d;
  }();
  return demo;
}

namespace {

constexpr const char* kIsoDateGlob =
    "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'";

// Every "table|column" of the demo's tables.
std::vector<std::pair<std::string, std::string>> DemoColumns(const TTestDb& db) {
  std::vector<std::pair<std::string, std::string>> columns;
  std::istringstream tables(db.Dump("select name from sqlite_schema where type='table'"));
  std::string table;
  while (std::getline(tables, table)) {
    std::istringstream names(db.Dump("select name from pragma_table_info('" + table + "')"));
    std::string column;
    while (std::getline(names, column)) columns.emplace_back(table, column);
  }
  return columns;
}

}  // namespace

std::vector<std::string> DatesOutside(const TTestDb& db, const std::string& from,
                                      const std::string& before,
                                      const std::vector<std::string>& except) {
  std::vector<std::string> found;
  for (const auto& [table, column] : DemoColumns(db)) {
    const std::string name = table + "." + column;
    if (std::find(except.begin(), except.end(), name) != except.end()) continue;
    const std::string c = "\"" + column + "\"";
    std::istringstream rows(db.Dump("select distinct " + c + " from \"" + table + "\" where " + c +
                                    " glob " + kIsoDateGlob + " and (" + c + " < '" + from +
                                    "' or " + c + " >= '" + before + "') limit 3"));
    std::string value;
    while (std::getline(rows, value)) found.push_back(name + "=" + value);
  }
  return found;
}

TDateSummary DemoDates(const TTestDb& db) {
  TDateSummary summary;
  for (const auto& [table, column] : DemoColumns(db)) {
    const std::string c = "\"" + column + "\"";
    const std::string where = " from \"" + table + "\" where " + c + " glob " + kIsoDateGlob;
    summary.Count += db.Int("select count(*)" + where);
    const std::string latest = db.Text("select max(" + c + ")" + where);
    if (latest > summary.Latest) summary.Latest = latest;
  }
  return summary;
}
