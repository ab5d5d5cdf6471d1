// The query-parameter grammars (filters, sorts, cols, start, limit) and the
// SQL literals built from filter values, on arbitrary text. Besides not
// crashing: a malformed text raises only the specified errors, and every
// list value becomes SQL with balanced quotes (nothing escapes a literal).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/uVorandExceptions.h"
#include "server/resources/uAbstractRESTBO.h"
#include "server/resources/uSqlLiterals.h"
#include "support/uTestResources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TAbstractRESTBO bo(5, QuietResources());
  try {
    bo.SetFilterList(text);
  } catch (const EInvalidRequest&) {
  }
  try {
    bo.SetSortList(text);
  } catch (const EListError&) {
  }
  bo.SetAttributeList(text);
  // An integer out of range is refused; any other text is ignored.
  try {
    bo.SetStart(text);
  } catch (const EInvalidRequest&) {
  }
  try {
    bo.SetLimit(text);
  } catch (const EInvalidRequest&) {
  }
  for (const TFilterDescription& f : bo.Filters()) {
    std::string sql;
    AppendFilterListValue(sql, f.Value, TFilterOp::IN, true);
    AppendFilterValueLiteral(sql, f.Value, false, true);
    std::size_t quotes = 0;
    for (char c : sql) quotes += c == '\'';
    if (quotes % 2 != 0) std::abort();
  }
  std::string sql;
  AppendFilterListValue(sql, text, TFilterOp::IN);
  std::size_t quotes = 0;
  for (char c : sql) quotes += c == '\'';
  if (quotes % 2 != 0) std::abort();
  return 0;
}
