/*
 * Moves values between SQLite rows, client buffers and session text. Rows are read into compact
 * values whose text bytes sit in one shared arena, and are later written to a define's buffer in
 * the type the client asked for. Character targets go through the session's date format and
 * decimal character, while numeric targets convert the stored value directly. Bound buffers take
 * the opposite path and become values that own their text. Both directions follow Oracle in
 * treating an empty text as NULL.
 */
#include "uOciDoubleValues.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "db/uDbDates.h"
#include "uOciDoubleText.h"
#include "uOciDoubleWorld.h"

namespace ocidouble {

// Appends exactly count values, NULLs included, so that rows stay evenly spaced in Values.
void ReadRow(sqlite3_stmt* stmt, int count, TRows& rows) {
  for (int index = 0; index < count; ++index) {
    TValue value;
    // One look-up of the column's value, then the value routines (each
    // sqlite3_column_* call repeats the look-up and its error bookkeeping).
    sqlite3_value* const column = sqlite3_column_value(stmt, index);
    switch (sqlite3_value_type(column)) {
      case SQLITE_NULL:
        break;
      case SQLITE_INTEGER:
        value.Type = TValue::TType::Integer;
        value.Integer = sqlite3_value_int64(column);
        break;
      case SQLITE_FLOAT:
        value.Type = TValue::TType::Real;
        value.Real = sqlite3_value_double(column);
        break;
      default: {
        // The bytes as stored (the files keep UTF-8), without the copy that
        // adding a terminating NUL would make.
        const auto* text = static_cast<const char*>(sqlite3_value_blob(column));
        // The size is asked after the blob pointer, so that it describes the form the pointer
        // refers to.
        const int size = sqlite3_value_bytes(column);
        // An empty text or blob leaves the value as NULL, as Oracle would hold it.
        if (text != nullptr && size > 0) {
          value.Type = TValue::TType::Text;
          // An offset is kept rather than a pointer because the arena may move its bytes when it
          // grows.
          value.Offset = static_cast<std::uint32_t>(rows.Arena.size());
          value.Length = static_cast<std::uint32_t>(size);
          rows.Arena.append(text, static_cast<size_t>(size));
        }
      }
    }
    rows.Values.push_back(value);
  }
}

// The returned view points into scratch or into text, so both must outlive it. NULL gives nullopt,
// which differs from an empty view.
std::optional<std::string_view> ValueText(const TValue& value, std::string_view text,
                                          const TColumn* column, const TSession& session,
                                          TTextScratch& scratch) {
  switch (value.Type) {
    case TValue::TType::Null:
      return std::nullopt;
    case TValue::TType::Integer: {
      const auto written =
          std::to_chars(scratch.Small, scratch.Small + sizeof scratch.Small, value.Integer);
      return std::string_view(scratch.Small, static_cast<size_t>(written.ptr - scratch.Small));
    }
    case TValue::TType::Real:
      return std::string_view(scratch.Small, static_cast<size_t>(FormatNumberTo(
                                                 value.Real, session.DecimalChar, scratch.Small)));
    case TValue::TType::Text:
      break;
  }
  if (column != nullptr && column->DataType == SQLT_DAT) {
    // Text that does not parse as an ISO date is passed on as stored.
    if (auto date = ParseIsoDate(text)) {
      scratch.Large = FormatDate(*date, session.DateFormat);
      return std::string_view(scratch.Large);
    }
  }
  // CHAR values are padded with blanks to their declared size, counted in characters and not
  // bytes: "ab" in a CHAR(5) gains three blanks, and so does a two-letter text that takes four
  // bytes.
  if (column != nullptr && column->DataType == SQLT_AFC && column->Declared) {
    const size_t length = Utf8Length(text);
    if (length < column->CharSize) {
      scratch.Large.assign(text);
      scratch.Large.append(column->CharSize - length, ' ');
      return std::string_view(scratch.Large);
    }
  }
  return text;
}

// The indicator is looked at first, so a NULL bind returns before its buffer or type is
// considered. Text is copied, so the result does not depend on the buffer afterwards.
TBound ReadBound(const void* buffer, sb8 size, ub2 dty, const sb2* indicator, const ub4* length) {
  TBound value;
  if ((indicator != nullptr && *indicator == OCI_IND_NULL) || buffer == nullptr) return value;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  switch (dty) {
    case SQLT_CHR:
    case SQLT_AFC: {
      // The actual length, when given, takes precedence over the size of the buffer.
      const size_t n = length != nullptr ? *length : static_cast<size_t>(size);
      value.Text.assign(reinterpret_cast<const char*>(bytes), n);
      break;
    }
    case SQLT_STR: {
      const auto* text = reinterpret_cast<const char*>(bytes);
      // The search for the terminating NUL stops at size, so a buffer without one is read only to
      // its end.
      value.Text.assign(text, strnlen(text, static_cast<size_t>(size)));
      break;
    }
    case SQLT_INT: {
      value.Type = TValue::TType::Integer;
      if (size == 8) {
        // The integers are copied with memcpy because the client's buffer need not be aligned for
        // them.
        std::int64_t v;
        std::memcpy(&v, bytes, 8);
        value.Integer = v;
      } else if (size == 4) {
        std::int32_t v;
        std::memcpy(&v, bytes, 4);
        value.Integer = v;
      } else if (size == 2) {
        std::int16_t v;
        std::memcpy(&v, bytes, 2);
        value.Integer = v;
      } else if (size == 1) {
        value.Integer = static_cast<std::int8_t>(bytes[0]);
      } else {
        Fail(3115, "unsupported network datatype or representation (integer size)");
      }
      return value;
    }
    case SQLT_FLT:
    case SQLT_BDOUBLE: {
      value.Type = TValue::TType::Real;
      if (size == 8) {
        std::memcpy(&value.Real, bytes, 8);
      } else if (size == 4) {
        float v;
        std::memcpy(&v, bytes, 4);
        value.Real = v;
      } else {
        Fail(3115, "unsupported network datatype or representation (float size)");
      }
      return value;
    }
    case SQLT_DAT: {
      if (size < 7) Fail(3115, "unsupported network datatype or representation (date size)");
      TDbDateParts parts;
      // Oracle's seven-byte date stores century and year plus 100 and the time fields plus 1. The
      // bytes 120, 124, 3, 5, 15, 31, 1 mean 2024-03-05 14:30:00.
      parts.Year = (bytes[0] - 100) * 100 + (bytes[1] - 100);
      parts.Month = bytes[2];
      parts.Day = bytes[3];
      parts.Hour = bytes[4] - 1;
      parts.Minute = bytes[5] - 1;
      parts.Second = bytes[6] - 1;
      if (!IsValidDateParts(parts))
        Fail(1858, "a non-numeric character was found where a numeric was expected (invalid date)");
      value.Type = TValue::TType::Text;
      // Dates travel on as ISO text, the form ValueText parses when it writes a date column.
      value.Text = FormatIsoDate(parts);
      return value;
    }
    default:
      Fail(3115, "unsupported network datatype or representation");
  }
  // Oracle has no empty texts: '' is NULL.
  if (!value.Text.empty()) value.Type = TValue::TType::Text;
  return value;
}

namespace {

void SetRow(const TTarget& target, sb2 indicator, ub4 length, ub2 returnCode) {
  if (target.Indicator != nullptr) *target.Indicator = indicator;
  if (target.Length != nullptr) *target.Length = length;
  if (target.ReturnCode != nullptr) *target.ReturnCode = returnCode;
}

// Stored text must be a number from end to end: "12x" and " 12" both raise 1722. The decimal
// character read here is a point, whatever the session uses.
double AsDouble(const TValue& value, std::string_view text) {
  switch (value.Type) {
    case TValue::TType::Integer:
      return static_cast<double>(value.Integer);
    case TValue::TType::Real:
      return value.Real;
    default: {
      double out = 0;
      const char* begin = text.data();
      const auto [end, ec] = std::from_chars(begin, begin + text.size(), out);
      if (ec != std::errc() || end != begin + text.size()) Fail(1722, "invalid number");
      return out;
    }
  }
}

}  // namespace

bool WriteValue(const TValue& value, std::string_view stored, const TColumn* column,
                const TSession& session, const TTarget& target) {
  if (value.Type == TValue::TType::Null) {
    // A NULL can only be reported through the indicator, so a define without one raises. Otherwise
    // the data buffer is left untouched, and the result is true because a NULL is not a
    // truncation.
    if (target.Indicator == nullptr) Fail(1405, "fetched column value is NULL");
    SetRow(target, OCI_IND_NULL, 0, 1405);
    return true;
  }
  auto* out = static_cast<unsigned char*>(target.Buffer);
  switch (target.Dty) {
    case SQLT_CHR:
    case SQLT_AFC:
    case SQLT_STR: {
      TTextScratch scratch;
      const std::string_view text = *ValueText(value, stored, column, session, scratch);
      // SQLT_STR keeps one byte for the NUL. A 12-byte text in a 10-byte string buffer has 9 bytes
      // copied, with indicator 12, length 9 and return code 1406.
      const size_t room = static_cast<size_t>(target.Size) - (target.Dty == SQLT_STR ? 1 : 0);
      const size_t copied = std::min(room, text.size());
      std::memcpy(out, text.data(), copied);
      if (target.Dty == SQLT_STR) out[copied] = '\0';
      if (copied < text.size()) {
        // Truncated: the indicator holds the length the value had.
        SetRow(target, static_cast<sb2>(std::min<size_t>(text.size(), 32767)),
               static_cast<ub4>(copied), 1406);
        return false;
      }
      SetRow(target, OCI_IND_NOTNULL, static_cast<ub4>(copied), 0);
      return true;
    }
    case SQLT_INT: {
      const double real = AsDouble(value, stored);
      // Stored integers are taken directly, since a double is exact only up to 2^53. Other values
      // lose their fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
      const std::int64_t v = value.Type == TValue::TType::Integer
                                 ? value.Integer
                                 : static_cast<std::int64_t>(std::trunc(real));
      if (target.Size == 8) {
        std::memcpy(out, &v, 8);
      } else if (target.Size == 4) {
        const auto narrow = static_cast<std::int32_t>(v);
        std::memcpy(out, &narrow, 4);
      } else {
        Fail(932, "inconsistent datatypes (integer size)");
      }
      SetRow(target, OCI_IND_NOTNULL, static_cast<ub4>(target.Size), 0);
      return true;
    }
    case SQLT_FLT:
    case SQLT_BDOUBLE: {
      const double v = AsDouble(value, stored);
      if (target.Size != 8) Fail(932, "inconsistent datatypes (float size)");
      std::memcpy(out, &v, 8);
      SetRow(target, OCI_IND_NOTNULL, 8, 0);
      return true;
    }
    default:
      Fail(932, "inconsistent datatypes");
  }
}

}  // namespace ocidouble
