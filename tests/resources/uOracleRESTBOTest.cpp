// The database resource base end to end on a real embedded database file:
// read (framing, paging), create and update (one transaction per record,
// child records, rollback on failure), through a small resource defined here.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteDriver.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "db/uOracleQuery.h"
#include "server/config/uVorandConfig.h"
#include "server/resources/uSqlLiterals.h"
#include "server/resources/uVorandOracleBO.h"
#include "support/uFaultInjectingDriver.h"
#include "support/uTestResources.h"

namespace {

constexpr std::int32_t kItemBOType = 7;  // "Item": plural "Items"

// A tiny resource over the table item (id, name, price) with one child
// table item_note (item_id, note). Public names map to columns here, the
// way the catalogue's attribute tables do.
struct TColumn {
  std::string_view Name;
  std::string_view Column;
  int Child;  // record the column is written to
};
constexpr TColumn kColumns[] = {
    {"Item Id", "id", 0}, {"Name", "name", 0}, {"Price", "price", 0}, {"Note", "note", 1}};

const TColumn* FindColumn(std::string_view name) {
  for (const TColumn& c : kColumns) {
    if (c.Name == name) return &c;
  }
  return nullptr;
}

class TItemRESTBO : public TOracleRESTBO {
 public:
  using TOracleRESTBO::TOracleRESTBO;

  std::string KeyAttributeName() const override { return "Item Id"; }
  bool MethodSupported(std::string_view verb) const override {
    return verb == "GET" || verb == "POST" || verb == "PUT";
  }
  void SetPayload(std::vector<std::string> names, std::vector<std::string> values) {
    FAttributes = std::move(names);
    FValues = std::move(values);
  }

  std::string ConstructReadSQL(std::vector<std::string>& outputNames) override {
    std::string select;
    for (const std::string& name : FAttributes) {
      const TColumn* c = FindColumn(name);
      if (c == nullptr || c->Child != 0) continue;
      if (!select.empty()) select += ", ";
      select += "i.";
      select += c->Column;
      outputNames.push_back(name);
    }
    std::string sql = "select " + select + " from item i ";
    std::string where;
    for (const TFilterDescription& f : FFilters) {
      const TColumn* c = FindColumn(f.AttributeName);
      const TFilterOpInfo& op = FilterOpInfo(f.Op);
      if (c == nullptr || c->Child != 0 || op.SQL.empty()) continue;
      if (!where.empty()) where += "and ";
      where += "( i." + std::string(c->Column) + std::string(op.SQL);
      if (op.ValueKind == TFilterValueKind::List) {
        AppendFilterListValue(where, f.Value, f.Op);
      } else if (op.SQLTakesValue) {
        AppendFilterValueLiteral(where, f.Value, false, f.Op == TFilterOp::LK);
      }
      where += " ) ";
    }
    if (!where.empty()) sql += "where " + where;
    sql += "order by i.id";
    return sql;
  }

  std::string ConstructCreateSQL(int child, std::vector<std::string>& names,
                                 TChildFlags& flags) override {
    if (child == 1) {
      names = {"item_id", "note"};
      return "insert into item_note ( item_id, note ) values ( :item_id, :note )";
    }
    std::string columns, values;
    for (const std::string& name : FAttributes) {
      const TColumn* c = FindColumn(name);
      if (c == nullptr) continue;
      if (c->Child == 1) {
        flags[0] = true;
        continue;
      }
      if (!columns.empty()) columns += ", ", values += ", ";
      columns += c->Column;
      values += ":" + std::string(c->Column);
      names.emplace_back(c->Column);
    }
    return "insert into item ( " + columns + " ) values ( " + values + " ) returning id into :id";
  }

  std::string ConstructUpdateSQL(int child, std::vector<std::string>& names,
                                 TFilterList& usedFilters, TChildFlags& flags) override {
    const TFilterDescription* key = FFilters.FilterByAttribute("Item Id");
    if (key == nullptr || key->Op != TFilterOp::EQ)
      throw EInvalidRequest("Record identifier not specified for update");
    FParentRecordID = key->Value;
    std::string sets;
    for (const std::string& name : FAttributes) {
      const TColumn* c = FindColumn(name);
      if (c == nullptr || c->Child != child || c->Name == "Item Id") continue;
      if (!sets.empty()) sets += ", ";
      sets += std::string(c->Column) + " = :" + std::string(c->Column);
      names.emplace_back(c->Column);
    }
    if (child == 0) {
      for (const std::string& name : FAttributes) {
        const TColumn* c = FindColumn(name);
        if (c != nullptr && c->Child == 1) flags[0] = true;
      }
      usedFilters.Add(*key);
      return "update item set " + sets + " where id = :filtervalue0";
    }
    names.emplace_back("item_id");
    return "update item_note set " + sets + " where item_id = :item_id";
  }

  void AssignParameters(int, TOracleQuery& query, const std::vector<std::string>& values,
                        const std::vector<std::string>& names) override {
    for (const std::string& variable : names) {
      query.DeclareVariable(variable, otString);
      if (variable == "item_id") {
        query.SetVariable(variable, FParentRecordID);
        continue;
      }
      for (std::size_t i = 0; i < FAttributes.size(); ++i) {
        const TColumn* c = FindColumn(FAttributes[i]);
        if (c != nullptr && c->Column == variable) query.SetVariable(variable, values[i]);
      }
    }
  }

  void AssignFilters(int, TOracleQuery& query, const TFilterList& filters) override {
    for (std::size_t i = 0; i < filters.Count(); ++i) {
      const std::string name = "filtervalue" + std::to_string(i);
      query.DeclareVariable(name, otString);
      query.SetVariable(name, filters[i].Value);
    }
  }
};

std::filesystem::path TempDir() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("vl_resources_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

class OracleRESTBOTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    FDir = TempDir();
    FFaults = std::make_shared<TFaultInjectingDriver>(NewSqliteDriver());
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(FDir, ignored);
  }

  void SetUp() override {
    FFaults->Clear();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FPath = (FDir / (std::string(info->name()) + ".db")).string();
    CreateSqliteDatabase(FPath);
    TSqliteAccounts(FPath).CreateAccount("custom", "test-password", kMinimumPasswordIterations);
    std::string setup =
        "begin; create table item ( id integer primary key, name text, price text ); "
        "create table item_note ( item_id integer not null, note text check ( length(note) < 10 ) "
        "); ";
    for (int i = 1; i <= 12; ++i) {
      setup += "insert into item ( id, name, price ) values ( " + std::to_string(i) + ", 'Item " +
               std::to_string(i) + "', '" + std::to_string(i) + ".50' ); ";
    }
    Exec(setup + "commit;");
    FResources.Database.SetEmbeddedDriver(FFaults);
    FResources.Settings.Database.Service = FPath;
    FResources.Settings.Database.Username = "custom";
    FResources.Settings.Database.Password = "test-password";
  }

  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(FPath.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  std::string Scalar(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(FPath.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string result;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      result = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return result;
  }

  // A GET as the pipeline runs it; the answer starts as the pipeline
  // prepares it (status 500, no body).
  THttpAnswer Read(TAcceptType format, const std::string& cols, const std::string& filters = "",
                   const std::string& start = "", const std::string& limit = "") {
    TItemRESTBO bo(kItemBOType, FResources.Env);
    bo.SetFormat(format);
    bo.SetFilterList(filters);
    bo.SetSortList("");
    bo.SetStart(start);
    bo.SetLimit(limit);
    bo.SetAttributeList(cols);
    THttpAnswer answer;
    answer.SetResponseNo(500);
    bo.ReadRows(answer);
    return answer;
  }

  static inline std::filesystem::path FDir;
  static inline std::shared_ptr<TFaultInjectingDriver> FFaults;
  std::string FPath;
  TTestResources FResources;
};

TEST_F(OracleRESTBOTest, ReadFramesEachFormatAsSpecified) {
  Exec("update item set name = 'Ann' where id = 1");
  Exec("update item set name = 'Bob' where id = 2");
  struct TCase {
    TAcceptType Format;
    std::string Body;
  };
  const std::vector<TCase> cases = {
      {atXML,
       "<Items><Item><ATT id='Item Id'>1</ATT><ATT id='Name'>Ann</ATT></Item>"
       "<Item><ATT id='Item Id'>2</ATT><ATT id='Name'>Bob</ATT></Item></Items>"},
      {atJSON, "[{\"Item Id\":\"1\",\"Name\":\"Ann\"},{\"Item Id\":\"2\",\"Name\":\"Bob\"}]"},
      {atCSV, "\"Item Id\",\"Name\"\r\n\"1\",\"Ann\"\r\n\"2\",\"Bob\"\r\n"},
      {atNone, "1Ann2Bob"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    const THttpAnswer answer = Read(c.Format, "Item Id,Name", "Item Id,IN,1,2");
    EXPECT_EQ(answer.ResponseNo, 200);
    EXPECT_EQ(answer.ContentText, c.Body);
    EXPECT_EQ(answer.ContentLength, static_cast<std::int64_t>(c.Body.size()));
  }
}

TEST_F(OracleRESTBOTest, DetailLevelLoggingChangesNothing) {
  FResources.StartLogging(1);
  TKwLogger& logger = FResources.Logger;
  const int saved = logger.LogLevel();
  logger.SetLogLevel(9);
  const THttpAnswer answer = Read(atJSON, "Item Id", "Item Id,LT,3");
  TItemRESTBO bo(kItemBOType, FResources.Env);
  bo.SetPayload({"Name"}, {"Logged"});
  THttpAnswer created;
  bo.CreateRow(created);
  logger.SetLogLevel(saved);
  EXPECT_EQ(answer.ContentText, "[{\"Item Id\":\"1\"},{\"Item Id\":\"2\"}]");
  EXPECT_EQ(created.ResponseNo, 201);
}

TEST_F(OracleRESTBOTest, EmptyReadGivesTheBareFrame) {
  const std::vector<std::pair<TAcceptType, std::string>> cases = {
      {atXML, "<Items></Items>"}, {atJSON, "[]"}, {atCSV, "\"Name\"\r\n"}};
  for (const auto& [format, body] : cases) {
    EXPECT_EQ(Read(format, "Name", "Name,EQ,nobody").ContentText, body);
  }
}

TEST_F(OracleRESTBOTest, ValuesAreEscapedPerFormat) {
  Exec("update item set name = 'a<b & \"c\"' where id = 1");
  EXPECT_EQ(Read(atXML, "Name", "Item Id,EQ,1").ContentText,
            "<Items><Item><ATT id='Name'>a&lt;b &amp; \"c\"</ATT></Item></Items>");
  EXPECT_EQ(Read(atJSON, "Name", "Item Id,EQ,1").ContentText, "[{\"Name\":\"a<b & \\\"c\\\"\"}]");
  EXPECT_EQ(Read(atCSV, "Name", "Item Id,EQ,1").ContentText, "\"Name\"\r\n\"a<b & \"\"c\"\"\"\r\n");
}

// A value too long for the row buffer goes into the body by another path; a
// short row after it must be framed as usual.
TEST_F(OracleRESTBOTest, VeryLongValuesAreFramedLikeShortOnes) {
  std::string longName;
  while (longName.size() < 300 * 1024) longName += "a<b & \"c\" \\ d, \t";
  Exec("update item set name = '" + longName + "' where id = 1");
  Exec("update item set name = 'short' where id = 2");
  struct TCase {
    TAcceptType Format;
    std::string Head, Between, Tail;
  };
  const std::vector<TCase> cases = {
      {atXML, "<Items><Item><ATT id='Name'>", "</ATT></Item><Item><ATT id='Name'>",
       "</ATT></Item></Items>"},
      {atJSON, "[{\"Name\":\"", "\"},{\"Name\":\"", "\"}]"},
      {atCSV, "\"Name\"\r\n\"", "\"\r\n\"", "\"\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Format));
    TAbstractRESTBO escaper(5, QuietResources());
    escaper.SetFormat(c.Format);
    const THttpAnswer answer = Read(c.Format, "Name", "", "1", "2");
    EXPECT_EQ(answer.ResponseNo, 200);
    EXPECT_TRUE(answer.ContentText ==
                c.Head + escaper.EscapeValueText(longName) + c.Between + "short" + c.Tail);
  }
}

TEST_F(OracleRESTBOTest, QuotesInFilterValuesStayInsideTheLiteral) {
  Exec("update item set name = 'O''Brien' where id = 4");
  EXPECT_EQ(Read(atCSV, "Item Id", "Name,EQ,O'Brien").ContentText, "\"Item Id\"\r\n\"4\"\r\n");
  EXPECT_EQ(Read(atCSV, "Item Id", "Name,EQ,x' or '1'='1").ContentText, "\"Item Id\"\r\n");
  EXPECT_EQ(Read(atCSV, "Item Id", "Item Id,IN,1 or 1=1").ContentText, "\"Item Id\"\r\n\"1\"\r\n");
}

TEST_F(OracleRESTBOTest, PagingReturnsTheRequestedRows) {
  struct TCase {
    std::string Start, Limit;
    std::string Ids;
  };
  const std::vector<TCase> cases = {
      {"", "", "1,2,3,4,5,6,7,8,9,10,11,12"},
      {"1", "0", "1,2,3,4,5,6,7,8,9,10,11,12"},
      {"3", "1", "3"},
      {"11", "0", "11,12"},
      {"0", "2", "1,2"},
      {"12", "5", "12"},
      {"13", "", ""},
      {"2", "2147483647", "2,3,4,5,6,7,8,9,10,11,12"},
      {"2147483647", "2147483647", ""},
      {"1", "-1", "1,2,3,4,5,6,7,8,9,10,11,12"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("start=" + c.Start + " limit=" + c.Limit);
    const THttpAnswer answer = Read(atCSV, "Item Id", "", c.Start, c.Limit);
    EXPECT_EQ(answer.ResponseNo, 200);
    std::string ids;
    std::string body = answer.ContentText.substr(answer.ContentText.find("\r\n") + 2);
    for (char ch : body) {
      if (ch >= '0' && ch <= '9')
        ids += ch;
      else if (ch == '\n')
        ids += ',';
    }
    if (!ids.empty()) ids.pop_back();
    EXPECT_EQ(ids, c.Ids);
  }
}

TEST_F(OracleRESTBOTest, PagedSQLText) {
  EXPECT_EQ(TOracleRESTBO::PagedSQL("Q", 1, 0), "Q");
  EXPECT_EQ(TOracleRESTBO::PagedSQL("Q", 0, 0), "Q");
  EXPECT_EQ(
      TOracleRESTBO::PagedSQL("Q", 3, 1),
      "select s.* from ( select t.*, rownum r from ( Q ) t ) s where ( s.r > 2) AND ( s.r < 4)");
  EXPECT_EQ(TOracleRESTBO::PagedSQL("Q", 11, 0),
            "select s.* from ( select t.*, rownum r from ( Q ) t ) s where ( s.r > 10)");
  EXPECT_EQ(TOracleRESTBO::PagedSQL("Q", 2, 2147483647),
            "select s.* from ( select t.*, rownum r from ( Q ) t ) s where ( s.r > 1) AND ( s.r < "
            "2147483649)");
}

TEST_F(OracleRESTBOTest, DatabaseErrorOnReadLeavesTheAnswerUntouched) {
  // No column selected: the caller's omission, refused before a session opens.
  try {
    Read(atJSON, "Unknown");
    ADD_FAILURE() << "an empty select list was read";
  } catch (const EInvalidRequest& e) {
    EXPECT_EQ(e.HTTPCode(), 400);
    EXPECT_NE(e.Message().find("No readable attribute requested"), std::string::npos);
  }
  // A refused logon leaves the answer as the pipeline prepared it.
  FResources.Settings.Database.Password = "wrong";
  const THttpAnswer refused = Read(atJSON, "Name");
  EXPECT_EQ(refused.ResponseNo, 500);
  EXPECT_EQ(refused.ContentText, "");
}

TEST_F(OracleRESTBOTest, FailureWhileFramingIsReported) {
  FFaults->FailOn(TFaultPoint::Next, 3);
  const THttpAnswer answer = Read(atJSON, "Name");
  EXPECT_EQ(answer.ResponseNo, 500);
  EXPECT_EQ(answer.ContentText, "Error constructing response payload");
  EXPECT_EQ(answer.ContentLength, 35);
}

TEST_F(OracleRESTBOTest, CreateEachRecordInItsOwnTransaction) {
  TItemRESTBO bo(kItemBOType, FResources.Env);
  bo.SetFormat(atJSON);
  THttpAnswer answer;
  bo.SetPayload({"Name", "Price"}, {"New one", "3.25"});
  bo.CreateRow(answer);
  EXPECT_EQ(answer.ResponseNo, 201);
  EXPECT_EQ(bo.ParentRecordID(), "13");
  bo.SetPayload({"Name", "Note"}, {"With note", "short"});
  bo.CreateRow(answer);
  EXPECT_EQ(answer.ResponseNo, 201);
  EXPECT_EQ(answer.ContentText, "{\"Item Id\":\"13\"},{\"Item Id\":\"14\"}");
  EXPECT_EQ(answer.ContentLength, static_cast<std::int64_t>(answer.ContentText.size()));
  EXPECT_EQ(Scalar("select name || '/' || price from item where id = 13"), "New one/3.25");
  EXPECT_EQ(Scalar("select note from item_note where item_id = 14"), "short");
}

TEST_F(OracleRESTBOTest, CreatedBodyInXML) {
  TItemRESTBO bo(kItemBOType, FResources.Env);
  THttpAnswer answer;
  bo.SetPayload({"Name"}, {"x"});
  bo.CreateRow(answer);
  EXPECT_EQ(answer.ContentText, "<Item><ATT id='Item Id'>13</ATT></Item>");
}

TEST_F(OracleRESTBOTest, FailedChildRollsBackTheWholeRecord) {
  TItemRESTBO bo(kItemBOType, FResources.Env);
  bo.SetFormat(atJSON);
  THttpAnswer answer;
  answer.ContentText = "{\"Items\":[";
  bo.SetPayload({"Name"}, {"First"});
  bo.CreateRow(answer);
  // The note is too long for its check constraint: the child insert fails
  // after the item row was inserted and reported.
  bo.SetPayload({"Name", "Note"}, {"Second", "far too long a note"});
  EXPECT_THROW(bo.CreateRow(answer), EDatabaseError);
  EXPECT_EQ(Scalar("select count(*) from item"), "13");
  EXPECT_EQ(Scalar("select count(*) from item where name = 'Second'"), "0");
  EXPECT_EQ(Scalar("select count(*) from item_note"), "0");
  // The failed record is not reported as created.
  EXPECT_EQ(answer.ResponseNo, 500);
  EXPECT_EQ(answer.ContentText, "{\"Items\":[{\"Item Id\":\"13\"}");
}

TEST_F(OracleRESTBOTest, FailedCommitLeavesNothingBehind) {
  TItemRESTBO bo(kItemBOType, FResources.Env);
  THttpAnswer answer;
  bo.SetPayload({"Name", "Note"}, {"Lost", "n"});
  FFaults->FailOn(TFaultPoint::Commit, 1);
  EXPECT_THROW(bo.CreateRow(answer), EDatabaseError);
  EXPECT_EQ(Scalar("select count(*) from item where name = 'Lost'"), "0");
  EXPECT_EQ(Scalar("select count(*) from item_note"), "0");
  EXPECT_EQ(answer.ResponseNo, 500);
  EXPECT_EQ(answer.ContentText, "");
  // The child statement failing mid-record likewise.
  FFaults->FailOn(TFaultPoint::Execute, 2);
  EXPECT_THROW(bo.CreateRow(answer), EDatabaseError);
  EXPECT_EQ(Scalar("select count(*) from item where name = 'Lost'"), "0");
}

TEST_F(OracleRESTBOTest, UpdateReportsRowsOrNotFound) {
  struct TCase {
    std::string Filter;
    std::vector<std::string> Names, Values;
    int Status;
    std::string Body;
  };
  const std::vector<TCase> cases = {
      {"Item Id,EQ,5", {"Name"}, {"Renamed"}, 200, ""},
      {"Item Id,EQ,99", {"Name"}, {"Nobody"}, 404, "Record(s) not found"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    TItemRESTBO bo(kItemBOType, FResources.Env);
    bo.SetFilterList(c.Filter);
    bo.SetPayload(c.Names, c.Values);
    THttpAnswer answer;
    answer.SetResponseNo(500);
    bo.UpdateRow(answer);
    EXPECT_EQ(answer.ResponseNo, c.Status);
    EXPECT_EQ(answer.ContentText, c.Body);
  }
  EXPECT_EQ(Scalar("select name from item where id = 5"), "Renamed");
}

TEST_F(OracleRESTBOTest, UpdateOfChildOnlySkipsTheParentStatement) {
  Exec("insert into item_note ( item_id, note ) values ( 6, 'old' )");
  TItemRESTBO bo(kItemBOType, FResources.Env);
  bo.SetFilterList("Item Id,EQ,6");
  bo.SetPayload({"Note"}, {"new"});
  THttpAnswer answer;
  answer.SetResponseNo(500);
  bo.UpdateRow(answer);
  EXPECT_EQ(Scalar("select note from item_note where item_id = 6"), "new");
  EXPECT_EQ(answer.ResponseNo, 200);  // the child's report
}

TEST_F(OracleRESTBOTest, FailedUpdateRollsBack) {
  Exec("insert into item_note ( item_id, note ) values ( 7, 'old' )");
  TItemRESTBO bo(kItemBOType, FResources.Env);
  bo.SetFilterList("Item Id,EQ,7");
  bo.SetPayload({"Name", "Note"}, {"Changed", "much too long for it"});
  THttpAnswer answer;
  EXPECT_THROW(bo.UpdateRow(answer), EDatabaseError);
  EXPECT_EQ(Scalar("select name from item where id = 7"), "Item 7");
  EXPECT_EQ(Scalar("select note from item_note where item_id = 7"), "old");
}

TEST_F(OracleRESTBOTest, BuilderErrorsReachTheCaller) {
  TItemRESTBO bo(kItemBOType, FResources.Env);
  bo.SetFilterList("Item Id,NE,0");
  bo.SetPayload({"Name"}, {"Everyone"});
  THttpAnswer answer;
  EXPECT_THROW(bo.UpdateRow(answer), EInvalidRequest);
  EXPECT_EQ(Scalar("select count(*) from item where name = 'Everyone'"), "0");
}

}  // namespace

namespace {

// Takes the pieces of a streamed answer as the listener would.
class TRecordingSink : public THttpBodySink {
 public:
  void Write(const THttpAnswer& answer, std::string& piece) override {
    Statuses.push_back(answer.ResponseNo);
    Body += piece;
    piece.clear();
  }
  std::vector<int> Statuses;
  std::string Body;
};

struct TStreamedReadCase {
  const char* Title;
  int FailingNext;  // 0: none
  bool Broken;
};

TEST_F(OracleRESTBOTest, LargeReadsGoToTheSinkInPiecesAndALaterFailureBreaksTheAnswer) {
  // Twelve rows of 300,000 characters: about 3.6 MB of JSON.
  Exec("update item set name = replace(hex(zeroblob(150000)), '0', 'n');");
  const TStreamedReadCase cases[] = {
      {"whole", 0, false},
      {"database error after the first piece", 8, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    FFaults->Clear();
    if (c.FailingNext > 0) FFaults->FailOn(TFaultPoint::Next, c.FailingNext);
    TItemRESTBO bo(kItemBOType, FResources.Env);
    bo.SetFormat(atJSON);
    bo.SetFilterList("");
    bo.SetSortList("");
    bo.SetStart("");
    bo.SetLimit("");
    bo.SetAttributeList("Name");
    TRecordingSink sink;
    THttpAnswer answer;
    answer.BodySink = &sink;
    answer.SetResponseNo(500);
    bo.ReadRows(answer);
    ASSERT_FALSE(sink.Statuses.empty());
    EXPECT_EQ(sink.Statuses.front(), 200);  // the header goes out as a success
    EXPECT_TRUE(answer.Streaming());
    EXPECT_EQ(answer.StreamBroken(), c.Broken);
    if (c.Broken) {
      EXPECT_EQ(answer.ResponseNo, 500);
      EXPECT_EQ(answer.ContentText, "");
    } else {
      EXPECT_EQ(answer.ResponseNo, 200);
      EXPECT_EQ(answer.ContentLength, -1);
      const std::string body = sink.Body + answer.ContentText;
      EXPECT_EQ(body.front(), '[');
      EXPECT_EQ(body.back(), ']');
      EXPECT_EQ(body.size(), 12 * (300000 + std::string("{\"Name\":\"\"}").size()) + 11 + 2);
    }
  }
}

}  // namespace
