#include "support/uFaultInjectingDriver.h"

#include "db/uDbError.h"

namespace {

using TState = TFaultInjectingDriver::TState;

class TFaultStatement final : public TDbStatement {
 public:
  TFaultStatement(std::unique_ptr<TDbStatement> target, std::shared_ptr<TState> state)
      : FTarget(std::move(target)), FState(std::move(state)) {}

  std::size_t ParameterCount() const override { return FTarget->ParameterCount(); }
  const std::string& ParameterName(std::size_t i) const override {
    return FTarget->ParameterName(i);
  }
  bool ParameterIsOutput(std::size_t i) const override { return FTarget->ParameterIsOutput(i); }
  void Bind(std::size_t i, const TDbValue& value) override { FTarget->Bind(i, value); }
  void Execute() override {
    FState->Hit(TFaultPoint::Execute);
    FTarget->Execute();
  }
  std::int64_t RowsAffected() const override { return FTarget->RowsAffected(); }
  TDbValue OutputValue(std::size_t i) const override { return FTarget->OutputValue(i); }
  bool Eof() const override { return FTarget->Eof(); }
  void Next() override {
    FState->Hit(TFaultPoint::Next);
    FTarget->Next();
  }
  int ColumnCount() const override { return FTarget->ColumnCount(); }
  std::string ColumnName(int i) const override { return FTarget->ColumnName(i); }
  std::string_view ColumnText(int i) override { return FTarget->ColumnText(i); }
  bool ColumnIsNull(int i) const override { return FTarget->ColumnIsNull(i); }
  void Close() override { FTarget->Close(); }

 private:
  std::unique_ptr<TDbStatement> FTarget;
  std::shared_ptr<TState> FState;
};

class TFaultConnection final : public TDbConnection {
 public:
  TFaultConnection(std::unique_ptr<TDbConnection> target, std::shared_ptr<TState> state)
      : FTarget(std::move(target)), FState(std::move(state)) {}

  std::unique_ptr<TDbStatement> Prepare(const std::string& sql) override {
    return std::make_unique<TFaultStatement>(FTarget->Prepare(sql), FState);
  }
  void SetReadOnly(bool readOnly) override { FTarget->SetReadOnly(readOnly); }
  void Commit() override {
    FState->Hit(TFaultPoint::Commit);
    FTarget->Commit();
  }
  void Rollback() override { FTarget->Rollback(); }
  bool Ping() noexcept override { return FTarget->Ping(); }

 private:
  std::unique_ptr<TDbConnection> FTarget;
  std::shared_ptr<TState> FState;
};

}  // namespace

void TFaultInjectingDriver::TState::Hit(TFaultPoint point) {
  const auto i = static_cast<size_t>(point);
  const int call = ++Calls[i];
  int armed = FailAt[i].load();
  if (armed != 0 && call == armed && FailAt[i].compare_exchange_strong(armed, 0)) {
    throw EDatabaseError(kFaultInjectedErrorCode,
                         "end-of-file on communication channel (injected fault)");
  }
}

TFaultInjectingDriver::TFaultInjectingDriver(std::shared_ptr<TDbDriver> target)
    : FTarget(std::move(target)), FState(std::make_shared<TState>()) {}

void TFaultInjectingDriver::FailOn(TFaultPoint point, int nth) {
  const auto i = static_cast<size_t>(point);
  FState->FailAt[i] = nth > 0 ? FState->Calls[i].load() + nth : 0;
}

void TFaultInjectingDriver::Clear() {
  for (auto& at : FState->FailAt) at = 0;
}

int TFaultInjectingDriver::Calls(TFaultPoint point) const {
  return FState->Calls[static_cast<size_t>(point)].load();
}

std::unique_ptr<TDbConnection> TFaultInjectingDriver::Connect(const TDbLogon& logon) {
  FState->Hit(TFaultPoint::Connect);
  return std::make_unique<TFaultConnection>(FTarget->Connect(logon), FState);
}

std::string_view TFaultInjectingDriver::Name() const noexcept { return FTarget->Name(); }
