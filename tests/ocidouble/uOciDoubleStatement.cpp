#include "uOciDoubleStatement.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "db/sqlite/uSqliteDialect.h"
#include "db/sqlite/uSqliteErrors.h"
#include "uOciDoubleColumnNames.h"
#include "uOciDoubleControl.h"
#include "uOciDoubleText.h"
#include "uOciDoubleValues.h"

namespace ocidouble {

namespace {

TStatementClass ClassOf(const OCIStmt& stmt) {
  return static_cast<TStatementClass>(stmt.StatementClass);
}

// Execute calls this before its first check, so a failed execute leaves no rows or counts from the
// run before.
void ResetResults(OCIStmt& stmt) {
  stmt.Executed = false;
  stmt.IsQuery = false;
  stmt.RowCount = 0;
  stmt.Columns.clear();
  stmt.Rows.Clear();
  stmt.Delivered = stmt.AtClient = 0;
  stmt.EndKnown = stmt.Finished = false;
  stmt.RowsFetched = 0;
}

// The columns of a table of the session's file with the type describe
// gives them (upper case names).
std::vector<std::pair<std::string, ub2>> ColumnTypes(TSession& session, const std::string& table) {
  std::vector<std::pair<std::string, ub2>> columns;
  sqlite3_stmt* info = nullptr;
  const std::string sql = "select name, type from pragma_table_info(?1)";
  if (sqlite3_prepare_v2(session.Db.get(), sql.c_str(), -1, &info, nullptr) != SQLITE_OK) {
    return columns;
  }
  sqlite3_bind_text(info, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  while (sqlite3_step(info) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
    if (name != nullptr && type != nullptr) {
      columns.emplace_back(UpperAscii(name), ReadDeclaredType(type).DataType);
    }
  }
  sqlite3_finalize(info);
  return columns;
}

std::vector<std::string> DateColumns(TSession& session, const std::string& table) {
  std::vector<std::string> dates;
  for (const auto& [name, type] : ColumnTypes(session, table)) {
    if (type == SQLT_DAT) dates.push_back(name);
  }
  return dates;
}

// Oracle compares a text column with a number by converting the column
// (SQL Language Reference, "Implicit Data Conversion": character values
// are converted to NUMBER in a comparison with a number), so that the
// statement fails with ORA-01722 at the first row whose text is no number.
// The embedded database would compare the number as text instead: the
// column goes through vorand_to_number.
void ConvertTextColumnsComparedWithNumbers(TSession& session, std::string& text) {
  const std::vector<TNumberComparison> comparisons = FindNumberComparisons(text);
  std::map<std::string, std::vector<std::pair<std::string, ub2>>> tables;
  for (auto it = comparisons.rbegin(); it != comparisons.rend(); ++it) {
    if (it->Table.empty()) continue;
    auto known = tables.find(it->Table);
    if (known == tables.end()) {
      known = tables.emplace(it->Table, ColumnTypes(session, it->Table)).first;
    }
    for (const auto& [name, type] : known->second) {
      if (name != it->Column || (type != SQLT_CHR && type != SQLT_AFC)) continue;
      text.replace(it->Offset, it->Length,
                   "vorand_to_number(" + text.substr(it->Offset, it->Length) + ")");
      break;
    }
  }
}

// Oracle converts what an insert or update writes into a DATE column
// (SQL Language Reference, "Implicit Data Conversion"): a text through the
// session's NLS_DATE_FORMAT, a number not at all (ORA-00932). The literals
// of such a write go through vorand_date_text at execute; the placeholders
// are listed in shape.DateInputs and converted as they are bound.
void MarkDateTargets(TSession& session, std::string& text, TStatementShape& shape) {
  const std::optional<TWrite> write = ParseWrite(text);
  if (!write) return;
  const std::vector<std::string> dates = DateColumns(session, write->Table);
  if (dates.empty()) return;
  // From the last expression back, so that the offsets stay right.
  for (auto it = write->Columns.rbegin(); it != write->Columns.rend(); ++it) {
    if (std::find(dates.begin(), dates.end(), it->Column) == dates.end()) continue;
    const std::string expression = text.substr(it->Offset, it->Length);
    if (expression.size() > 1 && expression[0] == ':') {
      std::string name = expression.substr(1);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      shape.DateInputs.push_back(name);
    } else if (!expression.empty() &&
               (expression[0] == '\'' || std::isdigit(static_cast<unsigned char>(expression[0])) ||
                expression[0] == '-' || expression[0] == '.')) {
      text.replace(it->Offset, it->Length, "vorand_date_text(" + expression + ")");
    }
  }
}

// A bound value for a DATE column: its text read by the session's format,
// a number refused.
void ConvertForDateColumn(const TSession& session, const OCIBind& bind, TBound& value) {
  if (bind.Dty == SQLT_DAT || value.Type == TValue::TType::Null) return;
  if (value.Type != TValue::TType::Text)
    Fail(932, "inconsistent datatypes: expected DATE got NUMBER");
  const TDbDateParseResult parsed = ParseDateText(value.Text, session.DateFormat);
  if (!parsed.Parts) Fail(parsed.ErrorCode, parsed.ErrorText);
  value.Text = FormatIsoDate(*parsed.Parts);
}

// Names are compared exactly, so callers pass them in lower case. The result belongs to the
// statement and stays at its address when more binds are added.
OCIBind* FindBind(OCIStmt& stmt, const std::string& name) {
  for (auto& bind : stmt.Binds) {
    if (bind->Name == name) return bind.get();
  }
  return nullptr;
}

// The variables must all be bound; returning outputs through callbacks.
void CheckBinds(OCIStmt& stmt) {
  for (const std::string& name : stmt.Inputs) {
    if (FindBind(stmt, name) == nullptr) Fail(1008, "not all variables bound");
  }
  for (const std::string& name : stmt.Outputs) {
    OCIBind* bind = FindBind(stmt, name);
    if (bind == nullptr) Fail(1008, "not all variables bound");
    if ((bind->Mode & OCI_DATA_AT_EXEC) == 0 || bind->InCallback == nullptr ||
        bind->OutCallback == nullptr) {
      Fail(24369, "required callbacks not registered for one or more bind handles");
    }
  }
}

// Settings take effect one by one, in the order they are written, so those ahead of a rejected one
// stay in force.
void ApplySessionSettings(TSession& session, const OCIStmt& stmt) {
  const auto settings = ParseAlterSession(stmt.Sql);
  if (!settings) Fail(922, "missing or invalid option");
  for (const TSessionSetting& setting : *settings) {
    if (setting.Name == "NLS_DATE_FORMAT") {
      if (!IsSupportedDateFormat(setting.Value)) Fail(1821, "date format not recognized");
      session.DateFormat = setting.Value;
    } else if (setting.Name == "NLS_NUMERIC_CHARACTERS") {
      const std::string& v = setting.Value;
      // The value must be two different characters, neither a digit: ",." makes the comma the
      // decimal character and the point the group character.
      if (v.size() != 2 || v[0] == v[1] || std::isdigit(static_cast<unsigned char>(v[0])) ||
          std::isdigit(static_cast<unsigned char>(v[1]))) {
        Fail(12705, "Cannot access NLS data files or invalid environment specified");
      }
      session.DecimalChar = v[0];
      session.GroupChar = v[1];
    }
    // Other settings are taken and have no effect here.
  }
}

void SetTransaction(TSession& session, const OCIStmt& stmt) {
  // Empty means the text could not be parsed; false means a transaction that may write, which
  // needs nothing here because Execute begins it at the first change.
  const auto readOnly = ParseSetTransaction(stmt.Sql);
  if (!readOnly) Fail(900, "invalid SQL statement");
  if (session.TransactionOpen())
    Fail(1453, "SET TRANSACTION must be first statement of transaction");
  if (*readOnly) {
    // A read-only transaction reads one snapshot until it ends.
    if (sqlite3_exec(session.Db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RaiseSqliteError(session.Db.get(), SQLITE_ERROR);
    }
    // SQLite would allow a write in this transaction, so Execute refuses it by this flag. Commit,
    // Rollback and DDL clear it.
    session.ReadOnlyTransaction = true;
  }
}

void Compile(TSession& session, OCIStmt& stmt) {
  if (stmt.Prepared != nullptr) return;
  if (HasEmptySelectList(stmt.Sql)) {
    // 19c and 21c answer ORA-00936; 23ai names the empty list itself
    // (ORA-03049, Oracle Database Error Messages 23ai).
    if (TWorld::Get().ClientMajor() >= 23) Fail(3049, "SQL keyword FROM is not expected");
    Fail(936, "missing expression");
  }
  sqlite3* db = session.Db.get();
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, stmt.AdaptedText.c_str(),
                                    static_cast<int>(stmt.AdaptedText.size() + 1),
                                    SQLITE_PREPARE_PERSISTENT, &stmt.Prepared, &tail);
  if (rc != SQLITE_OK) RaiseSqliteError(db, rc);
  if (stmt.Prepared == nullptr) Fail(900, "invalid SQL statement");
  // Oracle takes one statement without a terminator (SQLite takes the
  // first ";" as the end of its statement).
  const size_t last = stmt.AdaptedText.find_last_not_of(" \t\r\n");
  if (last != std::string::npos && stmt.AdaptedText[last] == ';') {
    sqlite3_finalize(stmt.Prepared);
    stmt.Prepared = nullptr;
    Fail(911, "invalid character");
  }
  for (const char* p = tail; p != nullptr && *p != '\0'; ++p) {
    if (std::isspace(static_cast<unsigned char>(*p))) continue;
    sqlite3_finalize(stmt.Prepared);
    stmt.Prepared = nullptr;
    Fail(933, "SQL command not properly ended");
  }
}

// Reads the bound buffers (now, at execute) into the compiled statement.
void BindValues(OCIStmt& stmt) {
  sqlite3_stmt* prepared = stmt.Prepared;
  sqlite3_clear_bindings(prepared);
  const int count = sqlite3_bind_parameter_count(prepared);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(prepared, i);
    if (raw == nullptr) Fail(1036, "illegal variable name/number");
    std::string name(raw + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    OCIBind* bind = FindBind(stmt, name);
    if (bind == nullptr) Fail(1008, "not all variables bound");
    TBound value =
        ReadBound(bind->Value, bind->ValueSize, bind->Dty, bind->Indicator, bind->Length);
    if (!stmt.DateInputs.empty() &&
        std::find(stmt.DateInputs.begin(), stmt.DateInputs.end(), name) != stmt.DateInputs.end()) {
      if (value.Type == TValue::TType::Text && value.Text.empty()) value.Type = TValue::TType::Null;
      ConvertForDateColumn(*stmt.Session, *bind, value);
    }
    switch (value.Type) {
      case TValue::TType::Null:
        break;
      case TValue::TType::Integer:
        sqlite3_bind_int64(prepared, i, value.Integer);
        break;
      case TValue::TType::Real:
        sqlite3_bind_double(prepared, i, value.Real);
        break;
      case TValue::TType::Text:
        // A text of length zero is NULL in Oracle (SQL Language Reference,
        // "Nulls"), bound as well as written.
        if (value.Text.empty()) break;
        sqlite3_bind_text(prepared, i, value.Text.data(), static_cast<int>(value.Text.size()),
                          SQLITE_TRANSIENT);
        break;
    }
  }
}

TColumn DescribeFromDeclaration(sqlite3_stmt* prepared, int index) {
  TColumn column;
  const char* name = sqlite3_column_name(prepared, index);
  for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
    column.Name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
  const char* declared = sqlite3_column_decltype(prepared, index);
  const TDeclaredType type = ReadDeclaredType(declared != nullptr ? declared : "");
  column.DataType = type.DataType;
  if (type.DataType == SQLT_NUM) {
    column.DataSize = 22;
    column.Precision = static_cast<sb2>(type.Precision);
    column.Scale = static_cast<sb1>(type.Scale);
    column.Declared = true;
  } else if (type.DataType == SQLT_DAT) {
    column.DataSize = 7;
    column.Declared = true;
  } else if (type.HasSize) {
    const TTextWidth width = DeclaredTextWidth(type);
    column.DataSize = width.Bytes;
    column.CharSize = width.Characters;
    column.Declared = true;
  }
  return column;
}

// Runs a query and keeps its rows (the snapshot it read at execute).
void RunQuery(TSession& session, OCIStmt& stmt) {
  sqlite3_stmt* prepared = stmt.Prepared;
  const int count = sqlite3_column_count(prepared);
  for (int i = 0; i < count; ++i) stmt.Columns.push_back(DescribeFromDeclaration(prepared, i));
  int rc;
  TRows& rows = stmt.Rows;
  rows.Width = static_cast<size_t>(count) + (stmt.RowNumberBase >= 0 ? 1 : 0);
  while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
    ReadRow(prepared, count, rows);
    if (stmt.RowNumberBase >= 0) {
      TValue number;
      number.Type = TValue::TType::Integer;
      number.Integer =
          stmt.RowNumberBase + static_cast<long long>(rows.Values.size() / rows.Width) + 1;
      rows.Values.push_back(number);
    }
  }
  if (rc != SQLITE_DONE) {
    rows.Clear();
    stmt.Columns.clear();
    try {
      RaiseSqliteError(session.Db.get(), rc);
    } catch (...) {
      sqlite3_reset(prepared);
      throw;
    }
  }
  sqlite3_reset(prepared);
  if (stmt.RowNumberBase >= 0) {
    TColumn number;
    number.Name = "R";
    number.DataType = SQLT_NUM;
    number.DataSize = 22;
    number.Declared = true;
    stmt.Columns.push_back(number);
  }
  // Columns without a declared width are as wide as their widest value.
  for (size_t c = 0; c < stmt.Columns.size(); ++c) {
    TColumn& column = stmt.Columns[c];
    if (column.Declared) continue;
    size_t widest = 1, widestBytes = 1;
    TTextScratch scratch;
    for (size_t r = 0; r < rows.Count(); ++r) {
      const TValue& value = rows.At(r, c);
      if (auto text = ValueText(value, rows.Text(value), &column, session, scratch)) {
        widest = std::max(widest, Utf8Length(*text));
        widestBytes = std::max(widestBytes, text->size());
      }
    }
    // OCI_ATTR_DATA_SIZE in bytes, OCI_ATTR_CHAR_SIZE in characters.
    column.CharSize = static_cast<ub2>(std::min<size_t>(widest, 32767));
    column.DataSize = static_cast<ub2>(std::min<size_t>(widestBytes, 32767));
  }
  stmt.IsQuery = true;
  // Execute brings the first rows with it (OCI_ATTR_PREFETCH_ROWS).
  stmt.AtClient = std::min<size_t>(stmt.PrefetchRows, rows.Count());
  stmt.EndKnown = stmt.AtClient < stmt.PrefetchRows;
}

// The out-bind callbacks get the returned rows' values.
bool DeliverReturned(TSession& session, OCIStmt& stmt, const TRows& rows,
                     const std::vector<TColumn>& columns) {
  bool complete = true;
  for (size_t b = 0; b < stmt.Outputs.size(); ++b) {
    OCIBind* bind = FindBind(stmt, stmt.Outputs[b]);
    bind->RowsReturned = static_cast<ub4>(rows.Count());
    // With no returned rows each callback is still called once, so that it can see RowsReturned at
    // 0; nothing is written then.
    const size_t calls = std::max<size_t>(rows.Count(), 1);
    for (size_t r = 0; r < calls; ++r) {
      void* buffer = nullptr;
      ub4* length = nullptr;
      ub1 piece = OCI_ONE_PIECE;
      void* indicator = nullptr;
      ub2* returnCode = nullptr;
      const sb4 answer = bind->OutCallback(bind->OutContext, bind, 0, static_cast<ub4>(r), &buffer,
                                           &length, &piece, &indicator, &returnCode);
      if (answer != OCI_CONTINUE) Fail(24343, "user defined callback error");
      if (rows.Count() == 0) continue;
      if (buffer == nullptr || length == nullptr)
        Fail(24343, "user defined callback error (no buffer)");
      TTarget target;
      target.Buffer = buffer;
      // The callback's length holds the size of its buffer on the way in; the same pointer is
      // passed on as the target's length.
      target.Size = *length;
      target.Dty = bind->Dty;
      target.Indicator = static_cast<sb2*>(indicator);
      target.Length = length;
      target.ReturnCode = returnCode;
      const TColumn* column = b < columns.size() ? &columns[b] : nullptr;
      const TValue value = b < rows.Width ? rows.At(r, b) : TValue{};
      // WriteValue stands first so that it still runs after an earlier value was incomplete; the
      // other way round, && would skip the remaining writes.
      complete = WriteValue(value, rows.Text(value), column, session, target) && complete;
    }
  }
  return complete;
}

// A statement that changes data (or DDL); with "returning ... into", the
// returned rows go to the out-bind callbacks.
bool RunChange(TSession& session, OCIStmt& stmt) {
  sqlite3_stmt* prepared = stmt.Prepared;
  const bool returning = !stmt.Outputs.empty();
  if (returning) {
    // The in callbacks are asked first (they supply no value).
    for (const std::string& name : stmt.Outputs) {
      OCIBind* bind = FindBind(stmt, name);
      void* buffer = nullptr;
      ub4 length = 0;
      ub1 piece = OCI_ONE_PIECE;
      void* indicator = nullptr;
      if (bind->InCallback(bind->InContext, bind, 0, 0, &buffer, &length, &piece, &indicator) !=
          OCI_CONTINUE) {
        Fail(24343, "user defined callback error");
      }
    }
  }
  // Returned rows are collected until the statement has finished, so no out callback runs while
  // SQLite is in the middle of a change.
  TRows returned;
  std::vector<TColumn> columns;
  const int count = sqlite3_column_count(prepared);
  for (int i = 0; i < count; ++i) columns.push_back(DescribeFromDeclaration(prepared, i));
  returned.Width = static_cast<size_t>(count);
  int rc;
  while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) ReadRow(prepared, count, returned);
  if (rc != SQLITE_DONE) {
    try {
      RaiseSqliteError(session.Db.get(), rc);
    } catch (...) {
      sqlite3_reset(prepared);
      throw;
    }
  }
  sqlite3_reset(prepared);
  stmt.RowCount = static_cast<ub8>(sqlite3_changes64(session.Db.get()));
  // The row count is set before this, and a callback that fails throws, so Execute can undo the
  // change if it began the transaction.
  return returning ? DeliverReturned(session, stmt, returned, columns) : true;
}

}  // namespace

OCIStmt* Prepare(TSession& session, const std::shared_ptr<TSession>& owner, std::string sql) {
  auto stmt = std::make_unique<OCIStmt>();
  stmt->Session = owner;
  auto shape = session.Shapes.find(sql);
  if (shape == session.Shapes.end()) {
    auto analysed = std::make_shared<TStatementShape>();
    const TStatementKind kind = ClassifyStatement(sql);
    analysed->StatementClass = static_cast<int>(kind.Class);
    analysed->StatementType = kind.Type;
    std::string text = EmptyLiteralsAsNull(sql);
    // Oracle SQL Language Reference, SELECT, for_update_clause: the rows
    // are locked until the transaction ends, so the select begins one. The
    // embedded database has no row locks: the double takes its write lock.
    analysed->LocksRows = kind.Class == TStatementClass::Query && StripForUpdate(text);
    if (kind.Class == TStatementClass::Dml) MarkDateTargets(session, text, *analysed);
    if (kind.Class == TStatementClass::Dml || kind.Class == TStatementClass::Query) {
      ConvertTextColumnsComparedWithNumbers(session, text);
    }
    TAdaptedSql adapted = AdaptOracleSql(text);
    analysed->AdaptedText = std::move(adapted.Text);
    analysed->RowNumberBase = adapted.RowNumberBase;
    analysed->Outputs = std::move(adapted.OutputNames);
    for (std::string& name : ScanPlaceholders(sql)) {
      if (std::find(analysed->Outputs.begin(), analysed->Outputs.end(), name) ==
          analysed->Outputs.end()) {
        analysed->Inputs.push_back(std::move(name));
      }
    }
    if (session.Shapes.size() >= 64) session.Shapes.clear();
    shape = session.Shapes.emplace(sql, std::move(analysed)).first;
  }
  const TStatementShape& known = *shape->second;
  stmt->StatementClass = known.StatementClass;
  stmt->StatementType = known.StatementType;
  stmt->AdaptedText = known.AdaptedText;
  stmt->RowNumberBase = known.RowNumberBase;
  stmt->LocksRows = known.LocksRows;
  stmt->DateInputs = known.DateInputs;
  stmt->Outputs = known.Outputs;
  stmt->Inputs = known.Inputs;
  stmt->Rows = std::move(session.SpareRows);
  stmt->Rows.Clear();
  session.SpareRows = TRows();
  // The session's statement cache: a text compiled before is taken again.
  auto cached = session.Cache.find(sql);
  if (cached != session.Cache.end()) {
    stmt->Prepared = cached->second;
    session.Cache.erase(cached);
  }
  stmt->Sql = std::move(sql);
  return stmt.release();
}

// Because Prepare took the compiled statement out of the cache, dropping it just means not putting
// it back.
void Release(OCIStmt* stmt, bool dropFromCache) noexcept {
  std::unique_ptr<OCIStmt> owned(stmt);
  TSession& session = *owned->Session;
  // Row memory up to a few megabytes is kept for the session's next statement.
  constexpr size_t kSpareBytes = 4 << 20;
  TRows& rows = owned->Rows;
  // Memory is kept only up to 4 << 20 = 4194304 bytes and only if it holds at least as many values
  // as the present spare, so a small statement does not push out a larger buffer.
  if (!session.LoggedOff &&
      rows.Values.capacity() * sizeof(TValue) + rows.Arena.capacity() <= kSpareBytes &&
      rows.Values.capacity() >= session.SpareRows.Values.capacity()) {
    rows.Clear();
    session.SpareRows = std::move(rows);
  }
  if (owned->Prepared == nullptr) return;
  // A cached statement must hold no read lock and no values from its last user.
  sqlite3_reset(owned->Prepared);
  sqlite3_clear_bindings(owned->Prepared);
  // When two statements with the same text were open, the first released goes into the cache and
  // the second is finalized.
  if (!dropFromCache && !session.LoggedOff && session.Cache.count(owned->Sql) == 0 &&
      session.Cache.size() < 64) {
    session.Cache[owned->Sql] = owned->Prepared;
  } else {
    sqlite3_finalize(owned->Prepared);
  }
  owned->Prepared = nullptr;
}

OCIBind* BindByName(OCIStmt& stmt, std::string_view placeholder, void* value, sb8 valueSize,
                    ub2 dty, sb2* indicator, ub4* length, ub2* returnCode, ub4 mode) {
  if (!placeholder.empty() && placeholder.front() == ':') placeholder.remove_prefix(1);
  std::string name(placeholder);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool known =
      std::find(stmt.Inputs.begin(), stmt.Inputs.end(), name) != stmt.Inputs.end() ||
      std::find(stmt.Outputs.begin(), stmt.Outputs.end(), name) != stmt.Outputs.end();
  if (!known) Fail(1036, "illegal variable name/number");
  // A value bound without a buffer: Oracle's own drivers never do it (a
  // NULL goes as a buffer of one byte with indicator -1, ODPI-C dpiVar.c),
  // and the client's behaviour for it is not documented.
  if (value == nullptr && (mode & OCI_DATA_AT_EXEC) == 0) TWorld::Get().Misuses.fetch_add(1);
  switch (dty) {
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_STR:
    case SQLT_INT:
    case SQLT_FLT:
    case SQLT_BDOUBLE:
    case SQLT_DAT:
      break;
    default:
      Fail(3115, "unsupported network datatype or representation");
  }
  OCIBind* bind = FindBind(stmt, name);
  if (bind == nullptr) {
    stmt.Binds.push_back(std::make_unique<OCIBind>());
    bind = stmt.Binds.back().get();
    bind->Stmt = &stmt;
    bind->Name = name;
  }
  bind->Value = value;
  bind->ValueSize = valueSize;
  bind->Dty = dty;
  bind->Indicator = indicator;
  bind->Length = length;
  bind->ReturnCode = returnCode;
  bind->Mode = mode;
  bind->InCallback = nullptr;
  bind->OutCallback = nullptr;
  return bind;
}

sword Execute(TCallContext& context, OCIStmt& stmt, OCIError& error, ub4 iters, ub4 mode) {
  TSession& session = *stmt.Session;
  ResetResults(stmt);
  const TStatementClass kind = ClassOf(stmt);
  if (kind == TStatementClass::Dml && iters == 0) Fail(24333, "zero iteration count");
  AtServer(context, &session);
  TWorld::Get().RoundTrip(kOciDoubleRoundTripExecute);
  // Describe-only (a query) and parse-only (any other statement) run nothing.
  const bool describeOnly = (mode & (OCI_DESCRIBE_ONLY | OCI_PARSE_ONLY)) != 0;
  if (!describeOnly) CheckBinds(stmt);
  switch (kind) {
    case TStatementClass::AlterSession:
      TWorld::Get().RoundTrip(kOciDoubleRoundTripAlterSession);
      ApplySessionSettings(session, stmt);
      stmt.Executed = true;
      return OCI_SUCCESS;
    case TStatementClass::SetTransaction:
      SetTransaction(session, stmt);
      stmt.Executed = true;
      return OCI_SUCCESS;
    case TStatementClass::PlSql:
      Fail(6550, "PL/SQL compilation error (the OCI double runs no PL/SQL)");
    default:
      break;
  }
  sqlite3* db = session.Db.get();
  if (kind == TStatementClass::Ddl) {
    // DDL commits what is open, before and after itself.
    session.ReadOnlyTransaction = false;
    if (sqlite3_get_autocommit(db) == 0 &&
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RaiseSqliteError(db, SQLITE_ERROR);
    }
  }
  // Oracle's rules that SQLite lacks are checked before the text is compiled
  // (a compiled text from the cache has passed them).
  if (kind == TStatementClass::Query && stmt.Prepared == nullptr) CheckInlineViewColumns(stmt.Sql);
  Compile(session, stmt);
  if (describeOnly) {
    // Parsed (and a query's columns described); nothing runs.
    for (int i = 0; i < sqlite3_column_count(stmt.Prepared); ++i)
      stmt.Columns.push_back(DescribeFromDeclaration(stmt.Prepared, i));
    stmt.IsQuery = kind == TStatementClass::Query;
    return OCI_SUCCESS;
  }
  BindValues(stmt);
  const bool writes = sqlite3_stmt_readonly(stmt.Prepared) == 0;
  if (writes && session.ReadOnlyTransaction) {
    Fail(1456, "may not perform insert/delete/update operation inside a READ ONLY transaction");
  }
  bool began = false;
  if ((writes || stmt.LocksRows) && kind != TStatementClass::Ddl &&
      sqlite3_get_autocommit(db) != 0) {
    // The first change begins the transaction (the write lock at once, so
    // that two writers wait for each other instead of failing).
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RaiseSqliteError(db, sqlite3_extended_errcode(db));
    }
    began = true;
  }
  sword status = OCI_SUCCESS;
  try {
    if (!writes && sqlite3_column_count(stmt.Prepared) > 0) {
      RunQuery(session, stmt);
      stmt.Executed = true;
      if (iters > 0) status = Fetch(context, stmt, error, iters);
    } else {
      if (!RunChange(session, stmt)) {
        error.Set(24345, "A Truncation or null fetch error occurred");
        status = OCI_SUCCESS_WITH_INFO;
      }
      stmt.Executed = true;
    }
  } catch (...) {
    // A failed statement leaves the transaction as it was before it.
    if (began && sqlite3_get_autocommit(db) == 0) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    throw;
  }
  if ((mode & OCI_COMMIT_ON_SUCCESS) != 0 && sqlite3_get_autocommit(db) == 0) {
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      RaiseSqliteError(db, sqlite3_extended_errcode(db));
    }
  }
  return status;
}

}  // namespace ocidouble
