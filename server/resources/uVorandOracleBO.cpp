// TOracleRESTBO: sessions, the paged read and the framing of its rows. The
// create and update flows are in uVorandOracleBO_Write.cpp.

#include "server/resources/uVorandOracleBO.h"

#include "common/uKwLogging.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/config/uVorandConfig.h"

namespace {

constexpr std::string_view kReadArea = "TOracleRESTBO.DoOracleReadRows";
constexpr std::string_view kSQLLogPrefix = "SQL constructed, opening session to query using [";

// Room reserved before the first row: small answers never reallocate, large
// ones grow geometrically from here.
constexpr std::size_t kInitialBodyReserve = 16 * 1024;

}  // namespace

TOracleRESTBO::TOracleRESTBO(std::int32_t boType) : TAbstractRESTBO(boType) {}
TOracleRESTBO::~TOracleRESTBO() = default;

std::unique_ptr<TOracleSession> TOracleRESTBO::NewSession() {
  // The account as it stands when the operation starts.
  const TVorandDatabase account = VorandSettings().Database;
  auto session = std::make_unique<TOracleSession>();
  session->SetLogonDatabase(account.Service);
  session->SetLogonUsername(account.Username);
  session->SetLogonPassword(account.Password);
  session->SetConnected(true);
  return session;
}

// ---- Abstract slots: a resource that uses them must supply them -------------

void TOracleRESTBO::AssignFilters(int, TOracleQuery&, const TFilterList&) { throw EAbstractError(); }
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
  TKwLogger& logger = ServerLogger();
  const std::string area = std::string(kReadArea) + "[" + ClassName() + "]";
  logger.logenter(7, area);

  std::vector<std::string> outputNames;
  std::string sql = ConstructReadSQL(outputNames);  // builder errors go to the caller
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
  TKwLogger& logger = ServerLogger();
  const std::string area = "TOracleRESTBO.OutputReadResults[" + ClassName() + "]";
  logger.logenter(7, area);
  std::string& body = response.ContentText;
  try {
    body.clear();
    body.reserve(kInitialBodyReserve);
    const bool csv = FFormat == atCSV;

    // The texts that repeat on every row, framed once.
    const std::size_t columns = outputNames.size();
    std::vector<std::string> attributeOpen(columns);
    for (std::size_t j = 0; j < columns; ++j) {
      AppendAttributeOpenText(attributeOpen[j], static_cast<int>(j), outputNames[j]);
    }
    const std::string attributeClose = AttributeCloseText(0, {});
    const std::string rowOpenFirst = RowOpenText(false);
    const std::string rowOpenNext = csv ? rowOpenFirst : RowOpenText(true);
    std::string rowClose = RowCloseText();
    if (csv) rowClose += "\r\n";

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

    bool notFirst = false;
    while (!dataSet.Eof()) {
      body += notFirst ? rowOpenNext : rowOpenFirst;
      for (std::size_t j = 0; j < columns; ++j) {
        const std::string_view value = FieldAsString(dataSet, static_cast<int>(j));
        body += attributeOpen[j];
        AppendEscapedValue(body, value);
        body += attributeClose;
      }
      body += rowClose;
      notFirst = true;
      dataSet.Next();
    }
    body += CollectionCloseText();

    SetAnswerStatus(response, 200);
    response.ContentLength = static_cast<std::int64_t>(body.size());
  } catch (const std::exception& e) {
    logger.exc(e, ClassName() + ".OutputReadResults");
    std::string().swap(body);  // give the memory back first (bad_alloc)
    SetAnswerStatus(response, 500);
    body = "Error constructing response payload";
    response.ContentLength = static_cast<std::int64_t>(body.size());
  }
  logger.logexit(7, area);
}
