#include "db/sqlite/uSqliteFunctions.h"

#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "common/uKwUnicode.h"
#include "db/uDbDates.h"
#include "db/uDbError.h"

namespace {

std::string_view ValueText(sqlite3_value* value) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(value)))
              : std::string_view();
}

void ToChar(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  ResultToChar(context, argv[0]);
}

void ToDate(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const std::string_view text = ValueText(argv[0]);
  // Oracle's default format when none is given; our stored form is also
  // accepted then, so that to_date of a stored value works.
  if (argc < 2) {
    if (auto iso = ParseIsoDate(text)) {
      const std::string out = FormatIsoDate(*iso);
      sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
      return;
    }
  }
  const std::string_view format = argc < 2 ? std::string_view("DD-MM-YYYY") : ValueText(argv[1]);
  const TDbDateParseResult parsed = ParseOracleDate(text, format);
  if (!parsed.Parts) {
    // The Oracle error text, so that the caller's EDatabaseError reads as
    // Oracle's would (the error mapper takes the number from the text).
    const std::string message =
        EDatabaseError::CodeText(parsed.ErrorCode) + ": " + parsed.ErrorText;
    sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
    return;
  }
  const std::string out = FormatIsoDate(*parsed.Parts);
  sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void Upper(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  try {
    std::string upper;
    AppendUnicodeUpper(upper, ValueText(argv[0]));
    sqlite3_result_text64(context, upper.data(), upper.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } catch (const std::bad_alloc&) {
    // No exception may cross SQLite's frames: the statement fails instead.
    sqlite3_result_error_nomem(context);
  }
}

void Nvl(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  sqlite3_result_value(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

void GetSid(sqlite3_context* context, int /*argc*/, sqlite3_value** /*argv*/) {
  sqlite3_result_int64(context, NewSid());
}

std::uint64_t ProcessSidOffset() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 8 ^ device()) & ((1u << 22) - 1);
}

}  // namespace

int FormatOracleNumber(double value, char* buffer) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
    return std::snprintf(buffer, 32, "%lld", static_cast<long long>(value));
  }
  int length = std::snprintf(buffer, 32, "%.15g", value);
  if (std::strchr(buffer, 'e') != nullptr && std::fabs(value) < 1e21 && std::fabs(value) >= 1e-9) {
    // Plain digits as Oracle writes them, without an exponent.
    length = std::snprintf(buffer, 32, "%.*f", std::fabs(value) < 1 ? 20 : 6, value);
    while (length > 1 && buffer[length - 1] == '0') buffer[--length] = '\0';
    if (length > 1 && buffer[length - 1] == '.') buffer[--length] = '\0';
  }
  return length;
}

std::int64_t NewSid() {
  static const std::uint64_t kOffset = ProcessSidOffset();
  static std::atomic<std::uint64_t> last{0};
  using namespace std::chrono;
  // 2020-01-01T00:00:00Z in Unix milliseconds.
  constexpr std::uint64_t kEpochMs = 1577836800000ULL;
  const auto nowMs = static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  const std::uint64_t candidate = ((nowMs - kEpochMs) << 22) | kOffset;
  std::uint64_t previous = last.load(std::memory_order_relaxed);
  std::uint64_t next;
  do {
    // A monotonic key: the clock's value, or one above the last key when the
    // clock stands still or went back.
    next = candidate > previous ? candidate : previous + 1;
  } while (!last.compare_exchange_weak(previous, next, std::memory_order_relaxed));
  return static_cast<std::int64_t>(next & 0x7fffffffffffffffULL);
}

int RegisterUnicodeUpper(sqlite3* db) {
  // Deterministic (it may serve expression indexes) and innocuous (it may
  // be used by a schema even with trusted_schema off), as the built-in one.
  return sqlite3_create_function(db, "upper", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 Upper, nullptr, nullptr);
}

int RegisterOracleCompatibility(sqlite3* db) {
  constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  int rc = sqlite3_create_function(db, "to_char", 1, kPure, nullptr, ToChar, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "to_date", 1, kPure, nullptr, ToDate, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "to_date", 2, kPure, nullptr, ToDate, nullptr, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_create_function(db, "nvl", 2, kPure, nullptr, Nvl, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = RegisterUnicodeUpper(db);
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "cms_common_getsid", 0, SQLITE_UTF8, nullptr, GetSid, nullptr,
                                 nullptr);
  }
  // Oracle's LIKE is case-sensitive; SQLite's is not by default. The pragma
  // also keeps the LIKE prefix optimisation on upper(x) expression indexes.
  if (rc == SQLITE_OK)
    rc = sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, nullptr);
  // Oracle's one-row table "dual", as a view private to this connection.
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "CREATE TEMP VIEW IF NOT EXISTS dual AS SELECT 'X' AS dummy", nullptr,
                      nullptr, nullptr);
  }
  return rc;
}

void ResultToChar(sqlite3_context* context, sqlite3_value* value, TRealText realText,
                  const void* data) {
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      sqlite3_result_null(context);
      break;
    case SQLITE_FLOAT: {
      char buffer[64];
      const double real = sqlite3_value_double(value);
      const int length = realText ? realText(real, buffer, data) : FormatOracleNumber(real, buffer);
      sqlite3_result_text(context, buffer, length, SQLITE_TRANSIENT);
      break;
    }
    case SQLITE_INTEGER: {
      // Decimal, as SQLite's own conversion writes it, but from a local
      // buffer: converting the argument in place allocates for it first.
      char buffer[24];
      const auto written =
          std::to_chars(buffer, buffer + sizeof buffer, sqlite3_value_int64(value));
      sqlite3_result_text(context, buffer, static_cast<int>(written.ptr - buffer),
                          SQLITE_TRANSIENT);
      break;
    }
    default: {
      // Texts unchanged.
      const std::string_view text = ValueText(value);
      sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
  }
}
