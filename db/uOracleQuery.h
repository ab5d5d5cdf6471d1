#pragma once
// TOracleQuery: one SQL statement with named variables on a session, the
// facade the resources use for INSERT, UPDATE and small queries.
//
// Usage (customer create):
//   TOracleQuery query(session);
//   query.AddSQL("insert into customer ( CUST_SID, sbs_no ) values "
//                "( cms_common.GetSid(), :sbs_no ) returning cust_sid into :id");
//   query.DeclareVariable("sbs_no", otInteger);
//   query.SetVariable("sbs_no", 3);
//   query.DeclareVariable("id", otString);
//   query.Execute();
//   std::string id = query.GetVariable("id");     // or GetVariable(count - 1)
//   query.Close();
//
// A query also reads rows: after Execute of a SELECT, Eof / Next / FieldCount
// / FieldAsString work as on TOracleDataSet.
//
// Variables: names are compared without regard to letter case and may be
// given with or without the leading ':'. Every variable the SQL text uses
// must be declared and set before Execute (else ORA-01008); a declared
// variable the text does not use is ignored. A variable declared but never
// set is bound as NULL. Values are converted to the declared type:
//   otString  text as given (an empty text is NULL, as in Oracle)
//   otInteger whole numbers; a text must be an integer (EConvertError)
//   otFloat   numbers; a text must be a number (EConvertError)
//   otDate    a TDateTime double (days since 1899-12-30) or an ISO-8601 text
//             ("YYYY-MM-DD", "YYYY-MM-DDTHH:MM:SS", "YYYY-MM-DD HH:MM:SS")
// Errors from the database are EDatabaseError (db/uDbError.h).
//
// Threads: as its session (one thread at a time).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/uDbDriver.h"

class TOracleSession;

// Variable types (the names of the design's database library).
enum TOracleVariableType { otString, otInteger, otFloat, otDate };

class TOracleQuery {
 public:
  // A query without a session; SetSession before Execute.
  TOracleQuery();
  // A query on the session, which must outlive the query's use.
  explicit TOracleQuery(TOracleSession& session);
  ~TOracleQuery();
  TOracleQuery(const TOracleQuery&) = delete;
  TOracleQuery& operator=(const TOracleQuery&) = delete;

  void SetSession(TOracleSession& session);

  // The SQL text, as lines joined by "\n". Changing it closes the query.
  void AddSQL(std::string_view line);
  void ClearSQL();
  void SetSQL(std::string_view text);
  const std::string& SQL() const noexcept { return FSQL; }

  // Declares a variable (again: changes its type and clears its value).
  void DeclareVariable(const std::string& name, TOracleVariableType type);
  void DeleteVariables();
  int VariableCount() const noexcept { return static_cast<int>(FVariables.size()); }
  // Raise EDatabaseError ORA-01036 for an undeclared name, EConvertError for
  // a value that does not fit the declared type.
  void SetVariable(const std::string& name, std::string_view value);
  void SetVariable(const std::string& name, const char* value);
  void SetVariable(const std::string& name, const std::string& value);
  void SetVariable(const std::string& name, int value);
  void SetVariable(const std::string& name, std::int64_t value);
  void SetVariable(const std::string& name, double value);
  void SetVariableNull(const std::string& name);

  // Runs the statement. Raises EDatabaseError (ORA-03114 without a connected
  // session). A failed statement changes nothing in the database; the
  // session's transaction stays as it was for the caller to roll back.
  void Execute();
  // Has the database parse the statement (and describe a query) without
  // running it; nothing is written and no variable needs a value. Raises
  // EDatabaseError as Execute would for a text the database refuses.
  void DescribeOnly();
  // Rows inserted, updated or deleted by the last Execute.
  int RowsProcessed() const noexcept { return static_cast<int>(FRowsProcessed); }

  // A variable's value as text ("" for NULL), by declaration position (0 is
  // the first declared) or by name. After Execute an output variable
  // ("returning ... into :id") holds the returned value. Raise
  // EDatabaseError ORA-01036 for an unknown name or position.
  std::string GetVariable(int index) const;
  std::string GetVariable(const std::string& name) const;

  // Rows of a query, as TOracleDataSet.
  bool Eof() const;
  void Next();
  int FieldCount() const;
  std::string FieldName(int index) const;
  // Valid until the next Next, Execute or Close. "" for NULL.
  std::string_view FieldAsString(int index);
  bool FieldIsNull(int index) const;

  // Ends the cursor and releases the prepared statement; variables stay.
  void Close() noexcept;

 private:
  struct TVariable {
    std::string Name;  // lower case, without ':'
    TOracleVariableType Type;
    TDbValue Value;
  };
  TVariable& Find(const std::string& name);
  const TVariable* FindOrNull(const std::string& name) const;
  void Assign(TVariable& variable, TDbValue value);
  TDbStatement& OpenStatement() const;

  TOracleSession* FSession = nullptr;
  std::string FSQL;
  std::vector<TVariable> FVariables;
  std::unique_ptr<TDbStatement> FStatement;
  std::int64_t FRowsProcessed = 0;
};
