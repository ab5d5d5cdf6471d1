#include "server/pipeline/uResourceNames.h"

#include <cctype>
#include <utility>

#include "server/catalogue/uVorandCatalogue.h"

namespace {

// The type of the first row of list at which the dotted names of key stand:
// key is one name or several joined by dots, compared with consecutive names
// of the list (as a search of ".<key>." in the list ".A.B.C." finds them).
std::int32_t TypeInList(std::string_view key, TNameList list) {
  const auto rows = ResourceRows();
  for (std::size_t first = 0; first < rows.size(); ++first) {
    if (rows[first].List != list) continue;
    std::string_view rest = key;
    for (std::size_t i = first; i < rows.size(); ++i) {
      if (rows[i].List != list) continue;
      const std::string_view name = rows[i].Name;
      if (rest.substr(0, name.size()) != name) break;
      rest.remove_prefix(name.size());
      if (rest.empty()) return rows[first].BOType;
      if (rest.front() != '.') break;
      rest.remove_prefix(1);
    }
  }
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
  std::string key;
  for (unsigned char c : name) key.push_back(static_cast<char>(std::toupper(c)));
  if (key.empty()) return 0;
  if (const auto type = TypeInList(key, TNameList::First); type != 0) return type;
  return TypeInList(key, TNameList::Second);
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
  constexpr std::pair<TAcceptType, std::string_view> kTypes[] = {
      {atXML, "application/xml; charset=utf-8"},
      {atJSON, "application/json; charset=utf-8"},
      {atCSV, "text/csv; charset=utf-8"},
  };
  for (const auto& [type, text] : kTypes)
    if (type == format) return text;
  return {};
}
