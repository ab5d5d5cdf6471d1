// TOracleRESTBO: create and update. Each payload record runs in one
// read-write transaction on a session of its own; a failing record is rolled
// back completely (its children included) and does not undo earlier records.

#include "common/uKwHTTPUtils.h"
#include "common/uKwLogging.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/resources/uVorandOracleBO.h"

namespace {

constexpr std::string_view kSQLLogPrefix = "SQL constructed, opening session to query using [";
constexpr std::string_view kCreateArea = "TOracleRESTBO.DoOracleCreateRow";
constexpr std::string_view kUpdateArea = "TOracleRESTBO.DoOracleUpdate";

// The answer as it stood before a record, to be put back when the record
// fails: the rolled-back record must not be reported as created or updated.
void RestoreFailedRecord(THttpAnswer& response, std::size_t contentSize) {
  if (response.ContentText.size() > contentSize) response.ContentText.resize(contentSize);
  // Whatever the record had set (201, 200), it failed: the pipeline keeps
  // this status for errors that carry none of their own.
  response.SetResponseNo(StatusNo(THTTPStatus::InternalServerError));
  response.ContentLength = static_cast<std::int64_t>(response.ContentText.size());
}

// Runs one record in its own transaction: connect, read-write, work, then
// commit when work returns true and roll back when it returns false (the
// answer it wrote stands); on failure roll back, restore the answer and
// re-raise.
template <typename Work>
void RunRecordTransaction(TKwLogger& logger, std::unique_ptr<TOracleSession> session,
                          THttpAnswer& response, std::string_view errorArea, Work work) {
  const std::size_t contentSize = response.ContentText.size();
  if (!session->Connected()) return;
  session->SetTransaction(tmReadWrite);
  try {
    if (work(*session))
      session->Commit();
    else
      session->Rollback();
  } catch (const std::exception&) {
    try {
      session->Rollback();
    } catch (const std::exception& rollbackError) {
      // The original error is the one to report; disconnecting below rolls
      // back what the failed rollback could not.
      logger.exc(rollbackError, errorArea);
    }
    session->SetConnected(false);
    RestoreFailedRecord(response, contentSize);
    throw;
  }
  session->SetConnected(false);
}

}  // namespace

void TOracleRESTBO::CreateRow(THttpAnswer& response) {
  RunRecord(response, "TOracleRESTBO.CreateRow", &TOracleRESTBO::DoOracleCreateRow);
}

void TOracleRESTBO::UpdateRow(THttpAnswer& response) {
  RunRecord(response, "TOracleRESTBO.UpdateRow", &TOracleRESTBO::DoOracleUpdate);
}

void TOracleRESTBO::RunRecord(THttpAnswer& response, std::string_view operation, TRecordStep step) {
  TKwLogger& logger = Logger();
  const std::string area = LogArea(9, operation);
  logger.logenter(9, area);
  try {
    FRecordNotFound = false;
    RunRecordTransaction(logger, NewSession(), response, operation, [&](TOracleSession& s) {
      (this->*step)(s, response, 0);
      return !FRecordNotFound;
    });
  } catch (const std::exception& e) {
    logger.exc(e, operation);
    throw;
  }
  logger.logexit(9, area);
}

void TOracleRESTBO::DoOracleCreateRow(TOracleSession& session, THttpAnswer& response, int child) {
  TKwLogger& logger = Logger();
  const std::string area = LogArea(7, kCreateArea);
  logger.logenter(7, area);
  std::vector<std::string> names;
  TChildFlags flags{};
  std::string sql;
  try {
    TOracleQuery query(session);
    sql = ConstructCreateSQL(child, names, flags);
    if (logger.LogLevel() >= 9) {
      logger.log(9, std::string(kSQLLogPrefix) + sql + "]", kLogInfo, kCreateArea);
    }
    query.AddSQL(sql);
    AssignParameters(child, query, FValues, names);
    if (child == 0) query.DeclareVariable("id", otString);
    query.Execute();
    if (child == 0) {
      FParentRecordID = ReturnedRecordID(query, 0);
      WriteCreatedResponse(query, response);
      for (int n = 1; n <= 5; ++n) {
        if (flags[static_cast<std::size_t>(n - 1)]) DoOracleCreateRow(session, response, n);
      }
      AfterCreate(session, response);
    }
    query.Close();
  } catch (const std::exception& e) {
    logger.exc(e, std::string(kCreateArea) + ":  SQL=[" + sql + "]");
    throw;
  }
  logger.logexit(7, area);
}

std::string TOracleRESTBO::ReturnedRecordID(TOracleQuery& query, int index) {
  return query.GetVariable(query.VariableCount() + index - 1);
}

void TOracleRESTBO::WriteCreatedResponse(TOracleQuery&, THttpAnswer& response) {
  const std::string key = KeyAttributeName();
  std::string& body = response.ContentText;
  AppendRowOpenText(body, FCreatedCount > 0);
  AppendAttributeOpenText(body, 0, key);
  // The key comes from the database; escaped all the same, so that the body
  // stays well-formed whatever the key holds.
  AppendEscapedValue(body, FParentRecordID);
  AppendAttributeCloseText(body);
  AppendRowCloseText(body);
  ++FCreatedCount;
  response.SetResponseNo(StatusNo(THTTPStatus::Created));
  response.ContentLength = static_cast<std::int64_t>(body.size());
}

void TOracleRESTBO::AfterCreate(TOracleSession&, THttpAnswer&) {}

void TOracleRESTBO::DoOracleUpdate(TOracleSession& session, THttpAnswer& response, int child) {
  TKwLogger& logger = Logger();
  const std::string area = LogArea(7, kUpdateArea);
  logger.logenter(7, area);
  std::vector<std::string> names;
  TFilterList usedFilters;
  TChildFlags flags{};
  std::string sql;
  try {
    sql = ConstructUpdateSQL(child, names, usedFilters, flags);
    std::int64_t rowsProcessed = 0;
    if (!names.empty()) {
      if (logger.LogLevel() >= 9) {
        logger.log(9, std::string(kSQLLogPrefix) + sql + "]", kLogInfo, kUpdateArea);
      }
      TOracleQuery query(session);
      query.AddSQL(sql);
      AssignParameters(child, query, FValues, names);
      AssignFilters(child, query, usedFilters);
      query.Execute();
      rowsProcessed = query.RowsProcessed();
      query.Close();
      // The record's own row is not there: nothing of the record is kept,
      // its children included (their updates match on the key alone).
      if (child == 0 && rowsProcessed == 0) FRecordNotFound = true;
    } else {
      logger.log(
          5,
          "No attributes in the parent record were referenced; skipping to child record updates...",
          kLogInfo, kUpdateArea);
    }
    for (int n = 1; n <= 5; ++n) {
      if (flags[static_cast<std::size_t>(n - 1)]) DoOracleUpdate(session, response, n);
    }
    if (!names.empty()) ReportUpdateResult(rowsProcessed, names, response);
  } catch (const std::exception& e) {
    logger.exc(e, std::string(kUpdateArea) + ":  SQL=[" + sql + "]");
    throw;
  }
  logger.logexit(7, area);
}

void TOracleRESTBO::ReportUpdateResult(std::int64_t rowsProcessed, const std::vector<std::string>&,
                                       THttpAnswer& response) {
  if (rowsProcessed != 0) {
    response.SetResponseNo(StatusNo(THTTPStatus::OK));
    return;
  }
  response.SetResponseNo(StatusNo(THTTPStatus::NotFound));
  response.ContentText = "Record(s) not found";
  response.TextBody = true;
  response.ContentLength = static_cast<std::int64_t>(response.ContentText.size());
}
