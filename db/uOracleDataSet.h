#pragma once
// TOracleDataSet: the rows of one query on a session, read forward, the
// facade the resource base reads with.
//
// Usage:
//   TOracleDataSet data(session);
//   data.AddSQL(sql);
//   data.Open();
//   while (!data.Eof()) {
//     for (int j = 0; j < n; ++j) body += Escape(data.FieldAsString(j));
//     data.Next();
//   }
//   data.Close();
//
// FieldAsString returns a view into the current row (no copy): it is valid
// until the next Next, Open or Close. Numbers come as plain decimal text,
// dates as ISO-8601 "YYYY-MM-DDTHH:MM:SS", NULL as "".
// Variables work as on TOracleQuery. Errors: EDatabaseError.
// Threads: as its session (one thread at a time).

#include <string>
#include <string_view>

#include "db/uOracleQuery.h"

class TOracleDataSet {
 public:
  TOracleDataSet() = default;
  explicit TOracleDataSet(TOracleSession& session) : FQuery(session) {}

  void SetSession(TOracleSession& session) { FQuery.SetSession(session); }
  void AddSQL(std::string_view line) { FQuery.AddSQL(line); }
  void ClearSQL() { FQuery.ClearSQL(); }
  void SetSQL(std::string_view text) { FQuery.SetSQL(text); }
  const std::string& SQL() const noexcept { return FQuery.SQL(); }

  void DeclareVariable(const std::string& name, TOracleVariableType type) {
    FQuery.DeclareVariable(name, type);
  }
  template <typename T>
  void SetVariable(const std::string& name, const T& value) {
    FQuery.SetVariable(name, value);
  }

  // Runs the query; stands on the first row (or Eof). Raises EDatabaseError.
  void Open() { FQuery.Execute(); }
  bool Eof() const { return FQuery.Eof(); }
  void Next() { FQuery.Next(); }
  int FieldCount() const { return FQuery.FieldCount(); }
  std::string FieldName(int index) const { return FQuery.FieldName(index); }
  std::string_view FieldAsString(int index) { return FQuery.FieldAsString(index); }
  bool FieldIsNull(int index) const { return FQuery.FieldIsNull(index); }
  void Close() noexcept { FQuery.Close(); }

 private:
  TOracleQuery FQuery;
};
