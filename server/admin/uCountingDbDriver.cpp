#include "server/admin/uCountingDbDriver.h"

#include <utility>

#include "db/uDbError.h"
#include "server/admin/uOraErrorTable.h"

namespace {

// Runs call; an EDatabaseError it raises is counted and raised again.
template <class TCall>
decltype(auto) Counted(TOraErrorTable& errors, TCall&& call) {
  try {
    return call();
  } catch (const EDatabaseError& e) {
    errors.Count(e.ErrorCode());
    throw;
  }
}

class TCountingStatement final : public TDbStatement {
 public:
  TCountingStatement(std::unique_ptr<TDbStatement> inner, TOraErrorTable& errors)
      : FInner(std::move(inner)), FErrors(errors) {}

  std::size_t ParameterCount() const override { return FInner->ParameterCount(); }
  const std::string& ParameterName(std::size_t index) const override {
    return Counted(FErrors, [&]() -> const std::string& { return FInner->ParameterName(index); });
  }
  bool ParameterIsOutput(std::size_t index) const override {
    return Counted(FErrors, [&] { return FInner->ParameterIsOutput(index); });
  }
  void Bind(std::size_t index, const TDbValue& value) override {
    Counted(FErrors, [&] { FInner->Bind(index, value); });
  }
  void Execute() override {
    Counted(FErrors, [&] { FInner->Execute(); });
  }
  std::int64_t RowsAffected() const override { return FInner->RowsAffected(); }
  TDbValue OutputValue(std::size_t index) const override {
    return Counted(FErrors, [&] { return FInner->OutputValue(index); });
  }
  bool Eof() const override { return FInner->Eof(); }
  void Next() override {
    Counted(FErrors, [&] { FInner->Next(); });
  }
  int ColumnCount() const override { return FInner->ColumnCount(); }
  std::string ColumnName(int index) const override {
    return Counted(FErrors, [&] { return FInner->ColumnName(index); });
  }
  std::string_view ColumnText(int index) override {
    return Counted(FErrors, [&] { return FInner->ColumnText(index); });
  }
  bool ColumnIsNull(int index) const override {
    return Counted(FErrors, [&] { return FInner->ColumnIsNull(index); });
  }
  void Close() override {
    Counted(FErrors, [&] { FInner->Close(); });
  }

 private:
  const std::unique_ptr<TDbStatement> FInner;
  TOraErrorTable& FErrors;
};

class TCountingConnection final : public TDbConnection {
 public:
  TCountingConnection(std::unique_ptr<TDbConnection> inner, TOraErrorTable& errors)
      : FInner(std::move(inner)), FErrors(errors) {}

  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override {
    return std::make_unique<TCountingStatement>(
        Counted(FErrors, [&] { return FInner->Prepare(sql); }), FErrors);
  }
  void SetReadOnly(bool readOnly) override {
    Counted(FErrors, [&] { FInner->SetReadOnly(readOnly); });
  }
  void Commit() override {
    Counted(FErrors, [&] { FInner->Commit(); });
  }
  void Rollback() override {
    Counted(FErrors, [&] { FInner->Rollback(); });
  }
  bool Ping() noexcept override { return FInner->Ping(); }

 private:
  const std::unique_ptr<TDbConnection> FInner;
  TOraErrorTable& FErrors;
};

class TCountingDriver final : public TDbDriver {
 public:
  TCountingDriver(std::shared_ptr<TDbDriver> inner, TOraErrorTable& errors)
      : FInner(std::move(inner)), FErrors(errors) {}

  std::unique_ptr<TDbConnection> Connect(const TDbLogon& logon) override {
    return std::make_unique<TCountingConnection>(
        Counted(FErrors, [&] { return FInner->Connect(logon); }), FErrors);
  }
  std::string_view Name() const noexcept override { return FInner->Name(); }

 private:
  const std::shared_ptr<TDbDriver> FInner;
  TOraErrorTable& FErrors;
};

}  // namespace

std::shared_ptr<TDbDriver> NewCountingDbDriver(std::shared_ptr<TDbDriver> inner,
                                               TOraErrorTable& errors) {
  return std::make_shared<TCountingDriver>(std::move(inner), errors);
}
