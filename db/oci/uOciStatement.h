#pragma once
// One statement of an Oracle session behind the driver contract. Internal
// to the Oracle backend.
//
// Prepared with OCIStmtPrepare2 (the session's statement cache), released
// with OCIStmtRelease (a failed one is dropped from the cache). Variables are
// bound by name at Execute from buffers the statement keeps until the next
// Execute; "returning ... into" outputs are bound with OCI_DATA_AT_EXEC and
// callbacks. A query runs with 0 iterations, is described and defined once,
// and is fetched 100 rows a call into per-column text buffers.
//
// Threads: one thread at a time, with its connection.

#include <memory>
#include <string>
#include <vector>

#include "db/oci/uOciApi.h"
#include "db/oci/uOciBlocks.h"
#include "db/uDbDriver.h"
#include "db/uDbSqlScan.h"

class TOciConnection;
class TOciShared;

class TOciStatement final : public TDbStatement {
 public:
  // Prepares sql on the connection (raises EDatabaseError).
  TOciStatement(TOciConnection& connection, const std::string& sql);
  ~TOciStatement() override;

  std::size_t ParameterCount() const override { return FParameters->size(); }
  const std::string& ParameterName(std::size_t index) const override {
    return FParameters->at(index).Name;
  }
  bool ParameterIsOutput(std::size_t index) const override { return FParameters->at(index).Output; }
  void Bind(std::size_t index, const TDbValue& value) override;
  void Execute() override;
  std::int64_t RowsAffected() const override { return FRows; }
  TDbValue OutputValue(std::size_t index) const override;
  bool Eof() const override { return !FHasRow; }
  void Next() override;
  int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
  std::string ColumnName(int index) const override;
  std::string_view ColumnText(int index) override;
  bool ColumnIsNull(int index) const override;
  void Close() override;
  // OCIStmtExecute in describe-only mode for a query (parsed, its columns
  // described) and in parse-only mode for any other statement, as Oracle's
  // own drivers do (node-oracledb, python-oracledb): nothing runs and
  // nothing is bound.
  void DescribeOnly() override;

  // The connection ends: release the statement now.
  void Detach() noexcept;
  // For the out-bind callback: OCI_ATTR_ROWS_RETURNED of the bind.
  void ReadRowsReturned(oci::OCIBind* bind, oci::ub4& rows) noexcept;

  // What a "returning ... into" output receives through the callbacks.
  struct TOutput {
    TOciStatement* Owner = nullptr;
    std::vector<char> Buffer;
    oci::ub4 Length = 0;
    oci::sb2 Indicator = -1;
    oci::ub2 ReturnCode = 0;
    oci::ub4 Rows = 0;
    oci::sb2 NullIndicator = -1;  // what the in-bind callback supplies
    // Rows after the first land here (the contract delivers one row).
    std::vector<char> Spare;
    oci::ub4 SpareLength = 0;
    oci::sb2 SpareIndicator = 0;
    oci::ub2 SpareReturnCode = 0;
  };

 private:
  struct TInput {
    TDbValue Value;
    bool Bound = false;
  };
  // What the client reads during Execute, kept until the next one.
  struct TBindBuffer {
    std::string Text;
    std::int64_t Integer = 0;
    double Float = 0.0;
    unsigned char Date[7] = {};
    char Spare = 0;  // the one byte a NULL is bound with
    oci::sb2 Indicator = 0;
  };
  struct TColumn {
    std::string Name;
    oci::ub2 Type = 0;
    oci::ub4 Width = 0;  // bytes per row in Buffer
    // kOciFetchRows * Width bytes of FFetchBlock, written by the client at
    // fetch.
    char* Buffer = nullptr;
    std::vector<oci::sb2> Indicators;
    std::vector<oci::ub4> Lengths;
    std::vector<oci::ub2> ReturnCodes;
  };

  TOciConnection& Connection() const;
  void BindAll();
  void Describe();
  // Prepares sql on the connection's session (FStmt, FQuery).
  void PrepareText(const std::string& sql);
  void FetchBatch();
  void CheckColumn(int index) const;
  void Release() noexcept;

  TOciConnection* FConnection;  // null once detached
  oci::OCIStmt* FStmt = nullptr;
  std::shared_ptr<const std::vector<TSqlParameter>> FParameters;
  bool FQuery = false;
  bool FFailed = false;  // drop from the statement cache at release
  std::string FSql;
  std::vector<TInput> FInputs;
  std::vector<TBindBuffer> FBuffers;
  std::vector<std::unique_ptr<TOutput>> FOutputs;  // per parameter; null for inputs
  bool FDescribed = false;
  std::vector<TColumn> FColumns;
  // The columns' text buffers in one block, borrowed from the driver's
  // spare blocks and given back when the statement ends (a page's buffers
  // are large: allocating and freeing them per request costs more than the
  // reads).
  std::shared_ptr<TOciShared> FShared;
  TOciBlock FFetchBlock;
  oci::ub4 FBatchRows = 0;  // rows in the current batch
  oci::ub4 FRow = 0;        // the current row in the batch
  bool FLastBatch = false;  // the client said OCI_NO_DATA
  bool FHasRow = false;
  std::int64_t FRows = 0;
};

// Rows per fetch call (and rows prefetched by the execute of a query).
inline constexpr oci::ub4 kOciFetchRows = 100;
