#include "db/uOracleQuery.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "db/uDbDates.h"
#include "db/uDbError.h"
#include "db/uOracleSession.h"

namespace {

std::string VariableName(const std::string& name) {
  std::string out = !name.empty() && name[0] == ':' ? name.substr(1) : name;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

[[noreturn]] void RaiseUnknownVariable(const std::string& name) {
  throw EDatabaseError(DbErrorCode::kIllegalVariableName,
                       "illegal variable name/number (" + name + ")");
}

[[noreturn]] void RaiseConvert(std::string_view text, const char* what) {
  throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return std::string(text);
}

std::string ValueText(const TDbValue& value) {
  switch (value.Type) {
    case TDbType::Null:
      return {};
    case TDbType::Text:
    case TDbType::Date:
      return value.Text;
    case TDbType::Integer:
      return std::to_string(value.Integer);
    case TDbType::Float: {
      char buffer[64];
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.Float);
      return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
  }
  return {};
}

}  // namespace

TOracleQuery::TOracleQuery() = default;

TOracleQuery::TOracleQuery(TOracleSession& session) : FSession(&session) {}

TOracleQuery::~TOracleQuery() { Close(); }

void TOracleQuery::SetSession(TOracleSession& session) {
  Close();
  FSession = &session;
}

void TOracleQuery::AddSQL(std::string_view line) {
  Close();
  if (!FSQL.empty()) FSQL += '\n';
  FSQL += line;
}

void TOracleQuery::ClearSQL() {
  Close();
  FSQL.clear();
}

void TOracleQuery::SetSQL(std::string_view text) {
  Close();
  FSQL.assign(text);
}

void TOracleQuery::DeclareVariable(const std::string& name, TOracleVariableType type) {
  const std::string key = VariableName(name);
  if (key.empty()) RaiseUnknownVariable(name);
  for (TVariable& variable : FVariables) {
    if (variable.Name == key) {
      variable.Type = type;
      variable.Value = TDbValue::Null();
      return;
    }
  }
  FVariables.push_back({key, type, TDbValue::Null()});
}

void TOracleQuery::DeleteVariables() { FVariables.clear(); }

TOracleQuery::TVariable& TOracleQuery::Find(const std::string& name) {
  const std::string key = VariableName(name);
  for (TVariable& variable : FVariables) {
    if (variable.Name == key) return variable;
  }
  RaiseUnknownVariable(name);
}

const TOracleQuery::TVariable* TOracleQuery::FindOrNull(const std::string& name) const {
  const std::string key = VariableName(name);
  for (const TVariable& variable : FVariables) {
    if (variable.Name == key) return &variable;
  }
  return nullptr;
}

// Converts the value to the variable's declared type.
void TOracleQuery::Assign(TVariable& variable, TDbValue value) {
  if (value.Type == TDbType::Null) {
    variable.Value = std::move(value);
    return;
  }
  switch (variable.Type) {
    case otString:
      variable.Value = TDbValue::OfText(ValueText(value));
      return;
    case otInteger:
      if (value.Type == TDbType::Float) {
        variable.Value = TDbValue::OfInteger(std::llround(value.Float));
      } else if (value.Type == TDbType::Integer) {
        variable.Value = value;
      } else {
        const std::string text = Trimmed(value.Text);
        std::int64_t number = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
          RaiseConvert(value.Text, "integer value");
        }
        variable.Value = TDbValue::OfInteger(number);
      }
      return;
    case otFloat:
      if (value.Type == TDbType::Integer) {
        variable.Value = TDbValue::OfFloat(static_cast<double>(value.Integer));
      } else if (value.Type == TDbType::Float) {
        variable.Value = value;
      } else {
        const std::string text = Trimmed(value.Text);
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number)) {
          RaiseConvert(value.Text, "floating point value");
        }
        variable.Value = TDbValue::OfFloat(number);
      }
      return;
    case otDate: {
      std::optional<std::string> iso;
      if (value.Type == TDbType::Float) {
        iso = IsoFromDateTime(value.Float);
      } else if (value.Type == TDbType::Integer) {
        iso = IsoFromDateTime(static_cast<double>(value.Integer));
      } else if (auto parts = ParseIsoDate(Trimmed(value.Text))) {
        iso = FormatIsoDate(*parts);
      }
      if (!iso) RaiseConvert(ValueText(value), "date and time");
      variable.Value = TDbValue::OfDate(std::move(*iso));
      return;
    }
  }
}

void TOracleQuery::SetVariable(const std::string& name, std::string_view value) {
  Assign(Find(name), TDbValue::OfText(std::string(value)));
}
void TOracleQuery::SetVariable(const std::string& name, const char* value) {
  Assign(Find(name), value ? TDbValue::OfText(value) : TDbValue::Null());
}
void TOracleQuery::SetVariable(const std::string& name, const std::string& value) {
  Assign(Find(name), TDbValue::OfText(value));
}
void TOracleQuery::SetVariable(const std::string& name, int value) {
  Assign(Find(name), TDbValue::OfInteger(value));
}
void TOracleQuery::SetVariable(const std::string& name, std::int64_t value) {
  Assign(Find(name), TDbValue::OfInteger(value));
}
void TOracleQuery::SetVariable(const std::string& name, double value) {
  Assign(Find(name), TDbValue::OfFloat(value));
}
void TOracleQuery::SetVariableNull(const std::string& name) { Find(name).Value = TDbValue::Null(); }

void TOracleQuery::Execute() {
  if (FSession == nullptr) {
    throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to the database (no session)");
  }
  TDbConnection& connection = FSession->Connection();
  if (!FStatement) FStatement = connection.Prepare(FSQL);
  FRowsProcessed = 0;
  TDbStatement& statement = *FStatement;
  // Bind every variable the text uses; a missing one is refused by the
  // driver with ORA-01008, as Oracle does.
  for (size_t i = 0; i < statement.ParameterCount(); ++i) {
    if (statement.ParameterIsOutput(i)) continue;
    if (const TVariable* variable = FindOrNull(statement.ParameterName(i))) {
      statement.Bind(i, variable->Value);
    }
  }
  for (size_t i = 0; i < statement.ParameterCount(); ++i) {
    if (statement.ParameterIsOutput(i) && FindOrNull(statement.ParameterName(i)) == nullptr) {
      throw EDatabaseError(DbErrorCode::kNotAllVariablesBound,
                           "not all variables bound (:" + statement.ParameterName(i) + ")");
    }
  }
  statement.Execute();
  FRowsProcessed = statement.RowsAffected();
  for (size_t i = 0; i < statement.ParameterCount(); ++i) {
    if (!statement.ParameterIsOutput(i)) continue;
    TVariable& variable = Find(statement.ParameterName(i));
    TDbValue value = statement.OutputValue(i);
    variable.Value = value.Type == TDbType::Null ? value : TDbValue::OfText(ValueText(value));
  }
}

void TOracleQuery::DescribeOnly() {
  if (FSession == nullptr) {
    throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to the database (no session)");
  }
  if (!FStatement) FStatement = FSession->Connection().Prepare(FSQL);
  FRowsProcessed = 0;
  FStatement->DescribeOnly();
}

std::string TOracleQuery::GetVariable(int index) const {
  if (index < 0 || index >= static_cast<int>(FVariables.size())) {
    RaiseUnknownVariable("#" + std::to_string(index));
  }
  return ValueText(FVariables[static_cast<size_t>(index)].Value);
}

std::string TOracleQuery::GetVariable(const std::string& name) const {
  const TVariable* variable = FindOrNull(name);
  if (variable == nullptr) RaiseUnknownVariable(name);
  return ValueText(variable->Value);
}

TDbStatement& TOracleQuery::OpenStatement() const {
  if (!FStatement) {
    throw EDatabaseError(DbErrorCode::kInvalidCursor, "invalid cursor (the query is not open)");
  }
  return *FStatement;
}

bool TOracleQuery::Eof() const { return !FStatement || FStatement->Eof(); }

void TOracleQuery::Next() { OpenStatement().Next(); }

int TOracleQuery::FieldCount() const { return FStatement ? FStatement->ColumnCount() : 0; }

std::string TOracleQuery::FieldName(int index) const { return OpenStatement().ColumnName(index); }

std::string_view TOracleQuery::FieldAsString(int index) {
  return OpenStatement().ColumnText(index);
}

bool TOracleQuery::FieldIsNull(int index) const { return OpenStatement().ColumnIsNull(index); }

void TOracleQuery::Close() noexcept { FStatement.reset(); }
