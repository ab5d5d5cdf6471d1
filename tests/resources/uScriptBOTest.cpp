// The read script of the script-backed resources, and its run.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/uVorandExceptions.h"
#include "server/resources/uRESTBODecorator.h"
#include "server/resources/uVorandScriptBO.h"
#include "support/uTestResources.h"

namespace {

// Splits the script at CR LF and drops the line ends. A last line without one fails the test and
// is left out. The break is needed there: npos + 2 wraps round to 1, and the loop would start over
// near the beginning.
std::vector<std::string> Lines(const std::string& script) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < script.size()) {
    const std::size_t end = script.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    lines.push_back(script.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Compares whole lines, indentation included. Several checks rely on that, because the same
// statement can occur at different depths of a script.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The items are reached through their invoice: the script filters and opens object 8, and takes
// the "Items" reference from it if a row was found. The filters are applied to both objects, in
// reverse order on the parent, and the subsidiary filter gets an extra FALSE on the items alone.
// The attributes are included under the aliases ATT0 and ATT1, numbered by their place in the
// list.
TEST(ReadScript, InvoiceItemsThroughTheirInvoice) {
  TInvoiceItemsRESTBO bo(32, QuietResources());
  bo.SetFormat(atJSON);
  bo.SetFilterList("Invoice SID,EQ,77;Subsidiary Number,EQ,1");
  bo.SetAttributeList("Item_Pos,ALU");
  const std::vector<std::string> expected = {
      "SET ParentBOHandle = CreateBO( 8 )",
      "SET rstat = Include( ParentBOHandle, \"Subsidiary Number\" )",
      "SET rstat = Include( ParentBOHandle, \"Invoice SID\" )",
      "SET rstat = Include( ParentBOHandle, \"Items\" )",
      "SET rstat = SetFilter( ParentBOHandle, \"Subsidiary Number\", 1, \"1\" )",
      "SET rstat = SetFilter( ParentBOHandle, \"Invoice SID\", 1, \"77\" )",
      "SET rstat = Open( ParentBOHandle )",
      "IF rstat = \"SUCCESS\" THEN",
      "  SET rstat = EOF( ParentBOHandle )",
      "  IF rstat = \"FALSE\" THEN",
      "    SET BOHandle = GetReferenceBO( ParentBOHandle, \"Items\" )",
      "SET rstat = ClearIncluded( BOHandle )",
      "SET rstat = SetFilter( BOHandle, \"Invoice SID\", 1, \"77\" )",
      "SET rstat = SetFilter( BOHandle, \"Subsidiary Number\", 1, \"1\", FALSE )",
      "SET rstat = IncludeWithAlias( BOHandle, \"Item_Pos=ATT0\",\"ALU=ATT1\")",
      "SET rstat = Open( BOHandle )",
      "IF rstat = \"SUCCESS\" THEN",
      "  SET RESPONSEBODY = \"[\"",
      "  SET first = \"TRUE\"",
      "  SET rstat = EOF( BOHandle )",
      "  SET rowcnt = 1",
      "  WHILE rstat = \"FALSE\" DO",
      "    IF first = \"TRUE\" THEN",
      "      SET first = \"FALSE\"",
      "    ELSE",
      "      SET RESPONSEBODY = RESPONSEBODY + \",\"",
      "    ENDIF",
      "    SET FIELDS = GetIncludedAttributesXMLWithIDs( BOHandle, \"JSON\" )",
      "    SET RESPONSEBODY = RESPONSEBODY + \"{\" + FIELDS + \"}\"",
      "    SET rstat = Next( BOHandle )",
      "    SET rstat = EOF( BOHandle )",
      "    SET rowcnt = rowcnt + 1",
      "  ENDWHILE",
      "  SET RESPONSEBODY = RESPONSEBODY + \"]\"",
      "ELSE",
      "  SET errmsg = \"Unable to open BO.  Open status = \" + rstat",
      "ENDIF",
      "SET rstat = ClearIncluded( BOHandle )",
      "ENDIF",
      "ENDIF",
      "SET rstat = Close( BOHandle )",
      "SET rstat = ClearIncluded( BOHandle )",
      "SET rstat = Close( BOHandle )",
      "SET rstat = ClearIncluded( BOHandle )",
      "IF errmsg = \"\" THEN",
      "ELSE",
      "  SET RESPONSECODE = \"400\"",
      "  SET RESPONSEBODY = errmsg",
      "ENDIF",
  };
  EXPECT_EQ(Lines(bo.BuildReadScript()), expected);
}

// With start 3, the skip loop counts from 1 and moves on twice until rowcnt is 3, then sets rstat
// to "TRUE" to leave the loop. That overwrites the real state, so EOF has to be asked again before
// the rows are read. With limit 2, rowcnt is raised after each row and stands at 3, limit plus
// one, once two rows are written.
TEST(ReadScript, PagingLoopsUseStartAndLimitPlusOne) {
  TSalesOrderRESTBO bo(24, QuietResources());
  bo.SetFormat(atXML);
  bo.SetStart("3");
  bo.SetLimit("2");
  bo.SetAttributeList("SO Sid");
  const auto lines = Lines(bo.BuildReadScript());
  const std::vector<std::string> skipLoop = {
      "  SET rstat = EOF( BOHandle )",
      "  SET rowcnt = 1",
      "  WHILE rstat = \"FALSE\" DO",
      "    SET rstat = Next( BOHandle )",
      "    SET rstat = EOF( BOHandle )",
      "    IF rstat = \"FALSE\" THEN",
      "      SET rowcnt = rowcnt + 1",
      "      IF rowcnt = 3 THEN",
      "        SET rstat = \"TRUE\"",
      "      ENDIF",
      "    ENDIF",
      "  ENDWHILE",
      "  SET rowcnt = 1",
      "  SET rstat = EOF( BOHandle )",
      "  WHILE rstat = \"FALSE\" DO",
  };
  // Searches for the lines as one unbroken run, since their order matters here and not just their
  // presence.
  auto at = std::search(lines.begin(), lines.end(), skipLoop.begin(), skipLoop.end());
  EXPECT_NE(at, lines.end()) << "skip loop";
  const std::vector<std::string> limitTest = {
      "    SET rowcnt = rowcnt + 1", "    IF rowcnt = 3 THEN", "      SET rstat = \"TRUE\"",
      "    ENDIF", "  ENDWHILE"};
  EXPECT_NE(std::search(lines.begin(), lines.end(), limitTest.begin(), limitTest.end()),
            lines.end());
  EXPECT_TRUE(HasLine(lines, "SET BOHandle = CreateBO( 24 )"));
  EXPECT_TRUE(HasLine(lines, "  SET RESPONSEBODY = \"<SalesOrders>\""));
  EXPECT_TRUE(HasLine(
      lines,
      "    SET RESPONSEBODY = RESPONSEBODY + \"<SalesOrder>\" + FIELDS + \"</SalesOrder>\""));
  EXPECT_TRUE(
      HasLine(lines, "    SET FIELDS = GetIncludedAttributesXMLWithIDs( BOHandle, \"XML\" )"));
}

TEST(ReadScript, LargestLimitDoesNotOverflow) {
  TSalesOrderRESTBO bo(24, QuietResources());
  bo.SetLimit("2147483647");
  // The limit plus one is 2147483648, which does not fit a signed 32-bit number.
  EXPECT_TRUE(HasLine(Lines(bo.BuildReadScript()), "    IF rowcnt = 2147483648 THEN"));
}

// Both spellings of the subsidiary number get the extra FALSE argument, and each is written to the
// script as the client spelled it. Quotes within a value are escaped with a backslash so that the
// script string does not end early.
TEST(ReadScript, SubsidiaryFiltersAndQuotedValues) {
  TSalesOrderRESTBO bo(24, QuietResources());
  bo.SetFormat(atCSV);
  bo.SetFilterList("Sbs No,EQ,2;sbs_no,GT,1;Note,LK,say \"x\";Other,IN,1,2");
  bo.SetAttributeList("A,B");
  const auto lines = Lines(bo.BuildReadScript());
  EXPECT_TRUE(HasLine(lines, "SET rstat = SetFilter( BOHandle, \"Sbs No\", 1, \"2\", FALSE )"));
  EXPECT_TRUE(HasLine(lines, "SET rstat = SetFilter( BOHandle, \"sbs_no\", 4, \"1\", FALSE )"));
  EXPECT_TRUE(HasLine(lines, "SET rstat = SetFilter( BOHandle, \"Note\", 14, \"say \\\"x\\\"\" )"));
  // The comma between list values becomes the bytes C3 BF, the UTF-8 form of U+00FF. The literal
  // is split in two because a 2 directly after \xBF would be read as part of the hex escape.
  EXPECT_TRUE(HasLine(lines,
                      "SET rstat = SetFilter( BOHandle, \"Other\", 17, \"1\xC3\xBF"
                      "2\" )"));
  EXPECT_TRUE(HasLine(lines, "  SET RESPONSEBODY = \"\\\"A\\\",\\\"B\\\"\""));
  // Two leading spaces mark the line end after the CSV header, which must be written once. The
  // line checked next has four and belongs to the row loop.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "  SET RESPONSEBODY = RESPONSEBODY + FIELDS + CHR(13) + CHR(10)"),
            1);
  EXPECT_TRUE(HasLine(lines, "    SET RESPONSEBODY = RESPONSEBODY + FIELDS + CHR(13) + CHR(10)"));
}

// An equality filter on the key makes the script jump to the row with Locate. There is then no
// loop at all, so start 5 and limit 10 leave no trace in the script.
TEST(ReadScript, KeyFilterLocatesOneRow) {
  TSalesOrderRESTBO bo(24, QuietResources());
  bo.SetFormat(atXML);
  bo.SetStart("5");
  bo.SetLimit("10");
  bo.SetFilterList("so sid,EQ,123");
  const auto lines = Lines(bo.BuildReadScript());
  EXPECT_TRUE(HasLine(lines, "  SET rstat = Locate( BOHandle, \"so sid\", \"123\" )"));
  EXPECT_TRUE(HasLine(lines, "  IF rstat = \"SUCCESS\" THEN"));
  EXPECT_FALSE(HasLine(lines, "  WHILE rstat = \"FALSE\" DO"));
  EXPECT_FALSE(HasLine(lines, "    SET rstat = Next( BOHandle )"));
  // A key filter with another operator does not locate.
  bo.SetFilterList("SO Sid,GT,123");
  EXPECT_TRUE(HasLine(Lines(bo.BuildReadScript()), "  WHILE rstat = \"FALSE\" DO"));
}

TEST(ReadScript, ResourcesWithoutKeyFailWhileComposing) {
  TSOItemsRESTBO items(20, QuietResources());
  TSODepositsRESTBO deposits(42, QuietResources());
  TAbstractRESTBO plain(12, QuietResources());
  THttpAnswer answer;
  EXPECT_THROW(items.BuildReadScript(), EAbstractError);
  // ReadRows composes the script before it looks for a processor. None is set here, yet the
  // abstract error comes first and not the HTTP exception for a missing processor.
  EXPECT_THROW(deposits.ReadRows(answer), EAbstractError);
  EXPECT_THROW(plain.ReadRows(answer), EAbstractError);
}

TEST(ReadScript, SOItemsParentLines) {
  // The object lines come before the key is asked for; check them through a
  // subclass that names a key.
  class TKeyedSODeposits : public TSODepositsRESTBO {
   public:
    using TSODepositsRESTBO::TSODepositsRESTBO;
    // An empty name is enough to let the script be composed, and it matches neither filter, so no
    // Locate replaces the usual loop.
    std::string KeyAttributeName() const override { return ""; }
  };
  TKeyedSODeposits bo(42, QuietResources());
  bo.SetFilterList("SO Sid,EQ,9;sbs no,EQ,1");
  const auto lines = Lines(bo.BuildReadScript());
  EXPECT_EQ(lines[0], "SET ParentBOHandle = CreateBO( 24 )");
  EXPECT_TRUE(HasLine(lines, "SET rstat = Include( ParentBOHandle, \"Deposit\" )"));
  EXPECT_TRUE(HasLine(lines, "SET rstat = SetFilter( ParentBOHandle, \"sbs no\", 1, \"1\" )"));
  EXPECT_TRUE(HasLine(lines, "    SET BOHandle = GetReferenceBO( ParentBOHandle, \"Deposit\" )"));
}

TEST(RunReadScript, WithoutProcessorIsAServerError) {
  TSalesOrderRESTBO bo(24, QuietResources());
  THttpAnswer answer;
  // Caught by hand because the status code inside the exception is checked as well; FAIL covers
  // the case where nothing is thrown.
  try {
    bo.ReadRows(answer);
    FAIL() << "no exception";
  } catch (const EHTTPResponseException& e) {
    EXPECT_EQ(e.HTTPCode(), 500);
  }
}

// A processor that answers with preset script variables.
class TFakeProcessor : public TVorandScriptLanguageCommon {
 public:
  // Keeps a reference to the decorator's map and not a copy, so the decorator has to outlive the
  // processor.
  explicit TFakeProcessor(std::map<std::string, std::string, std::less<>>& vars) : FVars(vars) {}
  void SetAuthentication(TVorandAuthentication*) override {}
  void SetIncludeUnAliasedAttributes(bool) override {}
  // A preset value wins: whatever the resource assigns before the run is stored just for names the
  // test has not set. Without this, an initial assignment could wipe out the outcome that a case
  // prepares.
  void SetScriptVar(std::string_view name, std::string_view value) override {
    if (!FVars.contains(name)) FVars[std::string(name)] = std::string(value);
  }
  std::string ScriptVar(std::string_view name) const override {
    auto it = FVars.find(name);
    return it == FVars.end() ? std::string() : it->second;
  }
  void SetScript(std::string_view script) override { FVars["script"] = std::string(script); }
  void OpenScript() override {}
  // Runs no script. The results are already in the map, and a "raise" entry stands for a run that
  // ends in an exception.
  void Execute(bool) override {
    if (FVars.contains("raise")) throw EInvalidRequest("bad script");
  }
  std::string ErrorMessage() const override { return ScriptVar("error"); }
  int ResponseCode() const override { return 0; }

 private:
  std::map<std::string, std::string, std::less<>>& FVars;
};

// Owns the variables that the processor reads. The test fills Vars first, and a processor created
// later sees them by reference.
class TFakeDecorator : public TRESTBODecorator {
 public:
  std::map<std::string, std::string, std::less<>> Vars;
  std::unique_ptr<TVorandScriptLanguageCommon> CreateProcessor() override {
    return std::make_unique<TFakeProcessor>(Vars);
  }
};

TEST(RunReadScript, ProcessorOutcomes) {
  struct TCase {
    std::map<std::string, std::string, std::less<>> Vars;
    int Status;
    std::string Body;
  };
  // A body has its \" turned back into plain quotes and gets two CRs appended. The status is 200
  // when RESPONSECODE is absent or not a number. An error message from the processor gives 500
  // with a fixed text, and an EInvalidRequest becomes a 400 answer instead of reaching the caller;
  // neither of these gets the CRs.
  const std::vector<TCase> cases = {
      {{{"RESPONSEBODY", "[{\\\"a\\\":\\\"1\\\"}]"}}, 200, "[{\"a\":\"1\"}]\r\r"},
      {{{"RESPONSECODE", "400"}, {"RESPONSEBODY", "Unable"}}, 400, "Unable\r\r"},
      {{{"RESPONSECODE", "x"}, {"RESPONSEBODY", ""}}, 200, "\r\r"},
      {{{"error", "boom"}}, 500, "Error processing request"},
      {{{"raise", "1"}}, 400, "Invalid Request: bad script"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    TSalesOrderRESTBO bo(24, QuietResources());
    auto decorator = std::make_unique<TFakeDecorator>();
    // Has to be filled before the move below, which hands the decorator to the resource and leaves
    // this pointer empty.
    decorator->Vars = c.Vars;
    bo.SetDecorator(std::move(decorator));
    THttpAnswer answer;
    bo.ReadRows(answer);
    EXPECT_EQ(answer.ResponseNo, c.Status);
    EXPECT_EQ(answer.ContentText, c.Body);
    EXPECT_EQ(answer.ContentLength, static_cast<std::int64_t>(c.Body.size()));
  }
}

}  // namespace
