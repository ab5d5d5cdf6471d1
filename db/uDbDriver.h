#pragma once
// The abstract database driver under the session, statement and data-set
// facades (uOracleSession, uOracleQuery, uOracleDataSet).
//
// A driver opens connections; a connection prepares statements and owns one
// transaction; a statement binds named variables, executes and, for a query,
// is its own forward-only cursor. Nothing here names a backend type: the
// embedded backend lives in db/sqlite/ (NewSqliteDriver), the Oracle backend
// in db/oci/ (NewOciDriver). Every failure is raised as EDatabaseError
// (db/uDbError.h) with an Oracle-style code and text, whichever backend runs.
//
// Threads: a driver is shared by every request thread and is safe for
// concurrent Connect calls. A connection and its statements belong to one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/uDbError.h"

// The type of a bound or returned value.
enum class TDbType { Null, Text, Integer, Float, Date };

// One value crossing the driver boundary. Texts are UTF-8. A date travels as
// ISO-8601 text "YYYY-MM-DDTHH:MM:SS" in Text (the form the embedded backend
// stores and every backend returns on reads).
struct TDbValue {
  TDbType Type = TDbType::Null;
  std::string Text;          // Text and Date
  std::int64_t Integer = 0;  // Integer
  double Float = 0.0;        // Float

  static TDbValue Null() { return {}; }
  static TDbValue OfText(std::string text) { return {TDbType::Text, std::move(text), 0, 0.0}; }
  static TDbValue OfInteger(std::int64_t v) { return {TDbType::Integer, {}, v, 0.0}; }
  static TDbValue OfFloat(double v) { return {TDbType::Float, {}, 0, v}; }
  static TDbValue OfDate(std::string iso) { return {TDbType::Date, std::move(iso), 0, 0.0}; }
};

// Who logs on where. Location is what the environment resolved from the
// service name: an absolute file path for the embedded backend, a connect
// identifier for Oracle (db/uDbEnvironment.h).
struct TDbLogon {
  std::string Location;
  std::string Username;
  std::string Password;
};

// A prepared statement and, after Execute of a query, its cursor.
// Parameters are the distinct named variables of the SQL text (":name"),
// in order of first appearance, names lower-cased without the colon. Output
// parameters are those of a "returning ... into :name" clause.
class TDbStatement {
 public:
  virtual ~TDbStatement() = default;

  virtual std::size_t ParameterCount() const = 0;
  virtual const std::string& ParameterName(std::size_t index) const = 0;
  virtual bool ParameterIsOutput(std::size_t index) const = 0;
  // Binds an input parameter; kept until the next Bind of that index.
  virtual void Bind(std::size_t index, const TDbValue& value) = 0;

  // Runs the statement with the bound values. A query stands on its first
  // row afterwards (or at Eof). Every input parameter must have been bound:
  // an unbound one raises ORA-01008. Raises EDatabaseError; a failed
  // statement leaves the transaction as it was before the statement.
  virtual void Execute() = 0;
  // Rows inserted, updated or deleted by the last Execute (0 for a query).
  virtual std::int64_t RowsAffected() const = 0;
  // The value an output parameter received from the last Execute.
  virtual TDbValue OutputValue(std::size_t index) const = 0;

  // Cursor of a query (a statement without result columns is at Eof).
  virtual bool Eof() const = 0;
  virtual void Next() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int index) const = 0;
  // The current row's field as text ("" for NULL; numbers in their plain
  // decimal form; dates ISO-8601). The view stays valid until the next call
  // of Next, Execute or Close on this statement.
  virtual std::string_view ColumnText(int index) = 0;
  virtual bool ColumnIsNull(int index) const = 0;

  // Ends the cursor; the statement may be executed again.
  virtual void Close() = 0;

  // Has the database parse (and, for a query, describe) the statement
  // without running it (Oracle's describe-only execution of a query, its
  // parse-only execution of any other statement): a text it refuses
  // raises EDatabaseError as Execute would; nothing is read or written and
  // no variable needs a value. Base: raises ORA-03001 (not offered).
  virtual void DescribeOnly() { throw EDatabaseError(3001, "unimplemented feature"); }
};

// What a connection tells of its client and server for a report; an empty
// text when the backend cannot tell.
struct TDbServerFacts {
  std::string Client;        // the client library and its release
  std::string Server;        // the database server's release
  std::string CharacterSet;  // the database character set
};

// One logged-on connection with one transaction. Destroying it rolls back
// any uncommitted work and ends the connection (or returns it to the
// backend's pool). Statements it prepared must not outlive it; if they do,
// they are detached and raise ORA-03114 on further use.
class TDbConnection {
 public:
  virtual ~TDbConnection() = default;

  // Prepares a statement from SQL text written for Oracle; the backend adapts
  // what its dialect needs. Raises EDatabaseError for text it refuses.
  virtual std::unique_ptr<TDbStatement> Prepare(const std::string& sql) = 0;
  // Read-only mode refuses writes until it is switched off again.
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Whether the connection still answers (a cheap round trip). Never raises.
  virtual bool Ping() noexcept = 0;
  // The facts above; a fact the server will not give is empty. Raises
  // EDatabaseError only when the connection is gone. Base: all empty.
  virtual TDbServerFacts ServerFacts() { return {}; }
};

// A backend. Connect checks the account (a wrong user or password raises
// ORA-01017) and returns a connection for the caller alone.
class TDbDriver {
 public:
  virtual ~TDbDriver() = default;
  virtual std::unique_ptr<TDbConnection> Connect(const TDbLogon& logon) = 0;
  // Short backend name for log lines ("sqlite", "oracle").
  virtual std::string_view Name() const noexcept = 0;
};
