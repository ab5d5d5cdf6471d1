// The describe, define and fetch part of uOciDoubleStatement.h.

#include <algorithm>

#include "uOciDoubleControl.h"
#include "uOciDoubleStatement.h"
#include "uOciDoubleValues.h"

namespace ocidouble {

OCIDefine* DefineByPos(OCIStmt& stmt, ub4 position, void* value, sb8 valueSize, ub2 dty,
                       sb2* indicator, ub4* length, ub2* returnCode) {
  if (position == 0) Fail(1007, "variable not in select list");
  if (stmt.Executed && position > stmt.Columns.size()) Fail(1007, "variable not in select list");
  if (valueSize <= 0 || value == nullptr)
    Fail(1458, "invalid length inside variable character string");
  OCIDefine* define = nullptr;
  for (auto& known : stmt.Defines) {
    if (known->Position == position) define = known.get();
  }
  if (define == nullptr) {
    stmt.Defines.push_back(std::make_unique<OCIDefine>());
    define = stmt.Defines.back().get();
    define->Position = position;
  }
  define->Value = value;
  define->ValueSize = valueSize;
  define->Dty = dty;
  define->Indicator = indicator;
  define->Length = length;
  define->ReturnCode = returnCode;
  return define;
}

sword Fetch(TCallContext& context, OCIStmt& stmt, OCIError& error, ub4 rows) {
  if (!stmt.Executed || !stmt.IsQuery) Fail(24338, "statement handle not executed");
  if (stmt.Finished) Fail(1002, "fetch out of sequence");
  TSession& session = *stmt.Session;
  AtServer(context, &session, rows > stmt.AtClient - stmt.Delivered && !stmt.EndKnown);
  if (rows == 0) {
    // Fetching no rows cancels the cursor.
    stmt.Finished = true;
    stmt.RowsFetched = 0;
    return OCI_SUCCESS;
  }
  const size_t available = stmt.AtClient - stmt.Delivered;
  if (available < rows && !stmt.EndKnown) {
    // One round trip for the rows missing (at least the prefetch count).
    TWorld::Get().RoundTrip(kOciDoubleRoundTripFetch);
    const size_t asked = std::max<size_t>(rows - available, stmt.PrefetchRows);
    const size_t got = std::min(asked, stmt.Rows.Count() - stmt.AtClient);
    stmt.AtClient += got;
    if (got < asked) stmt.EndKnown = true;
  }
  const size_t deliver = std::min<size_t>(rows, stmt.AtClient - stmt.Delivered);
  bool complete = true;
  for (size_t i = 0; i < deliver; ++i) {
    const size_t row = stmt.Delivered + i;
    for (const auto& define : stmt.Defines) {
      if (define->Position > stmt.Rows.Width) Fail(1007, "variable not in select list");
      TTarget target;
      target.Buffer =
          static_cast<unsigned char*>(define->Value) + i * static_cast<size_t>(define->ValueSize);
      target.Size = define->ValueSize;
      target.Dty = define->Dty;
      target.Indicator = define->Indicator != nullptr ? define->Indicator + i : nullptr;
      target.Length = define->Length != nullptr ? define->Length + i : nullptr;
      target.ReturnCode = define->ReturnCode != nullptr ? define->ReturnCode + i : nullptr;
      const size_t column = define->Position - 1;
      const TValue& value = stmt.Rows.At(row, column);
      complete = WriteValue(value, stmt.Rows.Text(value), &stmt.Columns[column], session, target) &&
                 complete;
    }
  }
  stmt.Delivered += deliver;
  stmt.RowsFetched = static_cast<ub4>(deliver);
  stmt.RowCount = stmt.Delivered;
  // The end of the rows outranks a truncation (whose rows carry return
  // code 1406 either way): a caller fetching until OCI_NO_DATA stops.
  if (!complete) error.Set(24345, "A Truncation or null fetch error occurred");
  if (deliver < rows) {
    stmt.Finished = true;
    return OCI_NO_DATA;
  }
  return complete ? OCI_SUCCESS : OCI_SUCCESS_WITH_INFO;
}

const TColumn& DescribeColumn(const OCIStmt& stmt, ub4 position) {
  if (!stmt.Executed || !stmt.IsQuery || position == 0 || position > stmt.Columns.size()) {
    Fail(24334, "no descriptor for this position");
  }
  return stmt.Columns[position - 1];
}

}  // namespace ocidouble
