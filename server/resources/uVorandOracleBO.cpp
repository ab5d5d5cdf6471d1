// TOracleRESTBO: sessions, the paged read and the framing of its rows. The
// create and update flows are in uVorandOracleBO_Write.cpp.

#include "server/resources/uVorandOracleBO.h"

#include <algorithm>

#include "common/uKwHTTPUtils.h"
#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/config/uVorandConfig.h"

namespace {

constexpr std::string_view kReadArea = "TOracleRESTBO.DoOracleReadRows";
constexpr const char* kNoReadableAttributeText = "No readable attribute requested";
constexpr std::string_view kSQLLogPrefix = "SQL constructed, opening session to query using [";

// Room reserved before the first row: small answers never reallocate. Kept
// under 64 KiB: glibc's free() of a block that size or larger sweeps all of
// the heap's small free blocks first, on every request.
constexpr std::size_t kInitialBodyReserve = 60 * 1024;
// Below this capacity the body grows fourfold, above it twofold. Growing in
// large steps saves copies and the page faults of fresh buffers; pages of
// the reserve that are never written cost address space, not memory.
constexpr std::size_t kFastGrowthLimit = 64 * 1024 * 1024;
// Rows whose worst case is larger skip the scratch buffer.
constexpr std::size_t kRowScratchLimit = 256 * 1024;

// Makes room for at least `extra` more bytes, growing geometrically.
void EnsureRoom(std::string& body, std::size_t extra) {
  const std::size_t needed = body.size() + extra;
  if (needed <= body.capacity()) return;
  const std::size_t capacity = body.capacity();
  std::size_t grown = capacity < kFastGrowthLimit ? capacity * 4 : capacity * 2;
  body.reserve(grown > needed ? grown : needed);
}

}  // namespace

TOracleRESTBO::TOracleRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
    : TAbstractRESTBO(boType, environment) {}
TOracleRESTBO::~TOracleRESTBO() = default;

std::unique_ptr<TOracleSession> TOracleRESTBO::NewSession() {
  // The account as it stands when the operation starts.
  const TVorandDatabase account = FEnvironment.Settings.Database;
  auto session = std::make_unique<TOracleSession>(FEnvironment.Database);
  session->SetLogonDatabase(account.Service);
  session->SetLogonUsername(account.Username);
  session->SetLogonPassword(account.Password);
  session->SetConnected(true);
  return session;
}

// ---- Abstract slots: a resource that uses them must supply them -------------

void TOracleRESTBO::AssignFilters(int, TOracleQuery&, const TFilterList&) {
  throw EAbstractError();
}
void TOracleRESTBO::AssignParameters(int, TOracleQuery&, const std::vector<std::string>&,
                                     const std::vector<std::string>&) {
  throw EAbstractError();
}
std::string TOracleRESTBO::ConstructCreateSQL(int, std::vector<std::string>&, TChildFlags&) {
  throw EAbstractError();
}
std::string TOracleRESTBO::ConstructUpdateSQL(int, std::vector<std::string>&, TFilterList&,
                                              TChildFlags&) {
  throw EAbstractError();
}
std::string TOracleRESTBO::ConstructReadSQL(std::vector<std::string>&) { throw EAbstractError(); }

std::string_view TOracleRESTBO::FieldAsString(TOracleDataSet& dataSet, int index) {
  return dataSet.FieldAsString(index);
}

// ---- Read -------------------------------------------------------------------

void TOracleRESTBO::ReadRows(THttpAnswer& response) { DoOracleReadRows(response); }

std::string TOracleRESTBO::PagedSQL(std::string_view sql, std::int32_t start, std::int32_t limit) {
  // 64-bit: start - 1 and limit + start must not overflow for any 32-bit input
  // (limit=2147483647&start=2 asks for rows below 2147483649).
  const std::int64_t first = start == 0 ? 1 : start;
  const std::int64_t count = limit;
  std::string condition;
  if (first > 1) condition = "( s.r > " + std::to_string(first - 1) + ")";
  if (count > 0) {
    if (!condition.empty()) condition += " AND ";
    condition += "( s.r < " + std::to_string(count + first) + ")";
  }
  if (condition.empty()) return std::string(sql);
  std::string paged = "select s.* from ( select t.*, rownum r from ( ";
  paged.append(sql);
  paged += " ) t ) s where ";
  paged += condition;
  return paged;
}

void TOracleRESTBO::DoOracleReadRows(THttpAnswer& response) {
  TKwLogger& logger = Logger();
  const std::string area = LogArea(7, kReadArea);
  logger.logenter(7, area);

  std::vector<std::string> outputNames;
  std::string sql;
  try {
    sql = ConstructReadSQL(outputNames);
  } catch (...) {
    // The builder's errors (a filter value that is not a date) go to the
    // caller before any database work.
    logger.logexit(7, area);
    throw;
  }
  // An empty select list (no cols, or none that names a readable attribute)
  // is the caller's omission: refused before a session is opened.
  if (outputNames.empty()) {
    logger.logexit(7, area);
    throw EInvalidRequest(kNoReadableAttributeText);
  }
  if (FStart == 0) FStart = 1;
  sql = PagedSQL(sql, FStart, FLimit);
  if (logger.LogLevel() >= 9) {
    logger.log(9, std::string(kSQLLogPrefix) + sql + "]", kLogInfo, kReadArea);
  }

  try {
    std::unique_ptr<TOracleSession> session = NewSession();
    if (session->Connected()) {
      TOracleDataSet dataSet(*session);
      dataSet.AddSQL(sql);
      dataSet.Open();
      OutputReadResults(dataSet, outputNames, response);
      dataSet.Close();
      session->SetConnected(false);
    }
  } catch (const std::exception& e) {
    // A database failure leaves the answer as the pipeline prepared it
    // (status 500, no body).
    logger.exc(e, std::string(kReadArea) + ":  SQL=[" + sql + "]");
  }
  logger.logexit(7, area);
}

void TOracleRESTBO::OutputReadResults(TOracleDataSet& dataSet,
                                      const std::vector<std::string>& outputNames,
                                      THttpAnswer& response) {
  TKwLogger& logger = Logger();
  const std::string area = LogArea(7, "TOracleRESTBO.OutputReadResults");
  logger.logenter(7, area);
  std::string& body = response.ContentText;
  try {
    body.clear();
    body.reserve(kInitialBodyReserve);
    const bool csv = FFormat == atCSV;

    // The texts that repeat on every row are framed once: the row opening
    // with the first attribute's opening, the texts between two values
    // (closing of one attribute, opening of the next) and the row's tail.
    // Each row is then written whole into a scratch buffer with room for
    // its worst case and appended to the body in one piece.
    const std::size_t columns = outputNames.size();
    const std::string attributeClose = AttributeCloseText(0, {});
    std::vector<std::string> between(columns);
    for (std::size_t j = 0; j < columns; ++j) {
      if (j > 0) between[j] = attributeClose;
      AppendAttributeOpenText(between[j], static_cast<int>(j), outputNames[j]);
    }
    const std::string firstAttribute = columns > 0 ? between[0] : std::string();
    const std::string headFirst = RowOpenText(false) + firstAttribute;
    // CSV rows are lines: no separator before the next row.
    const std::string headNext = (csv ? RowOpenText(false) : RowOpenText(true)) + firstAttribute;
    std::string tail = columns > 0 ? attributeClose : std::string();
    tail += RowCloseText();
    if (csv) tail += "\r\n";
    char* (*const write)(char*, std::string_view) =
        FFormat == atXML
            ? [](char* out, std::string_view v) { return WriteXMLEscaped(out, v, false); }
        : FFormat == atJSON ? &WriteJSONEscaped
        : FFormat == atCSV
            ? &WriteCSVEscaped
            : [](char* out, std::string_view v) { return std::copy(v.begin(), v.end(), out); };
    std::size_t fixedRowBytes = std::max(headFirst.size(), headNext.size()) + tail.size();
    for (const std::string& text : between) fixedRowBytes += text.size();

    if (csv) {
      // The header line names the columns that follow, so that the values
      // stay under their names even when a requested name is not served.
      for (std::size_t j = 0; j < columns; ++j) {
        if (j > 0) body += ',';
        body += '"';
        AppendCSVEscaped(body, outputNames[j]);
        body += '"';
      }
      body += "\r\n";
    } else {
      body += CollectionOpenText();
    }

    std::vector<std::string_view> values(columns);
    std::vector<char> row;
    bool notFirst = false;
    std::size_t rowRoom = 0;  // twice the longest row so far
    while (!dataSet.Eof()) {
      // A large answer goes out in pieces while the rows are framed; its
      // status is then fixed at 200.
      if (response.StreamDue()) {
        if (!response.Streaming()) response.SetResponseNo(StatusNo(THTTPStatus::OK));
        response.StreamBody();
      }
      std::size_t worst = fixedRowBytes;
      for (std::size_t j = 0; j < columns; ++j) {
        values[j] = FieldAsString(dataSet, static_cast<int>(j));
        worst += kMaxEscapedBytesPerByte * values[j].size();
      }
      const std::string& head = notFirst ? headNext : headFirst;
      if (worst > kRowScratchLimit) {
        // A row with long values goes straight into the body, value by value.
        body += head;
        for (std::size_t j = 0; j < columns; ++j) {
          if (j > 0) body += between[j];
          AppendEscapedValue(body, values[j]);
        }
        body += tail;
        notFirst = true;
        dataSet.Next();
        continue;
      }
      if (row.size() < worst) row.resize(std::max(worst, 2 * row.size()));
      char* out = row.data();
      out = std::copy(head.begin(), head.end(), out);
      for (std::size_t j = 0; j < columns; ++j) {
        if (j > 0) out = std::copy(between[j].begin(), between[j].end(), out);
        out = write(out, values[j]);
      }
      out = std::copy(tail.begin(), tail.end(), out);
      const auto length = static_cast<std::size_t>(out - row.data());
      rowRoom = std::max(rowRoom, 2 * length);
      EnsureRoom(body, rowRoom);
      body.append(row.data(), length);
      notFirst = true;
      dataSet.Next();
    }
    body += CollectionCloseText();

    response.SetResponseNo(StatusNo(THTTPStatus::OK));
    response.ContentLength = response.Streaming() ? -1 : static_cast<std::int64_t>(body.size());
  } catch (const std::exception& e) {
    logger.exc(e, ClassName() + ".OutputReadResults");
    if (response.Streaming()) {
      // Part of the body has gone out: the connection is ended without the
      // closing chunk, so that the caller never takes it for a whole answer.
      response.BreakStream();
      std::string().swap(body);
      response.SetResponseNo(StatusNo(THTTPStatus::InternalServerError));
      logger.logexit(7, area);
      return;
    }
    std::string().swap(body);  // give the memory back first (bad_alloc)
    response.SetResponseNo(StatusNo(THTTPStatus::InternalServerError));
    body = "Error constructing response payload";
    response.ContentLength = static_cast<std::int64_t>(body.size());
  }
  logger.logexit(7, area);
}
