#include "server/resources/uAbstractRESTBO.h"

#include <cxxabi.h>

#include <charconv>
#include <cstdlib>
#include <typeinfo>

#include "common/uBOTypeNames.h"
#include "common/uKwCommon.h"
#include "common/uKwHTTPUtils.h"
#include "common/uKwLogging.h"
#include "common/uKwUnicode.h"
#include "common/uKwVariantUtils.h"
#include "common/uVorandExceptions.h"
#include "server/resources/uRESTBODecorator.h"
#include "server/serialization/uKwSerializer.h"

namespace {

constexpr std::string_view kSetFilterListArea = "TAbstractRESTBO.SetFilterList";
// The quote character of the outer (";") level of filters and sorts: U+00FF,
// so that double quotes pass through to the inner level untouched.
constexpr std::string_view kOuterQuote = kListItemSeparator;

}  // namespace

std::string_view FormatName(TAcceptType format) {
  switch (format) {
    case atXML:
      return "XML";
    case atJSON:
      return "JSON";
    case atCSV:
      return "CSV";
    default:
      return {};
  }
}

std::vector<std::string> SplitStrict(std::string_view text, char delimiter,
                                     std::string_view quote) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n) {
    std::string item;
    // A quote counts only at the very start of an item. With a comma and double quotes,
    // "a,""b""",c gives the two items a,"b" and c.
    if (!quote.empty() && text.substr(p, quote.size()) == quote) {
      // A quoted item runs to the next single quote; a doubled quote stands
      // for one. Without a closing quote it runs to the end of the text.
      p += quote.size();
      while (p < n) {
        if (text.substr(p, quote.size()) == quote) {
          // The full quote was matched at p, so p + quote.size() is at most n and substr gives an
          // empty view at the end of the text instead of throwing.
          if (text.substr(p + quote.size(), quote.size()) == quote) {
            item.append(quote);
            p += 2 * quote.size();
            continue;
          }
          p += quote.size();
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    // The delimiter is stepped over only after its item is stored, so neighbouring delimiters keep
    // their empty item: a,,b gives a, an empty item and b, and a lone comma gives two empty items.
    if (p < n && text[p] == delimiter) {
      ++p;
      if (p == n) items.emplace_back();  // a trailing delimiter: a final empty item
    }
  }
  return items;
}

const TFilterDescription* TFilterList::FilterByAttribute(std::string_view name) const {
  for (const TFilterDescription& f : FItems) {
    if (SameText(f.AttributeName, name)) return &f;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------

TAbstractRESTBO::TAbstractRESTBO(std::int32_t boType, const TResourceEnvironment& environment)
    : FEnvironment(environment) {
  ReleaseLists();
  FBOType = boType;
  FBOName = std::string(BOTypeName(boType));
}

TAbstractRESTBO::~TAbstractRESTBO() {
  // A destructor must not raise: ClearRequest only parses empty texts, which
  // cannot fail, but stay safe.
  try {
    // Inside a destructor the virtual call resolves to this class's ClearRequest; an override in a
    // derived class does not run here and has to do its own clean-up in its own destructor.
    ClearRequest();
  } catch (const std::exception& e) {
    Logger().exc(e, "TAbstractRESTBO.Destroy");
  }
}

void TAbstractRESTBO::SetDecorator(std::unique_ptr<TRESTBODecorator> value) {
  // The decorator held before is destroyed by this assignment, so a pointer obtained earlier from
  // Decorator() must not be used afterwards.
  FDecorator = std::move(value);
}

std::string TAbstractRESTBO::LogArea(int level, std::string_view prefix) const {
  if (Logger().LogLevel() < level) return {};
  std::string area(prefix);
  area.append("[").append(ClassName()).append("]");
  return area;
}

std::string TAbstractRESTBO::ClassName() const {
  // typeid of the dereferenced object gives the most derived class, except while the base
  // constructor or destructor runs, when it gives TAbstractRESTBO.
  const char* mangled = typeid(*this).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);
}

std::string TAbstractRESTBO::CacheFilename(std::string_view prefix, std::string_view key) {
  try {
    std::string result(prefix);
    result += '_';
    // Hex keeps characters such as slashes in the key out of the file name: the key A1 gives
    // prefix_4131.dat.
    result = HexOfBuffer(key.data(), key.size(), std::move(result));
    result += ".dat";
    return result;
  } catch (const std::exception& e) {
    Logger().exc(e, "TAbstractBO.CacheFilename");
    throw;
  }
}

void TAbstractRESTBO::ClearRequest() {
  // An empty text splits into no items, so these three calls just empty their lists.
  SetFilterList("");
  SetSortList("");
  SetAttributeList("");
  ReleaseLists();
  FBOType = -1;
}

void TAbstractRESTBO::ReleaseLists() {
  FAttributes.clear();
  FValues.clear();
  FSorts.clear();
  FFilters.Clear();
  FFormat = atXML;
  FAuthentication = nullptr;
}

bool TAbstractRESTBO::MethodSupported(std::string_view verb) const { return verb == "GET"; }
std::string TAbstractRESTBO::PluralName() const { return FBOName + "s"; }
std::string TAbstractRESTBO::SingularName() const { return FBOName; }
std::string TAbstractRESTBO::KeyAttributeName() const { throw EAbstractError(); }

void TAbstractRESTBO::ReadRows(THttpAnswer& response) { RunReadScript(response); }
void TAbstractRESTBO::CreateRow(THttpAnswer&) {
  throw ENotYetImplemented(ClassName() + ".CreateRow");
}
void TAbstractRESTBO::UpdateRow(THttpAnswer&) {
  throw ENotYetImplemented(ClassName() + ".UpdateRow");
}
void TAbstractRESTBO::DeleteRow(THttpAnswer&) {
  throw ENotYetImplemented(ClassName() + ".DeleteRow");
}

const TFilterDescription* TAbstractRESTBO::FindFilter(std::string_view name) const {
  for (const TFilterDescription& f : FFilters) {
    if (f.AttributeName == name) return &f;
  }
  return nullptr;
}

// ---- Query parameters -------------------------------------------------------

void TAbstractRESTBO::SetFilterList(std::string_view text) {
  TKwLogger& logger = Logger();
  const bool detail = logger.LogLevel() >= 9;
  logger.logenter(7, kSetFilterListArea);
  // A NUL would end the text where the database reads it, not where the
  // request does.
  if (text.find('\0') != std::string_view::npos) {
    FFilters.Clear();
    throw EInvalidRequest("Invalid filter specification (NUL character)");
  }
  // The NUL check stays outside this block because the handler below would replace its message
  // with the general one; for the same reason it has to clear the filters itself.
  try {
    FFilters.Clear();
    const std::string cls = detail ? ClassName() : std::string();
    if (detail) logger.log(9, cls + ".SetFilters: Filter spec = [" + std::string(text) + "]");
    if (text.find('(') != std::string_view::npos) {
      if (detail) logger.log(9, cls + ".SetFilters: Complex filter detected -- Not yet supported");
    } else {
      // The text ID,IN,1,2;NAME,EQ,"x,y" gives two parts here, and the inner split turns the
      // second into NAME, EQ and x,y. Double quotes do not protect a semicolon at this level; only
      // the outer quote around the whole part does.
      const std::vector<std::string> parts = SplitStrict(text, ';', kOuterQuote);
      if (detail) {
        logger.log(9,
                   cls + ".SetFilters: " + std::to_string(parts.size()) + " filter specs parsed");
      }
      for (std::size_t i = 0; i < parts.size(); ++i) {
        if (detail) {
          logger.log(
              9, cls + ".SetFilters:      Filter #" + std::to_string(i) + " = [" + parts[i] + "]");
        }
        std::vector<std::string> items = SplitStrict(parts[i], ',', "\"");
        // A name and an operator are enough, since some operators take no value. An empty part, as
        // after a trailing semicolon, has no items and makes the whole list fail.
        if (items.size() < 2) {
          throw EListError("List index out of bounds (" + std::to_string(items.size()) + ")");
        }
        TFilterDescription filter;
        filter.AttributeName = std::move(items[0]);
        // items[1] must stay intact, because the detail log line below still prints it.
        filter.Op = FilterOpFromText(items[1]);
        switch (FilterOpInfo(filter.Op).ValueKind) {
          case TFilterValueKind::Single:
            // A single value is taken only from exactly three items, so a value holding a comma
            // has to be quoted: NAME,EQ,a,b gives four items and leaves Value empty.
            if (items.size() == 3) filter.Value = std::move(items[2]);
            break;
          case TFilterValueKind::List:
            // For ID,IN,1,2 the values start at index 2, and Value becomes 1, the separator, 2.
            for (std::size_t k = 2; k < items.size(); ++k) {
              if (k > 2) filter.Value.append(kListItemSeparator);
              filter.Value += items[k];
            }
            break;
          case TFilterValueKind::None:
            break;
        }
        if (detail) {
          logger.log(9, cls + ".SetFilters:      Parsed filter = Attr:" + filter.AttributeName +
                            " Op:" + items[1] + " Value:[" + filter.Value + "]");
        }
        FFilters.Add(std::move(filter));
      }
    }
  } catch (const std::exception& e) {
    logger.exc(e, kSetFilterListArea);
    // Filters parsed before the bad one are dropped too, so a refused text leaves no partial list.
    // The cause goes to the log and the caller gets only the general message.
    FFilters.Clear();
    throw EInvalidRequest("Invalid filter specification.");
  }
  logger.logexit(7, kSetFilterListArea);
}

void TAbstractRESTBO::SetSortList(std::string_view text) {
  FSorts.clear();
  for (const std::string& part : SplitStrict(text, ';', kOuterQuote)) {
    std::vector<std::string> items = SplitStrict(part, ',', "\"");
    if (items.empty()) throw EListError("List index out of bounds (0)");
    bool ascending = true;
    if (items.size() > 1) {
      const std::string_view direction = TrimBlanks(items[1]);
      // Only a direction beginning with DESC sorts downwards; a missing or different one means
      // ascending. NAME,DESC;ID sorts by NAME descending, then by ID ascending.
      ascending = !StartsWithText(direction, "DESC");
    }
    FSorts.push_back(TSortDescription{std::move(items[0]), ascending});
  }
}

namespace {

// The value of the "start" or "limit" parameter. Text that is no integer
// leaves current as it is; an integer that does not fit is refused, since
// ignoring it would answer with other rows than were asked for.
std::int32_t PagingValue(std::string_view text, std::int32_t current, std::string_view name) {
  if (const auto value = ParseInt32(text)) return *value;
  // Reached when no 32-bit number could be read. One leading sign is removed to tell the two cases
  // apart: 3000000000 is all digits and raises, while 12a, a lone sign or an empty text keeps
  // current.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  const bool integer =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (integer)
    throw EInvalidRequest("Invalid value for \"" + std::string(name) + "\" (out of range)");
  return current;
}

}  // namespace

void TAbstractRESTBO::SetStart(std::string_view text) {
  FStart = PagingValue(text, FStart, "start");
}
void TAbstractRESTBO::SetLimit(std::string_view text) {
  FLimit = PagingValue(text, FLimit, "limit");
}

void TAbstractRESTBO::SetAttributeList(std::string_view text) {
  // FValues runs parallel to FAttributes, so values of an earlier payload must not remain beside
  // the new column names.
  FValues.clear();
  FAttributes = SplitStrict(text, ',', "\"");
}

void TAbstractRESTBO::SetAttributeValues(TDeserializer& deserializer) {
  FAttributes.clear();
  FValues.clear();
  while (!deserializer.EndOfRecord()) {
    TNameAndValue pair = deserializer.GetNameAndValue();
    if (pair.Name.empty()) continue;
    std::string value = VariantToText(pair.Value);
    // Stored, such a value would break every later read of its row, which
    // is always written as UTF-8.
    if (!IsValidUtf8(value)) {
      // Raised before either list grows, so FAttributes and FValues keep equal lengths; the pairs
      // read before the bad one remain in both.
      throw EInvalidValue("Invalid value specified for attribute \"" + pair.Name + "\"");
    }
    FAttributes.push_back(std::move(pair.Name));
    FValues.push_back(std::move(value));
  }
}
