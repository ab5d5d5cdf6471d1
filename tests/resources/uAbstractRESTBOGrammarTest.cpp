// The query-parameter grammars of the resource base: cols, filters, sorts,
// start, limit, and the payload intake.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"
#include "server/resources/uAbstractRESTBO.h"
#include "server/resources/uSqlLiterals.h"
#include "server/serialization/uKwSerializer.h"
#include "support/uTestResources.h"

namespace {

// In UTF-8 this character takes two bytes, so it has to be a string; a single char could not hold
// it.
const std::string kFF = "\xC3\xBF";  // U+00FF, the list separator

struct TFilterExpect {
  std::string Name;
  TFilterOp Op;
  std::string Value;
};

struct TFilterCase {
  std::string Text;
  std::vector<TFilterExpect> Expected;
};

TEST(FilterGrammar, ParsesSpecifiedCases) {
  // Filters are split at ";" and their fields at ",", except inside double quotes, where a doubled
  // quote stands for one. IN and OS take any number of values and join them with the separator:
  // "Cust Id,IN,1,2,3" gives one value of three items. EQ with two values or none keeps the filter
  // with an empty value, and an unknown operator becomes None with an empty value. A parenthesis
  // in one filter drops the whole list, as the last case shows: "a,EQ,1" goes too.
  const std::vector<TFilterCase> cases = {
      {"", {}},
      {"First Name,EQ,Smith;Active,NE,0",
       {{"First Name", TFilterOp::EQ, "Smith"}, {"Active", TFilterOp::NE, "0"}}},
      {"Last Name,eq,\"Smith, John\"", {{"Last Name", TFilterOp::EQ, "Smith, John"}}},
      {"Last Name,EQ,\"say \"\"hi\"\"\"", {{"Last Name", TFilterOp::EQ, "say \"hi\""}}},
      {"Cust Id,IN,1,2,3", {{"Cust Id", TFilterOp::IN, "1" + kFF + "2" + kFF + "3"}}},
      {"Cust Id,OS,A1,B2", {{"Cust Id", TFilterOp::OS, "A1" + kFF + "B2"}}},
      {"Cust Id,IN", {{"Cust Id", TFilterOp::IN, ""}}},
      {"Cust Id,EQ,1,2", {{"Cust Id", TFilterOp::EQ, ""}}},
      {"Cust Id,EQ", {{"Cust Id", TFilterOp::EQ, ""}}},
      {"Cust Id,XX,5", {{"Cust Id", TFilterOp::None, ""}}},
      {"Cust Id,GELE,5", {{"Cust Id", TFilterOp::GELE, ""}}},
      {"Cust Id,NL,x", {{"Cust Id", TFilterOp::NL, "x"}}},
      {"Name,lk,smi", {{"Name", TFilterOp::LK, "smi"}}},
      {" Name , EQ ,x", {{" Name ", TFilterOp::None, ""}}},  // strict: blanks kept
      {"Phone1,EQ,(555)", {}},                               // complex filter
      {"a,EQ,1;b,EQ,(2)", {}},
  };
  for (const TFilterCase& c : cases) {
    SCOPED_TRACE("filters=" + c.Text);
    // A new object for each case, so a list that should be empty cannot be confused with
    // leftovers.
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetFilterList(c.Text);
    // The count must match before the loop indexes the parsed filters; ASSERT ends the test
    // otherwise.
    ASSERT_EQ(bo.Filters().Count(), c.Expected.size());
    for (std::size_t i = 0; i < c.Expected.size(); ++i) {
      EXPECT_EQ(bo.Filters()[i].AttributeName, c.Expected[i].Name);
      EXPECT_EQ(bo.Filters()[i].Op, c.Expected[i].Op);
      EXPECT_EQ(bo.Filters()[i].Value, c.Expected[i].Value);
    }
  }
}

TEST(FilterGrammar, MalformedSpecsAreInvalidRequests) {
  // A part without a comma is malformed, and so is an empty part: "a,EQ,1;" fails because of the
  // nothing after its last ";". Entirely empty text is valid and means no filters.
  for (const std::string text : {"a;b", "a,EQ,1;", "a,EQ,1;;b,EQ,2", ";", "justaname"}) {
    SCOPED_TRACE("filters=" + text);
    TAbstractRESTBO bo(5, QuietResources());
    // try and catch are used in place of EXPECT_THROW because the status code and the message are
    // checked too.
    try {
      bo.SetFilterList(text);
      FAIL() << "no exception";
    } catch (const EInvalidRequest& e) {
      EXPECT_EQ(e.HTTPCode(), 400);
      EXPECT_NE(e.Message().find("Invalid filter specification."), std::string::npos);
    }
    // Parsing is all or nothing: "a,EQ,1;" has a valid first part, but no filter remains after the
    // error.
    EXPECT_TRUE(bo.Filters().Empty());
  }
}

TEST(FilterGrammar, ReplacesEarlierFilters) {
  TAbstractRESTBO bo(5, QuietResources());
  bo.SetFilterList("a,EQ,1;b,EQ,2");
  // Setting a list replaces the previous one, so a and b are gone and the count is 1, not 3.
  bo.SetFilterList("c,GT,3");
  ASSERT_EQ(bo.Filters().Count(), 1u);
  EXPECT_EQ(bo.Filters()[0].AttributeName, "c");
}

TEST(FilterGrammar, FilterByAttributeIgnoresCase) {
  TAbstractRESTBO bo(5, QuietResources());
  bo.SetFilterList("Cust Sid,EQ,1;cust sid,EQ,2");
  // Two entries match when case is ignored; the first one wins, so the value is "1". A name that
  // is not in the list gives nullptr.
  const TFilterDescription* f = bo.Filters().FilterByAttribute("CUST SID");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Value, "1");
  EXPECT_EQ(bo.Filters().FilterByAttribute("Other"), nullptr);
}

TEST(OperatorText, MapsEveryCode) {
  for (const TFilterOpInfo& info : kFilterOps) {
    // None is the result for unknown text and not an operator a caller can name, so it is left out
    // of the round trip.
    if (info.Op == TFilterOp::None) continue;
    SCOPED_TRACE(std::string(info.Text));
    EXPECT_EQ(FilterOpFromText(info.Text), info.Op);
    std::string lower(info.Text);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(FilterOpFromText(lower), info.Op);
  }
  // The match covers the whole text: "EQQ" and "EQ " are too long, and "GEL" is only the beginning
  // of GELE.
  for (const std::string text : {"", "X", "E", "EQQ", "GEL", ".", "EQ "}) {
    SCOPED_TRACE("[" + text + "]");
    EXPECT_EQ(FilterOpFromText(text), TFilterOp::None);
  }
}

struct TSortCase {
  std::string Text;
  std::vector<TSortDescription> Expected;
};

TEST(SortGrammar, ParsesDirections) {
  // Sorting is ascending unless the second field begins with "desc" in any case, after leading
  // blanks or tabs. "DESCENDING" therefore sorts downwards, while "De" and "X" count as ascending.
  // Quotes allow a comma inside a name.
  const std::vector<TSortCase> cases = {
      {"", {}},
      {"Last Name,desc;First Name", {{"Last Name", false}, {"First Name", true}}},
      {"a, Desc;b,DESCENDING;c,ASC;d,X;e,De",
       {{"a", false}, {"b", false}, {"c", true}, {"d", true}, {"e", true}}},
      {"\"x,y\",\tdesc", {{"x,y", false}}},
  };
  for (const TSortCase& c : cases) {
    SCOPED_TRACE("sorts=" + c.Text);
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetSortList(c.Text);
    ASSERT_EQ(bo.Sorts().size(), c.Expected.size());
    for (std::size_t i = 0; i < c.Expected.size(); ++i) {
      EXPECT_EQ(bo.Sorts()[i].AttributeName, c.Expected[i].AttributeName);
      EXPECT_EQ(bo.Sorts()[i].Ascending, c.Expected[i].Ascending);
    }
  }
}

// An empty part in sorts raises EListError, whereas filters raise EInvalidRequest for the same
// mistake; callers have to handle the two separately.
TEST(SortGrammar, EmptyPartIsAListErrorNotARequestError) {
  for (const std::string text : {"Last Name;", "a;;b", ";"}) {
    SCOPED_TRACE("sorts=" + text);
    TAbstractRESTBO bo(5, QuietResources());
    EXPECT_THROW(bo.SetSortList(text), EListError);
  }
}

TEST(StartLimit, KeepValueUnlessInteger) {
  struct TCase {
    std::string Text;
    std::int32_t Expected;
  };
  // Text that is not entirely an integer leaves the earlier value of 7. That includes a fraction,
  // a trailing letter and even a leading blank; a sign is accepted. Both limits of a 32-bit
  // integer still fit.
  const std::vector<TCase> cases = {{"abc", 7},
                                    {"", 7},
                                    {"25", 25},
                                    {"-3", -3},
                                    {"+4", 4},
                                    {"2147483647", 2147483647},
                                    {"-2147483648", INT32_MIN},
                                    {"1.5", 7},
                                    {"12x", 7},
                                    {" 5", 7}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("[" + c.Text + "]");
    TAbstractRESTBO bo(5, QuietResources());
    // Sets a value that differs from the default, so that "ignored" and "reset to 0" can be told
    // apart.
    bo.SetStart("7");
    bo.SetLimit("7");
    bo.SetStart(c.Text);
    bo.SetLimit(c.Text);
    EXPECT_EQ(bo.Start(), c.Expected);
    EXPECT_EQ(bo.Limit(), c.Expected);
  }
  TAbstractRESTBO fresh(5, QuietResources());
  fresh.SetStart("abc");
  EXPECT_EQ(fresh.Start(), 0);
}

// A number that does not fit is refused: ignoring it would answer with
// other rows than were asked for.
TEST(StartLimit, NumberOutOfRangeIsAnInvalidRequest) {
  // The first two lie one step beyond the 32-bit limits, the third one beyond the signed 64-bit
  // limit, and the last fits no built-in integer, so parsing into a wider type is not enough to
  // catch them all.
  for (const std::string text :
       {"2147483648", "-2147483649", "9223372036854775808", "+99999999999999999999999"}) {
    SCOPED_TRACE(text);
    TAbstractRESTBO bo(5, QuietResources());
    EXPECT_THROW(bo.SetStart(text), EInvalidRequest);
    EXPECT_THROW(bo.SetLimit(text), EInvalidRequest);
  }
}

TEST(ColsGrammar, SplitsStrictlyWithQuotes) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Expected;
  };
  // Every comma outside quotes separates two items, so n commas give n + 1 items, empty ones
  // included; only empty text gives none. Blanks are kept. A quote has a meaning only at the start
  // of an item: x"y keeps it as it is. Text right after a closing quote begins a new item, so
  // "a"x,c gives three. Without a closing quote the rest of the text, commas included, is one
  // item.
  const std::vector<TCase> cases = {
      {"", {}},
      {"Cust Sid,First Name,", {"Cust Sid", "First Name", ""}},
      {",", {"", ""}},
      {"a,,b", {"a", "", "b"}},
      {" a , b", {" a ", " b"}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"\"a\"x,c", {"a", "x", "c"}},
      {"\"unterminated,x", {"unterminated,x"}},
      {"x\"y,z", {"x\"y", "z"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("cols=" + c.Text);
    TAbstractRESTBO bo(5, QuietResources());
    bo.SetAttributeList(c.Text);
    EXPECT_EQ(bo.Attributes(), c.Expected);
  }
}

TEST(ListValue, SplitsAtSeparatorAndBlanks) {
  struct TCase {
    std::string Value;
    std::vector<std::string> Expected;
  };
  // A blank separates items just like the separator character unless it is inside double quotes.
  // Outer blanks produce no items, but a separator at the end adds an empty one.
  const std::vector<TCase> cases = {
      {"1" + kFF + "2" + kFF + "3", {"1", "2", "3"}},
      {"a b" + kFF + "c", {"a", "b", "c"}},
      {"\"a b\"" + kFF + "c", {"a b", "c"}},
      {"  x  ", {"x"}},
      {"x" + kFF, {"x", ""}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(SplitListValue(c.Value), c.Expected);
  }
}

TEST(ListValue, OnlyStrictNumbersGoBareUnderIN) {
  struct TCase {
    std::string Value;
    TFilterOp Op;
    std::string Expected;
  };
  // Under IN an item stays unquoted only if it is a strict number; everything else becomes a
  // quoted literal, and OS quotes numbers as well. "1 or 1=1" splits at its blanks into 1, 'or'
  // and '1=1', so the words reach the SQL as data. "1)--" loses its dashes and becomes '1)'.
  const std::vector<TCase> cases = {
      {"1" + kFF + "2.5" + kFF + "-3", TFilterOp::IN, "( 1,2.5,-3 ) "},
      {"1" + kFF + "2", TFilterOp::OS, "( '1','2' ) "},
      {"A1" + kFF + "B2", TFilterOp::OS, "( 'A1','B2' ) "},
      {"1e5" + kFF + "0x10" + kFF + "1 or 1=1", TFilterOp::IN, "( '1e5','0x10',1,'or','1=1' ) "},
      {"1)--" + kFF + "x'y", TFilterOp::IN, "( '1)','x''y' ) "},
      {"\"1;drop\"", TFilterOp::IN, "( '1drop' ) "},
      {"+.5" + kFF + "." + kFF + "-", TFilterOp::IN, "( +.5,'.','-' ) "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    std::string sql;
    AppendFilterListValue(sql, c.Value, c.Op);
    EXPECT_EQ(sql, c.Expected);
  }
  std::string upper;
  // The last argument turns on upper case for each item.
  AppendFilterListValue(upper, "ab" + kFF + "cd", TFilterOp::OS, true);
  EXPECT_EQ(upper, "( 'AB','CD' ) ");
}

TEST(ValueLiteral, CleansQuotesAndMarksPrefix) {
  struct TCase {
    std::string Value;
    bool Upper, Like;
    std::string Expected;
  };
  // The sequence "--", the semicolon, the double quote and the backslash are removed, and a single
  // quote is doubled, so the value cannot end its own literal. Like adds "%" inside the closing
  // quote, which makes a prefix search. Upper case maps one character to one, so "ß" stays as it
  // is and does not become "SS".
  const std::vector<TCase> cases = {
      {"Smith", false, false, "'Smith'"},
      {"O'Brien", false, false, "'O''Brien'"},
      {"x' or '1'='1", false, false, "'x'' or ''1''=''1'"},
      {"a--b;c\"d\\e", false, false, "'abcde'"},
      {"smi", true, true, "'SMI%'"},
      {"josé o'ıvan", true, false, "'JOSÉ O''IVAN'"},  // Unicode upper case, then quoted
      {"straße", true, true, "'STRAßE%'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    std::string sql;
    AppendFilterValueLiteral(sql, c.Value, c.Upper, c.Like);
    EXPECT_EQ(sql, c.Expected);
  }
  EXPECT_EQ(SQLQuoted("a'b--"), "'a''b--'");
}

TEST(StrictNumber, Table) {
  // The rule is one optional sign, then digits with at most one point and at least one digit. The
  // digits may stand on either side of the point alone, as in "1." and ".5".
  for (const std::string yes : {"0", "12", "-3", "+4", "1.5", "1.", ".5", "-0.25"}) {
    EXPECT_TRUE(IsStrictNumber(yes)) << yes;
  }
  for (const std::string no :
       {"", "-", "+", ".", "1.2.3", "1e5", " 1", "1 ", "0x1", "1,2", "--1"}) {
    EXPECT_FALSE(IsStrictNumber(no)) << no;
  }
}

// A reader over a fixed list of pairs, ending the record after them.
class TListDeserializer : public TDeserializer {
 public:
  // The stream is there only because the base class needs one; the records come from the pairs.
  TListDeserializer(TStream& stream, std::vector<TNameAndValue> pairs)
      : TDeserializer(stream, "Customers", "Customer"), FPairs(std::move(pairs)) {}
  void First() override { FPos = 0; }
  void Next() override {}
  // Returns the current pair and moves on. The index is not checked, so the caller has to ask
  // EndOfRecord() before each call.
  TNameAndValue GetNameAndValue() override { return FPairs[FPos++]; }
  bool EndOfRecord() override { return FPos >= FPairs.size(); }
  // Never true: the test reads one record by hand, and a loop that waits for the end of the
  // collection would not stop.
  bool EndOfCollection() override { return false; }

 private:
  std::vector<TNameAndValue> FPairs;
  std::size_t FPos = 0;
};

TEST(Payload, SetAttributeValuesSkipsEmptyNamesAndConvertsValues) {
  TStringStream stream("");
  TListDeserializer reader(stream, {{"First Name", std::string("Ann")},
                                    {"", std::string("ignored")},
                                    {"Active", true},
                                    {"Inactive", false},
                                    {"Count", std::int32_t{12}}});
  TAbstractRESTBO bo(5, QuietResources());
  // These two names must disappear, because reading a record replaces the attribute list and does
  // not add to it.
  bo.SetAttributeList("x,y");
  reader.First();
  bo.SetAttributeValues(reader);
  EXPECT_EQ(bo.Attributes(),
            (std::vector<std::string>{"First Name", "Active", "Inactive", "Count"}));
  // Values and names stay parallel, item by item. The pair with the empty name is left out of both
  // lists, booleans become TRUE or FALSE, and the number becomes decimal text.
  EXPECT_EQ(bo.Values(), (std::vector<std::string>{"Ann", "TRUE", "FALSE", "12"}));
  // A new attribute list clears the values, since the old ones would no longer match the names by
  // position.
  bo.SetAttributeList("z");
  EXPECT_TRUE(bo.Values().empty());
}

TEST(Lifecycle, ConstructorAndClearRequest) {
  TAbstractRESTBO bo(5, QuietResources());
  EXPECT_EQ(bo.BOName(), "Customer");
  EXPECT_EQ(bo.PluralName(), "Customers");
  EXPECT_EQ(bo.SingularName(), "Customer");
  EXPECT_EQ(bo.Format(), atXML);
  EXPECT_TRUE(bo.MethodSupported("GET"));
  // Verbs are compared with case, so "get" is refused as well; the base class supports GET alone.
  for (const std::string verb : {"get", "POST", "PUT", "DELETE", "HEAD", ""}) {
    EXPECT_FALSE(bo.MethodSupported(verb)) << verb;
  }
  bo.SetFormat(atJSON);
  bo.SetFilterList("a,EQ,1");
  bo.SetSortList("a");
  bo.SetAttributeList("a");
  bo.ClearRequest();
  // After clearing, the type is -1, so the object no longer stands for a resource, and the format
  // is back to XML.
  EXPECT_EQ(bo.BOType(), -1);
  EXPECT_EQ(bo.Format(), atXML);
  EXPECT_TRUE(bo.Filters().Empty());
  EXPECT_TRUE(bo.Sorts().empty());
  EXPECT_TRUE(bo.Attributes().empty());
}

TEST(Lifecycle, CacheFilenameIsHexOfKey) {
  TAbstractRESTBO bo(8, QuietResources());
  // The length of 2 is passed explicitly, so the key is taken as raw bytes. Each byte becomes two
  // upper-case hex digits, zero-padded: 01 and AB. The letter A below is byte 41.
  EXPECT_EQ(bo.CacheFilename("INV", std::string("\x01\xAB", 2)), "INV_01AB.dat");
  EXPECT_EQ(bo.CacheFilename("p", "A"), "p_41.dat");
}

TEST(Lifecycle, FormatNames) {
  EXPECT_EQ(FormatName(atXML), "XML");
  EXPECT_EQ(FormatName(atJSON), "JSON");
  EXPECT_EQ(FormatName(atCSV), "CSV");
  // Formats without a name of their own give an empty string and do not raise an error.
  EXPECT_EQ(FormatName(atNone), "");
  EXPECT_EQ(FormatName(atHTML), "");
}

}  // namespace

namespace {

class TNamedRESTBO : public TAbstractRESTBO {
 public:
  using TAbstractRESTBO::ClassName;
  using TAbstractRESTBO::TAbstractRESTBO;
};

// The detail lines are formatted only at level 9; run those paths too.
TEST(Logging, DetailLevelPathsParseAlike) {
  TTestResources resources;
  resources.StartLogging(9);
  TKwLogger& logger = resources.Logger;
  const int saved = logger.LogLevel();
  TNamedRESTBO bo(5, resources.Env);
  // The name comes from the object's actual class, including its unnamed namespace, and not from
  // the base class that provides ClassName().
  EXPECT_EQ(bo.ClassName(), "(anonymous namespace)::TNamedRESTBO");
  // Another type number gives the same name, because only the class counts.
  EXPECT_EQ(TNamedRESTBO(8, resources.Env).ClassName(), bo.ClassName());
  bo.SetFilterList("Cust Id,IN,1,2;Name,EQ,x");
  EXPECT_EQ(bo.Filters().Count(), 2u);
  bo.SetFilterList("Phone1,EQ,(555)");
  EXPECT_TRUE(bo.Filters().Empty());
  EXPECT_THROW(bo.SetFilterList("a;b"), EInvalidRequest);
  // Puts back the level that was read from the logger before the parsing.
  logger.SetLogLevel(saved);
}

// Filter text logged at level 9 with a line break in it (%0D%0A once the URL
// is decoded) stays on its own line: no caller can forge a log line.
TEST(Logging, FilterTextCannotForgeALogLine) {
  TTestResources resources;
  const std::shared_ptr<TMemoryLogSink> sink = resources.StartLogging(9);
  TNamedRESTBO bo(5, resources.Env);
  // The text after the line break is shaped like the start of a real log line, so it would pass
  // for a separate entry if the break were written as it is.
  bo.SetFilterList("Name,EQ,x\r\n2026-01-01 00:00:00.000 |  ERROR   |Fake| forged");
  // Without this flag the loop would also pass if the filter line had never been logged.
  bool sawFilter = false;
  for (const std::string& line : sink->Lines()) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    if (line.find("Filter spec = [") != std::string::npos) {
      sawFilter = true;
      EXPECT_NE(line.find("x\\r\\n2026-01-01"), std::string::npos);
    }
  }
  EXPECT_TRUE(sawFilter);
}

}  // namespace
