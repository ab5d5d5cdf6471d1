// The error-counting driver wrapper: every EDatabaseError passing through is
// counted by its code and raised on unchanged; values pass through as they
// are.

#include <gtest/gtest.h>

#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbError.h"
#include "server/admin/uCountingDbDriver.h"
#include "server/admin/uOraErrorTable.h"

namespace {

// A driver whose statements fail where told (code 0: they do not).
struct TScript {
  int ConnectCode = 0;
  int ExecuteCode = 0;
  int NextCode = 0;
  int CommitCode = 0;
};

void RaiseIf(int code) {
  if (code != 0) throw EDatabaseError(code, "scripted failure");
}

class TScriptedStatement final : public TDbStatement {
 public:
  explicit TScriptedStatement(const TScript& script) : FScript(script) {}
  std::size_t ParameterCount() const override { return 0; }
  const std::string& ParameterName(std::size_t) const override { return FName; }
  bool ParameterIsOutput(std::size_t) const override { return false; }
  void Bind(std::size_t, const TDbValue&) override {}
  void Execute() override { RaiseIf(FScript.ExecuteCode); }
  std::int64_t RowsAffected() const override { return 7; }
  TDbValue OutputValue(std::size_t) const override { return TDbValue::OfInteger(42); }
  bool Eof() const override { return FRow > 1; }
  void Next() override {
    RaiseIf(FScript.NextCode);
    ++FRow;
  }
  int ColumnCount() const override { return 1; }
  std::string ColumnName(int) const override { return "name"; }
  std::string_view ColumnText(int) override { return FRow == 0 ? "first" : "second"; }
  bool ColumnIsNull(int) const override { return false; }
  void Close() override {}

 private:
  const TScript& FScript;
  std::string FName = "p";
  int FRow = 0;
};

class TScriptedConnection final : public TDbConnection {
 public:
  explicit TScriptedConnection(const TScript& script) : FScript(script) {}
  std::unique_ptr<TDbStatement> Prepare(const std::string&) override {
    return std::make_unique<TScriptedStatement>(FScript);
  }
  void SetReadOnly(bool) override {}
  void Commit() override { RaiseIf(FScript.CommitCode); }
  void Rollback() override {}
  bool Ping() noexcept override { return true; }

 private:
  const TScript& FScript;
};

class TScriptedDriver final : public TDbDriver {
 public:
  explicit TScriptedDriver(const TScript& script) : FScript(script) {}
  std::unique_ptr<TDbConnection> Connect(const TDbLogon&) override {
    RaiseIf(FScript.ConnectCode);
    return std::make_unique<TScriptedConnection>(FScript);
  }
  std::string_view Name() const noexcept override { return "scripted"; }

 private:
  const TScript& FScript;
};

TEST(CountingDbDriverTest, ValuesPassThroughUnchanged) {
  TScript script;
  TOraErrorTable errors;
  auto driver = NewCountingDbDriver(std::make_shared<TScriptedDriver>(script), errors);
  EXPECT_EQ(driver->Name(), "scripted");
  auto connection = driver->Connect({});
  auto statement = connection->Prepare("select name from t");
  statement->Execute();
  EXPECT_EQ(statement->ColumnName(0), "name");
  EXPECT_EQ(statement->ColumnText(0), "first");
  statement->Next();
  EXPECT_EQ(statement->ColumnText(0), "second");
  EXPECT_EQ(statement->RowsAffected(), 7);
  EXPECT_EQ(statement->OutputValue(0).Integer, 42);
  connection->Commit();
  EXPECT_EQ(errors.OverflowCount(), 0u);
  EXPECT_EQ(errors.CountOf(1), 0u);
}

TEST(CountingDbDriverTest, EveryFailingCallIsCountedAndRaisedOn) {
  struct TCase {
    const char* Name;
    TScript Script;
    int Code;
  };
  const TCase cases[] = {
      {"connect", {.ConnectCode = 1017}, 1017},
      {"execute", {.ExecuteCode = 942}, 942},
      {"next", {.NextCode = 3113}, 3113},
      {"commit", {.CommitCode = 1}, 1},
  };
  TOraErrorTable errors;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto driver = NewCountingDbDriver(std::make_shared<TScriptedDriver>(c.Script), errors);
    try {
      auto connection = driver->Connect({});
      auto statement = connection->Prepare("select 1 from dual");
      statement->Execute();
      statement->Next();
      connection->Commit();
      ADD_FAILURE() << "nothing was raised";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Code);  // the same error, raised on
    }
    EXPECT_EQ(errors.CountOf(c.Code), 1u);
  }
}

TEST(CountingDbDriverTest, RealEmbeddedDriverMissingFile) {
  TOraErrorTable errors;
  auto driver = NewCountingDbDriver(NewSqliteDriver(), errors);
  EXPECT_THROW(driver->Connect({"/nonexistent/folder/none.db", "u", "p"}), EDatabaseError);
  EXPECT_EQ(errors.CountOf(DbErrorCode::kUnresolvedService), 1u);
}

}  // namespace
