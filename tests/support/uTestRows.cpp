#include "uTestRows.h"

#include <sqlite3.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

std::string DumpRows(const std::string& path, const std::string& sql, const std::string& text) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db);
    return out;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
  } else {
    if (sqlite3_bind_parameter_count(stmt) > 0)
      sqlite3_bind_text(stmt, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (c > 0) out += '|';
        const auto* value = sqlite3_column_text(stmt, c);
        if (value) out += reinterpret_cast<const char*>(value);
      }
      out += '\n';
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

std::string FirstField(const std::string& rows) {
  return rows.substr(0, rows.find_first_of("|\n"));
}

std::string CsvRows(const std::string& body) {
  std::string out;
  std::istringstream in(body);
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = false;
      continue;
    }
    std::string row;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') continue;
      row += (line[i] == ',' && i > 0 && line[i - 1] == '"') ? '|' : line[i];
    }
    out += row + "\n";
  }
  return out;
}

std::string SortedLines(const std::string& rows) {
  std::vector<std::string> lines;
  std::istringstream in(rows);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}
