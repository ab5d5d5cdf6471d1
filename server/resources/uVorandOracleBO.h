#pragma once
// TOracleRESTBO: the base of every resource answered from the database. It
// reads rows for GET and inserts or updates rows for POST and PUT through SQL
// that the derived resource builds; it owns the database session of each
// operation (one per ReadRows/CreateRow/UpdateRow call, no pooling), the
// transaction, the paging wrapper and the framing of the read answer.
//
// A derived resource supplies ConstructReadSQL (and, when it writes,
// ConstructCreateSQL, ConstructUpdateSQL, AssignParameters, AssignFilters).
// Used by one request thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uKwVariantUtils.h"
#include "server/resources/uAbstractRESTBO.h"

class TOracleSession;  // db/uOracleSession.h
class TOracleQuery;    // db/uOracleQuery.h
class TOracleDataSet;  // db/uOracleDataSet.h

// Child records 1..5 that an insert or update writes besides record 0; flag
// n-1 set by the builder of record 0 means child n is written.
using TChildFlags = std::array<bool, 5>;

class TOracleRESTBO : public TAbstractRESTBO {
 public:
  TOracleRESTBO(std::int32_t boType, const TResourceEnvironment& environment);
  ~TOracleRESTBO() override;

  // Replaced operations: ReadRows runs DoOracleReadRows; CreateRow and
  // UpdateRow run record 0 in one read-write transaction of their own
  // session (rolled back and re-raised on error).
  void ReadRows(THttpAnswer& response) override;
  void CreateRow(THttpAnswer& response) override;
  void UpdateRow(THttpAnswer& response) override;

  // ---- Virtual operations, in slot order --------------------------------
  // Slot 19. Declares and sets the variables "filtervalue<n>" of the filter
  // conditions that ConstructUpdateSQL put into filters. Base: raises
  // EAbstractError.
  virtual void AssignFilters(int child, TOracleQuery& query, const TFilterList& filters);
  // Slot 20. Declares and sets one variable per entry of names from the
  // payload (values is FValues, parallel to FAttributes). Base: raises
  // EAbstractError.
  virtual void AssignParameters(int child, TOracleQuery& query,
                                const std::vector<std::string>& values,
                                const std::vector<std::string>& names);
  // Slot 21. The text of the current row's field index (zero-based). The
  // view is valid until the data set moves or this is called again.
  virtual std::string_view FieldAsString(TOracleDataSet& dataSet, int index);
  // Slot 22. The INSERT of record child; appends the variables it uses to
  // names; for record 0 sets the child flags and returns the new key into
  // the variable "id". Base: raises EAbstractError.
  virtual std::string ConstructCreateSQL(int child, std::vector<std::string>& names,
                                         TChildFlags& flags);
  // Slot 23. Appends the created-record body (key attribute and
  // FParentRecordID, unescaped) and sets status 201.
  virtual void WriteCreatedResponse(TOracleQuery& query, THttpAnswer& response);
  // Slot 24. Inserts record child (and, for 0, its flagged children).
  virtual void DoOracleCreateRow(TOracleSession& session, THttpAnswer& response, int child);
  // Slot 25. The text of the variable at position count + index - 1 (index
  // 0: the last declared variable).
  virtual std::string ReturnedRecordID(TOracleQuery& query, int index);
  // Slot 26. Runs after a create, inside its transaction. Base: nothing.
  virtual void AfterCreate(TOracleSession& session, THttpAnswer& response);
  // Slot 27. The UPDATE of record child; appends its value variables to
  // names and the filters it turned into variable conditions to usedFilters;
  // for record 0 sets the child flags. Leaves names empty when the payload
  // holds no attribute of that record. Base: raises EAbstractError.
  virtual std::string ConstructUpdateSQL(int child, std::vector<std::string>& names,
                                         TFilterList& usedFilters, TChildFlags& flags);
  // Slot 28. Status 200 when rowsProcessed is not 0, else 404 with the body
  // "Record(s) not found".
  virtual void ReportUpdateResult(std::int64_t rowsProcessed, const std::vector<std::string>& names,
                                  THttpAnswer& response);
  // Slot 29. Updates record child (and, for 0, its flagged children).
  virtual void DoOracleUpdate(TOracleSession& session, THttpAnswer& response, int child);
  // Slot 30. The SELECT of the request without paging; appends the names of
  // the selected values, in select-list order, to outputNames. Base: raises
  // EAbstractError.
  virtual std::string ConstructReadSQL(std::vector<std::string>& outputNames);
  // Slot 31. Frames every row of the open data set into response (status
  // 200), or status 500 "Error constructing response payload".
  virtual void OutputReadResults(TOracleDataSet& dataSet,
                                 const std::vector<std::string>& outputNames,
                                 THttpAnswer& response);
  // Slot 32. Builds, pages and runs the read. Database errors are logged
  // and swallowed (the answer stays as the pipeline prepared it); builder
  // errors pass through.
  virtual void DoOracleReadRows(THttpAnswer& response);

  // The paging wrapper around a builder's SELECT: rows start .. start+limit-1
  // (start 0 means 1, limit 0 or less no limit). Computed in 64 bits.
  // The wrapper's row number is the column kPagingRowNumber after the
  // builder's columns, which must all be named apart from each other and
  // from it.
  static constexpr std::string_view kPagingRowNumber = "r";
  static std::string PagedSQL(std::string_view sql, std::int32_t start, std::int32_t limit);

  const std::string& ParentRecordID() const { return FParentRecordID; }

 protected:
  // A new session, logged on with the configured database account and
  // connected. Tests and special resources may replace it.
  virtual std::unique_ptr<TOracleSession> NewSession();

  // Kept for derived resources; the base does not use it.
  TVariantList FValuesList;
  // The key of the record the last create of record 0 inserted; the update
  // builders may set it from a filter.
  std::string FParentRecordID;
  // Created records written so far by this object (separator of the bodies).
  int FCreatedCount = 0;

 private:
  using TRecordStep = void (TOracleRESTBO::*)(TOracleSession&, THttpAnswer&, int);
  // Runs record 0 through step in one read-write transaction of its own
  // session, between the level-9 enter and exit lines of operation; an error
  // is logged under operation and passed on.
  void RunRecord(THttpAnswer& response, std::string_view operation, TRecordStep step);
  // Set by an update whose record row (record 0) matched nothing: the record
  // is rolled back, children included, and answered 404.
  bool FRecordNotFound = false;
};
