#include "server/config/uKwXMLAttributes.h"

#include <charconv>

#include "common/uKwCommon.h"
#include "common/uKwExcept.h"
#include "server/config/uVorandFiles.h"

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

pugi::xml_node FindChildNode(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (SameText(child.name(), name)) return child;
  return {};
}

std::string InvalidIntegerMessage(std::string_view name, std::string_view value) {
  std::string msg = "Invalid integer value found in ";
  msg.append(name).append(": \"").append(value).append("\"");
  return msg;
}

void TXMLAttrReader::Report(const std::string& message, const pugi::xml_node& node) const {
  std::string located = message + " (element " + node.path() + ")";
  if (FProblems == nullptr) throw EVorandConfigError(std::move(located));
  FProblems->push_back(std::move(located));
}

std::optional<std::string> TXMLAttrReader::Raw(const pugi::xml_node& node, const char* name) const {
  if (!node) return std::nullopt;
  pugi::xml_attribute attr = node.attribute(name);
  if (!attr || *attr.value() == '\0') return std::nullopt;
  return std::string(attr.value());
}

std::string TXMLAttrReader::Text(const pugi::xml_node& node, const char* name,
                                 std::string_view def) const {
  if (!node) return std::string(def);
  pugi::xml_attribute attr = node.attribute(name);
  return attr ? std::string(attr.value()) : std::string(def);
}

int TXMLAttrReader::Int(const pugi::xml_node& node, const char* name, int def) const {
  std::optional<std::string> raw = Raw(node, name);
  if (!raw) return def;
  if (std::optional<int> value = ParseInt32(*raw)) return *value;
  Report(InvalidIntegerMessage(name, *raw), node);
  return def;
}

bool TXMLAttrReader::Bool(const pugi::xml_node& node, const char* name, bool def) const {
  std::optional<std::string> raw = Raw(node, name);
  if (!raw) return def;
  const char first = UpperAscii(raw->front());
  return first == '1' || first == 'T' || first == 'Y' || *raw == "-1";
}

std::string ReadAttrText(const pugi::xml_node& node, const char* name, std::string_view def) {
  return TXMLAttrReader().Text(node, name, def);
}

int ReadAttrInt(const pugi::xml_node& node, const char* name, int def) {
  return TXMLAttrReader().Int(node, name, def);
}

bool ReadAttrBool(const pugi::xml_node& node, const char* name, bool def) {
  return TXMLAttrReader().Bool(node, name, def);
}
