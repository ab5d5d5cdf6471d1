#include "db/oci/uOciStatement.h"

#include <algorithm>

#include "db/oci/uOciConnection.h"
#include "db/uDbDates.h"
#include "db/uDbError.h"

namespace {

// Largest value a "returning ... into" output receives (keys and short texts).
constexpr oci::ub4 kOutputBytes = 4000;
// Widths of the text buffers of a fetch, per column type.
constexpr oci::ub4 kBytesPerCharacter = 4;  // UTF-8
constexpr oci::ub4 kNumberTextBytes = 64;   // the longest number text is 40 digits and signs
constexpr oci::ub4 kDateTextBytes = 32;     // "YYYY-MM-DDTHH:MM:SS" (19), with room

oci::OraText* Text(const std::string& text) {
  return reinterpret_cast<oci::OraText*>(const_cast<char*>(text.data()));
}

// The in-bind callback of a returning output: no value goes in.
oci::sb4 ReturningIn(void* context, oci::OCIBind*, oci::ub4, oci::ub4, void** buffer,
                     oci::ub4* length, oci::ub1* piece, void** indicator) {
  auto* output = static_cast<TOciStatement::TOutput*>(context);
  *buffer = nullptr;
  *length = 0;
  *piece = oci::OCI_ONE_PIECE;
  output->NullIndicator = oci::OCI_IND_NULL;
  *indicator = &output->NullIndicator;
  return oci::OCI_CONTINUE;
}

// The out-bind callback: called once per returned row; the first row's value
// is kept, later ones go to a spare buffer.
oci::sb4 ReturningOut(void* context, oci::OCIBind* bind, oci::ub4, oci::ub4 index, void** buffer,
                      oci::ub4** length, oci::ub1* piece, void** indicator, oci::ub2** returnCode) {
  auto* output = static_cast<TOciStatement::TOutput*>(context);
  *piece = oci::OCI_ONE_PIECE;
  if (index == 0) {
    output->Rows = 0;
    output->Owner->ReadRowsReturned(bind, output->Rows);
    output->Length = static_cast<oci::ub4>(output->Buffer.size());
    *buffer = output->Buffer.data();
    *length = &output->Length;
    *indicator = &output->Indicator;
    *returnCode = &output->ReturnCode;
  } else {
    output->Spare.resize(kOutputBytes);
    output->SpareLength = kOutputBytes;
    *buffer = output->Spare.data();
    *length = &output->SpareLength;
    *indicator = &output->SpareIndicator;
    *returnCode = &output->SpareReturnCode;
  }
  return oci::OCI_CONTINUE;
}

bool IsCharacterType(oci::ub2 type) {
  return type == oci::SQLT_CHR || type == oci::SQLT_AFC || type == oci::SQLT_VCS;
}

bool IsNumberType(oci::ub2 type) {
  return type == oci::SQLT_NUM || type == oci::SQLT_INT || type == oci::SQLT_FLT ||
         type == oci::SQLT_VNU;
}

bool IsDateType(oci::ub2 type) { return type == oci::SQLT_DAT || type == oci::SQLT_ODT; }

// The 7-byte SQLT_DAT form of an ISO date text.
void EncodeDate(const std::string& iso, unsigned char (&date)[7]) {
  const std::optional<TDbDateParts> parts = ParseIsoDate(iso);
  if (!parts) {
    throw EDatabaseError(DbErrorCode::kLiteralMismatch,
                         "literal does not match format string (a date variable)");
  }
  date[0] = static_cast<unsigned char>(parts->Year / 100 + 100);
  date[1] = static_cast<unsigned char>(parts->Year % 100 + 100);
  date[2] = static_cast<unsigned char>(parts->Month);
  date[3] = static_cast<unsigned char>(parts->Day);
  date[4] = static_cast<unsigned char>(parts->Hour + 1);
  date[5] = static_cast<unsigned char>(parts->Minute + 1);
  date[6] = static_cast<unsigned char>(parts->Second + 1);
}

}  // namespace

TOciStatement::TOciStatement(TOciConnection& connection, const std::string& sql)
    : FConnection(&connection),
      FParameters(connection.Shared().Parameters(sql)),
      FShared(connection.SharedPointer()) {
  PrepareText(sql);
  FInputs.resize(FParameters->size());
  FOutputs.resize(FParameters->size());
  for (size_t i = 0; i < FParameters->size(); ++i) {
    if (!(*FParameters)[i].Output) continue;
    auto output = std::make_unique<TOutput>();
    output->Owner = this;
    output->Buffer.resize(kOutputBytes);
    FOutputs[i] = std::move(output);
  }
}

void TOciStatement::PrepareText(const std::string& sql) {
  TOciConnection& connection = *FConnection;
  const TOciCalls& api = connection.Api();
  connection.Check(api.OCIStmtPrepare2(connection.Service(), &FStmt, connection.Error(), Text(sql),
                                       static_cast<oci::ub4>(sql.size()), nullptr, 0,
                                       oci::OCI_NTV_SYNTAX, oci::OCI_DEFAULT),
                   "OCIStmtPrepare2");
  FSql = sql;
  FFailed = false;
  FDescribed = false;
  oci::ub2 type = 0;
  const oci::sword status = api.OCIAttrGet(FStmt, oci::OCI_HTYPE_STMT, &type, nullptr,
                                           oci::OCI_ATTR_STMT_TYPE, connection.Error());
  if (status != oci::OCI_SUCCESS) {
    const TOciFailure failure = connection.Failure(status, "OCIAttrGet");
    api.OCIStmtRelease(FStmt, connection.Error(), nullptr, 0, oci::OCI_STRLS_CACHE_DELETE);
    FStmt = nullptr;
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  }
  FQuery = type == oci::OCI_STMT_SELECT;
}

TOciStatement::~TOciStatement() {
  if (FConnection != nullptr) FConnection->Forget(this);
  Release();
  FShared->Blocks().Give(std::move(FFetchBlock));
}

void TOciStatement::Release() noexcept {
  if (FStmt == nullptr || FConnection == nullptr) return;
  FConnection->Api().OCIStmtRelease(FStmt, FConnection->Error(), nullptr, 0,
                                    FFailed ? oci::OCI_STRLS_CACHE_DELETE : oci::OCI_DEFAULT);
  FStmt = nullptr;
}

void TOciStatement::Detach() noexcept {
  Release();
  FConnection = nullptr;
  FHasRow = false;
}

TOciConnection& TOciStatement::Connection() const {
  if (FConnection == nullptr || FStmt == nullptr) {
    throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to ORACLE");
  }
  FConnection->CheckAlive();
  return *FConnection;
}

void TOciStatement::ReadRowsReturned(oci::OCIBind* bind, oci::ub4& rows) noexcept {
  if (FConnection == nullptr) return;
  FConnection->Api().OCIAttrGet(bind, oci::OCI_HTYPE_BIND, &rows, nullptr,
                                oci::OCI_ATTR_ROWS_RETURNED, FConnection->Error());
}

void TOciStatement::Bind(std::size_t index, const TDbValue& value) {
  TInput& input = FInputs.at(index);
  input.Value = value;
  input.Bound = true;
}

void TOciStatement::BindAll() {
  TOciConnection& connection = *FConnection;
  const TOciCalls& api = connection.Api();
  FBuffers.assign(FParameters->size(), TBindBuffer{});
  for (size_t i = 0; i < FParameters->size(); ++i) {
    const TSqlParameter& parameter = (*FParameters)[i];
    const std::string placeholder = ":" + parameter.Name;
    oci::OCIBind* bind = nullptr;
    if (parameter.Output) {
      TOutput& output = *FOutputs[i];
      output.Rows = 0;
      output.Indicator = oci::OCI_IND_NULL;
      output.Length = 0;
      connection.Check(api.OCIBindByName2(FStmt, &bind, connection.Error(), Text(placeholder),
                                          static_cast<oci::sb4>(placeholder.size()), nullptr,
                                          kOutputBytes, oci::SQLT_CHR, nullptr, nullptr, nullptr, 0,
                                          nullptr, oci::OCI_DATA_AT_EXEC),
                       "OCIBindByName2");
      connection.Check(
          api.OCIBindDynamic(bind, connection.Error(), &output, ReturningIn, &output, ReturningOut),
          "OCIBindDynamic");
      continue;
    }
    const TInput& input = FInputs[i];
    if (!input.Bound) {
      throw EDatabaseError(DbErrorCode::kNotAllVariablesBound,
                           "not all variables bound (:" + parameter.Name + ")");
    }
    TBindBuffer& buffer = FBuffers[i];
    // A NULL goes as a text buffer of one byte with indicator -1, as
    // ODPI-C binds it (dpiVar.c): never without a buffer.
    void* value = &buffer.Spare;
    oci::sb8 size = 1;
    oci::ub2 type = oci::SQLT_CHR;
    buffer.Indicator = oci::OCI_IND_NULL;
    switch (input.Value.Type) {
      case TDbType::Null:
        break;
      case TDbType::Text:
        // Oracle reads the empty text as NULL.
        if (input.Value.Text.empty()) break;
        buffer.Text = input.Value.Text;
        buffer.Indicator = oci::OCI_IND_NOTNULL;
        value = buffer.Text.data();
        size = static_cast<oci::sb8>(buffer.Text.size());
        break;
      case TDbType::Integer:
        buffer.Indicator = oci::OCI_IND_NOTNULL;
        buffer.Integer = input.Value.Integer;
        value = &buffer.Integer;
        size = sizeof buffer.Integer;
        type = oci::SQLT_INT;
        break;
      case TDbType::Float:
        buffer.Indicator = oci::OCI_IND_NOTNULL;
        buffer.Float = input.Value.Float;
        value = &buffer.Float;
        size = sizeof buffer.Float;
        type = oci::SQLT_FLT;
        break;
      case TDbType::Date:
        if (!input.Value.Text.empty()) {
          buffer.Indicator = oci::OCI_IND_NOTNULL;
          EncodeDate(input.Value.Text, buffer.Date);
          value = buffer.Date;
          size = sizeof buffer.Date;
          type = oci::SQLT_DAT;
        }
        break;
    }
    connection.Check(
        api.OCIBindByName2(FStmt, &bind, connection.Error(), Text(placeholder),
                           static_cast<oci::sb4>(placeholder.size()), value, size, type,
                           &buffer.Indicator, nullptr, nullptr, 0, nullptr, oci::OCI_DEFAULT),
        "OCIBindByName2");
  }
}

void TOciStatement::Execute() {
  TOciConnection& connection = Connection();
  const TOciCalls& api = connection.Api();
  FHasRow = false;
  FRows = 0;
  FBatchRows = 0;
  FRow = 0;
  FLastBatch = false;
  for (int attempt = 0;; ++attempt) {
    TOciFailure failure;
    try {
      BindAll();
      connection.BeforeExecute();  // the session settings may be its first round trip
      if (FQuery) {
        // The execute brings the first rows along, one more than a fetch
        // takes: a page of up to 100 rows is then read, and its end known, in
        // the execute's round trip.
        oci::ub4 prefetch = kOciFetchRows + 1;
        connection.Check(api.OCIAttrSet(FStmt, oci::OCI_HTYPE_STMT, &prefetch, 0,
                                        oci::OCI_ATTR_PREFETCH_ROWS, connection.Error()),
                         "OCIAttrSet");
      } else {
        connection.NoteTransaction();
      }
      const oci::sword status =
          api.OCIStmtExecute(connection.Service(), FStmt, connection.Error(), FQuery ? 0 : 1, 0,
                             nullptr, nullptr, oci::OCI_DEFAULT);
      if (status == oci::OCI_SUCCESS || status == oci::OCI_SUCCESS_WITH_INFO ||
          (FQuery && status == oci::OCI_NO_DATA)) {
        break;
      }
      FFailed = true;
      failure = connection.Failure(status, "OCIStmtExecute");
    } catch (const EDatabaseError& e) {
      failure = {e.ErrorCode(), e.Message()};
      if (attempt > 0 || !connection.MayReplaceSession(failure)) throw;
    }
    if (attempt == 0 && connection.MayReplaceSession(failure)) {
      // The pooled session died before this, its first statement, reached
      // the database (a restart between the checkout and the execute):
      // nothing of it can have been committed, so the statement runs once
      // more on another session.
      Release();
      connection.ReplaceSession(failure);
      PrepareText(FSql);
      continue;
    }
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  }
  connection.NoteUsed();
  if (!FQuery) {
    oci::ub4 rows = 0;
    connection.Check(api.OCIAttrGet(FStmt, oci::OCI_HTYPE_STMT, &rows, nullptr,
                                    oci::OCI_ATTR_ROW_COUNT, connection.Error()),
                     "OCIAttrGet");
    FRows = rows;
    return;
  }
  if (!FDescribed) Describe();
  FetchBatch();
}

void TOciStatement::DescribeOnly() {
  TOciConnection& connection = Connection();
  connection.BeforeExecute();
  const oci::sword status = connection.Api().OCIStmtExecute(
      connection.Service(), FStmt, connection.Error(), FQuery ? 0 : 1, 0, nullptr, nullptr,
      FQuery ? oci::OCI_DESCRIBE_ONLY : oci::OCI_PARSE_ONLY);
  if (status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO) {
    FFailed = true;
    connection.Fail(status, "OCIStmtExecute");
  }
}

void TOciStatement::Describe() {
  TOciConnection& connection = *FConnection;
  const TOciCalls& api = connection.Api();
  oci::ub4 count = 0;
  connection.Check(api.OCIAttrGet(FStmt, oci::OCI_HTYPE_STMT, &count, nullptr,
                                  oci::OCI_ATTR_PARAM_COUNT, connection.Error()),
                   "OCIAttrGet");
  std::vector<TColumn> columns(count);
  for (oci::ub4 i = 0; i < count; ++i) {
    TColumn& column = columns[i];
    void* param = nullptr;
    connection.Check(api.OCIParamGet(FStmt, oci::OCI_HTYPE_STMT, connection.Error(), &param, i + 1),
                     "OCIParamGet");
    oci::ub2 dataSize = 0, charSize = 0;
    oci::OraText* name = nullptr;
    oci::ub4 nameLength = 0;
    oci::sword status = api.OCIAttrGet(param, oci::OCI_DTYPE_PARAM, &column.Type, nullptr,
                                       oci::OCI_ATTR_DATA_TYPE, connection.Error());
    if (status == oci::OCI_SUCCESS) {
      status = api.OCIAttrGet(param, oci::OCI_DTYPE_PARAM, &dataSize, nullptr,
                              oci::OCI_ATTR_DATA_SIZE, connection.Error());
    }
    if (status == oci::OCI_SUCCESS) {
      status = api.OCIAttrGet(param, oci::OCI_DTYPE_PARAM, &charSize, nullptr,
                              oci::OCI_ATTR_CHAR_SIZE, connection.Error());
    }
    if (status == oci::OCI_SUCCESS) {
      status = api.OCIAttrGet(param, oci::OCI_DTYPE_PARAM, &name, &nameLength, oci::OCI_ATTR_NAME,
                              connection.Error());
    }
    if (status == oci::OCI_SUCCESS && name != nullptr) {
      column.Name.assign(reinterpret_cast<const char*>(name), nameLength);
    }
    api.OCIDescriptorFree(param, oci::OCI_DTYPE_PARAM);
    connection.Check(status, "OCIAttrGet");
    if (IsCharacterType(column.Type)) {
      // Width in characters, each up to 4 bytes in UTF-8 (the database's
      // byte width may be that of a single-byte character set).
      const oci::ub4 characters = charSize != 0 ? charSize : dataSize;
      column.Width = std::max<oci::ub4>(1, characters * kBytesPerCharacter);
    } else if (IsNumberType(column.Type) || column.Type == oci::SQLT_BDOUBLE ||
               column.Type == oci::SQLT_IBDOUBLE || column.Type == 21 || column.Type == 100) {
      column.Width = kNumberTextBytes;
    } else if (IsDateType(column.Type)) {
      column.Width = kDateTextBytes;
    } else {
      throw EDatabaseError(932, "inconsistent datatypes: column " + column.Name +
                                    " has a type this server does not read (type code " +
                                    std::to_string(column.Type) + ")");
    }
  }
  size_t total = 0;
  for (const TColumn& column : columns) total += static_cast<size_t>(column.Width) * kOciFetchRows;
  if (FFetchBlock.Size < total) {
    FShared->Blocks().Give(std::move(FFetchBlock));
    FFetchBlock = FShared->Blocks().Take(total);
  }
  size_t offset = 0;
  for (oci::ub4 i = 0; i < count; ++i) {
    TColumn& column = columns[i];
    column.Buffer = FFetchBlock.Data.get() + offset;
    offset += static_cast<size_t>(column.Width) * kOciFetchRows;
    column.Indicators.resize(kOciFetchRows);
    column.Lengths.resize(kOciFetchRows);
    column.ReturnCodes.resize(kOciFetchRows);
    oci::OCIDefine* define = nullptr;
    connection.Check(
        api.OCIDefineByPos2(FStmt, &define, connection.Error(), i + 1, column.Buffer, column.Width,
                            oci::SQLT_CHR, column.Indicators.data(), column.Lengths.data(),
                            column.ReturnCodes.data(), oci::OCI_DEFAULT),
        "OCIDefineByPos2");
  }
  FColumns = std::move(columns);
  FDescribed = true;
}

void TOciStatement::FetchBatch() {
  TOciConnection& connection = *FConnection;
  const TOciCalls& api = connection.Api();
  FRow = 0;
  FBatchRows = 0;
  FHasRow = false;
  if (FLastBatch) return;
  const oci::sword status = api.OCIStmtFetch2(FStmt, connection.Error(), kOciFetchRows,
                                              oci::OCI_FETCH_NEXT, 0, oci::OCI_DEFAULT);
  TOciFailure failure;
  const bool failed = status != oci::OCI_SUCCESS && status != oci::OCI_SUCCESS_WITH_INFO &&
                      status != oci::OCI_NO_DATA;
  if (failed) failure = connection.Failure(status, "OCIStmtFetch2");
  // The number delivered, read after every call: the last batch comes with
  // OCI_NO_DATA and rows still in it.
  oci::ub4 rows = 0;
  if (!failed || failure.Code == 1406 || failure.Code == 24345) {
    connection.Check(api.OCIAttrGet(FStmt, oci::OCI_HTYPE_STMT, &rows, nullptr,
                                    oci::OCI_ATTR_ROWS_FETCHED, connection.Error()),
                     "OCIAttrGet");
  }
  rows = std::min(rows, kOciFetchRows);
  // A value cut short is an error, never a short value.
  for (const TColumn& column : FColumns) {
    for (oci::ub4 row = 0; row < rows; ++row) {
      if (column.ReturnCodes[row] == 1406) {
        throw EDatabaseError(1406, "fetched column value truncated (column " + column.Name + ")");
      }
    }
  }
  if (failed) {
    if (failure.Code == 24345 || failure.Code == 1406) {
      throw EDatabaseError(1406, "fetched column value truncated");
    }
    throw EDatabaseError(failure.Code, failure.Text, failure.Code);
  }
  FLastBatch = status == oci::OCI_NO_DATA;
  FBatchRows = rows;
  FHasRow = rows > 0;
}

void TOciStatement::Next() {
  Connection();
  if (!FHasRow) return;
  if (++FRow < FBatchRows) return;
  FetchBatch();
}

void TOciStatement::CheckColumn(int index) const {
  if (index < 0 || index >= static_cast<int>(FColumns.size())) {
    throw EDatabaseError(DbErrorCode::kInvalidIdentifier,
                         "invalid identifier (no field " + std::to_string(index) + ")");
  }
  if (!FHasRow) throw EDatabaseError(1002, "fetch out of sequence");
}

std::string TOciStatement::ColumnName(int index) const {
  Connection();
  if (index < 0 || index >= static_cast<int>(FColumns.size())) {
    throw EDatabaseError(DbErrorCode::kInvalidIdentifier,
                         "invalid identifier (no field " + std::to_string(index) + ")");
  }
  return FColumns[static_cast<size_t>(index)].Name;
}

std::string_view TOciStatement::ColumnText(int index) {
  Connection();
  CheckColumn(index);
  const TColumn& column = FColumns[static_cast<size_t>(index)];
  if (column.Indicators[FRow] == oci::OCI_IND_NULL) return {};
  return {column.Buffer + static_cast<size_t>(FRow) * column.Width,
          std::min<size_t>(column.Lengths[FRow], column.Width)};
}

bool TOciStatement::ColumnIsNull(int index) const {
  Connection();
  CheckColumn(index);
  return FColumns[static_cast<size_t>(index)].Indicators[FRow] == oci::OCI_IND_NULL;
}

TDbValue TOciStatement::OutputValue(std::size_t index) const {
  if (index >= FOutputs.size() || !FOutputs[index]) {
    throw EDatabaseError(1036,
                         "illegal variable name/number (no output " + std::to_string(index) + ")");
  }
  const TOutput& output = *FOutputs[index];
  if (output.Rows == 0 || output.Indicator == oci::OCI_IND_NULL) return TDbValue::Null();
  return TDbValue::OfText(
      std::string(output.Buffer.data(), std::min<size_t>(output.Length, output.Buffer.size())));
}

void TOciStatement::Close() {
  FHasRow = false;
  FBatchRows = 0;
  FLastBatch = true;
}
