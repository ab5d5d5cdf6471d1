#pragma once
// Readers of XML attributes and child elements for the configuration file.
//
// Every reader returns its default when the node is absent (a null node), has
// no attributes, or lacks the attribute. Attribute names are matched exactly,
// letter case included; FindChildNode matches element names without regard to
// letter case.
//
// Pure functions over a pugixml DOM; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

// The first direct child whose name equals name without regard to letter case
// (ASCII), or a null node.
pugi::xml_node FindChildNode(const pugi::xml_node& node, std::string_view name);

// The message texts of invalid values, without the internal-error frame:
// "Invalid integer value found in NAME: \"VALUE\"".
std::string InvalidIntegerMessage(std::string_view name, std::string_view value);

// Reads attributes with the rules below. By default an invalid value raises
// EVorandConfigError (what is wrong, and in which element). A reader made with a problem list
// records the message there instead and returns the default, so that a check can report every
// invalid value of a file at once.
class TXMLAttrReader {
 public:
  TXMLAttrReader() = default;
  explicit TXMLAttrReader(std::vector<std::string>& problems) : FProblems(&problems) {}

  // The attribute's text. (Reading a value from the DOM cannot fail, so the
  // "Invalid string value" error has no cause here.)
  std::string Text(const pugi::xml_node& node, const char* name, std::string_view def) const;

  // The attribute as a decimal integer; an empty value gives the default; any
  // other value that is not an integer is invalid ("Invalid integer value
  // found in NAME: \"VALUE\"").
  int Int(const pugi::xml_node& node, const char* name, int def) const;

  // True when the value's first character, upper-cased, is "1", "T" or "Y",
  // or the value is "-1"; false for any other non-empty value; the default for
  // an empty value. (Every non-empty value is valid.)
  bool Bool(const pugi::xml_node& node, const char* name, bool def) const;

  // The attribute's text or nullopt when absent or empty; for values that the
  // caller converts itself (the ports).
  std::optional<std::string> Raw(const pugi::xml_node& node, const char* name) const;

  bool Collecting() const { return FProblems != nullptr; }
  // Raises EVorandConfigError with, or records, the message followed by the
  // element's path, e.g. ' (element /CONFIG/FLAGS)'.
  void Report(const std::string& message, const pugi::xml_node& node) const;

 private:
  std::vector<std::string>* FProblems = nullptr;  // not owned; null = raise
};

// The readers of the design in their raising form.
std::string ReadAttrText(const pugi::xml_node& node, const char* name, std::string_view def);
int ReadAttrInt(const pugi::xml_node& node, const char* name, int def);
bool ReadAttrBool(const pugi::xml_node& node, const char* name, bool def);
