// Line and file-name formatting of the log.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/uLogFileWriter.h"
#include "common/uLogLineFormat.h"
#include "uLogTestSupport.h"

namespace {

using namespace logtest;

const TLogTime kSample = LocalTime(2016, 5, 4, 9, 30, 15, 480);

TEST(FormatLogTimestamp, LocalTimeWithMilliseconds) {
  struct TCase {
    TLogTime Time;
    std::string Expected;
  };
  const TCase cases[] = {
      {kSample, "2016-05-04 09:30:15.480"},
      {LocalTime(1999, 12, 31, 23, 59, 59, 999), "1999-12-31 23:59:59.999"},
      {LocalTime(2026, 1, 2, 3, 4, 5, 6), "2026-01-02 03:04:05.006"},
      {LocalTime(2026, 1, 2, 3, 4, 5, 60), "2026-01-02 03:04:05.060"},
      // The same second again: served from the per-thread cache.
      {LocalTime(2026, 1, 2, 3, 4, 5, 0), "2026-01-02 03:04:05.000"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    char out[kLogTimestampLength];
    FormatLogTimestamp(c.Time, out);
    EXPECT_EQ(std::string(out, sizeof out), c.Expected);
  }
}

TEST(FormatLogLine, AreaIsCutOrPaddedToFiftyCharacters) {
  const std::string fifty(50, 'a');
  struct TCase {
    const char* Name;
    std::string Area;
    std::string ExpectedArea;
  };
  const TCase cases[] = {
      {"empty", "", std::string(50, ' ')},
      {"short", "DoPrepareService", "DoPrepareService" + std::string(34, ' ')},
      {"exactly fifty", fifty, fifty},
      {"fifty-one", fifty + "b", fifty},
      {"long", std::string(80, 'x'), std::string(50, 'x')},
      // Multi-byte characters count once and are never split.
      {"umlauts padded",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e" +
           std::string(45, ' ')},
      {"umlaut at the cut",
       std::string(49, 'a') + "\xC3\xBC"
                              "zz",
       std::string(49, 'a') + "\xC3\xBC"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string line = FormatLogLine(kSample, kLogInfo, c.Area, "msg");
    EXPECT_EQ(line, "2016-05-04 09:30:15.480 |  INFO    |" + c.ExpectedArea + "| msg");
  }
}

TEST(FormatLogLine, PartsInOrder) {
  struct TCase {
    std::string_view Tag;
    std::string Message;
    std::string Expected;
  };
  const std::string pad = std::string(34, ' ');
  const TCase cases[] = {
      {kLogInfo, "Instantiating SSL I/O handler",
       "2016-05-04 09:30:15.480 |  INFO    |DoPrepareService" + pad +
           "| Instantiating SSL I/O handler"},
      // An empty message leaves the line ending in a bar and a space.
      {kLogError, "", "2016-05-04 09:30:15.480 |  ERROR   |DoPrepareService" + pad + "| "},
      {kLogEnter, "BEGIN",
       "2016-05-04 09:30:15.480 |  >> ENTER|DoPrepareService" + pad + "| BEGIN"},
      {kLogExit, "END", "2016-05-04 09:30:15.480 |  << EXIT |DoPrepareService" + pad + "| END"},
      // Control characters in the message are escaped: no message can forge a
      // line of its own or break the columns.
      {kLogInfo, "a\r\nb|c",
       "2016-05-04 09:30:15.480 |  INFO    |DoPrepareService" + pad + "| a\\r\\nb|c"},
      {kLogInfo, std::string("tab\tnul\0esc\x1b del\x7f", 17),
       "2016-05-04 09:30:15.480 |  INFO    |DoPrepareService" + pad +
           "| tab\\tnul\\x00esc\\x1B del\\x7F"},
      // So are the characters a reader splitting on Unicode line ends takes
      // for one (NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR) and the other C1
      // controls; the characters beside them stand as they are.
      {kLogInfo,
       "nel\xC2\x85"
       "ls\xE2\x80\xA8ps\xE2\x80\xA9"
       "c1\xC2\x80\xC2\x9F"
       "nbsp\xC2\xA0"
       "dagger\xE2\x80\xA0"
       "cut\xE2\x80",
       "2016-05-04 09:30:15.480 |  INFO    |DoPrepareService" + pad +
           "| nel\\u0085ls\\u2028ps\\u2029c1\\u0080\\u009F"
           "nbsp\xC2\xA0"
           "dagger\xE2\x80\xA0"
           "cut\xE2\x80"},
      // Backslashes and UTF-8 stand as they are.
      {kLogInfo, "C:\\dir \xC3\xBC",
       "2016-05-04 09:30:15.480 |  INFO    |DoPrepareService" + pad + "| C:\\dir \xC3\xBC"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(FormatLogLine(kSample, c.Tag, "DoPrepareService", c.Message), c.Expected);
  }
}

TEST(LogFileName, DateAndOptionalTime) {
  EXPECT_EQ(LogFileName("VorandLiteServer", true, kSample),
            "VorandLiteServer_20160504_093015480.log");
  EXPECT_EQ(LogFileName("VorandLiteServer", false, kSample), "VorandLiteServer_20160504.log");
  EXPECT_EQ(LogFileName("M", true, LocalTime(2026, 12, 15, 0, 0, 0, 5)),
            "M_20261215_000000005.log");
}

}  // namespace
