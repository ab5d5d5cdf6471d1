#include "server/pipeline/uResourceNames.h"

#include <array>
#include <cctype>

namespace {

// The two name lists; the position of a name in its list is its key below.
constexpr std::string_view kFirstList =
    ".CUSTOMER.INVENTORY.INVOICE.INVOICEITEM.TENDER.SO.SOITEM.SLIP.SODEPOSIT.PO.POITEM.";
constexpr std::string_view kSecondList = ".QUANTITIES.PRICES.SLIPITEM.";

struct TNamePosition {
  std::size_t Position;  // one-based position of the name's leading dot
  std::int32_t BOType;
};

constexpr std::array<TNamePosition, 11> kFirstTypes = {{
    {1, 5},    // CUSTOMER
    {10, 27},  // INVENTORY
    {20, 8},   // INVOICE
    {28, 32},  // INVOICEITEM
    {40, 19},  // TENDER
    {47, 24},  // SO
    {50, 20},  // SOITEM
    {57, 12},  // SLIP
    {62, 42},  // SODEPOSIT
    {72, 30},  // PO
    {75, 31},  // POITEM
}};
static_assert(kFirstTypes.size() == 11);

constexpr std::array<TNamePosition, 3> kSecondTypes = {{
    {1, 200},   // QUANTITIES
    {12, 201},  // PRICES
    {19, 202},  // SLIPITEM
}};
static_assert(kSecondTypes.size() == 3);

template <std::size_t N>
std::int32_t TypeAt(std::size_t position, const std::array<TNamePosition, N>& table) {
  for (const auto& entry : table)
    if (entry.Position == position) return entry.BOType;
  return 0;
}

}  // namespace

std::int32_t ResourceTypeFromName(std::string_view name) {
  const auto first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    name = {};
  } else {
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  }
  std::string key = ".";
  for (unsigned char c : name) key.push_back(static_cast<char>(std::toupper(c)));
  key.push_back('.');
  // A match inside a longer name (".SO." inside ".SOITEM.") cannot happen
  // because the key carries both dots; a key made of several names joined
  // by dots matches at the first of them when they stand in list order.
  if (auto pos = kFirstList.find(key); pos != std::string_view::npos)
    return TypeAt(pos + 1, kFirstTypes);
  if (auto pos = kSecondList.find(key); pos != std::string_view::npos)
    return TypeAt(pos + 1, kSecondTypes);
  return 0;
}

TAcceptType AcceptTypeFromMime(std::string_view accept) {
  auto has = [accept](std::string_view part) {
    return accept.find(part) != std::string_view::npos;
  };
  if (has("text/html")) return atHTML;
  if (has("text/xml") || has("application/xml")) return atXML;
  if (has("text/json") || has("application/json")) return atJSON;
  if (has("application/csv") || has("text/csv")) return atCSV;
  return atNone;
}

std::string PopPathSegment(std::string& document) {
  if (document.empty() || document[0] != '/') return {};
  document.erase(0, 1);
  // A separator in the last position does not count: the whole rest is the
  // segment then.
  const auto end = document.find_first_of("/?");
  if (end == std::string::npos || end + 1 >= document.size()) {
    std::string segment = std::move(document);
    document.clear();
    return segment;
  }
  std::string segment = document.substr(0, end);
  document.erase(0, end);
  return segment;
}

std::string ResourceNameOfDocument(std::string_view document) {
  document = document.substr(0, document.find('?'));
  const auto slash = document.rfind('/');
  return std::string(slash == std::string_view::npos ? document : document.substr(slash + 1));
}

std::string_view DataContentType(TAcceptType format) {
  switch (format) {
    case atXML:
      return "application/xml; charset=utf-8";
    case atJSON:
      return "application/json; charset=utf-8";
    case atCSV:
      return "text/csv; charset=utf-8";
    default:
      return {};
  }
}
