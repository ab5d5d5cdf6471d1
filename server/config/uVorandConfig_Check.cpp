// The administrator's check of a configuration text (declared in uVorandConfig.h).

#include "server/config/uVorandConfig.h"

#include "common/uKwCommon.h"

namespace {

constexpr std::string_view kConfigEnd = "</CONFIG>";

const char* NodeKind(pugi::xml_node_type type) {
  switch (type) {
    case pugi::node_declaration:
      return "an XML declaration";
    case pugi::node_comment:
      return "a comment";
    case pugi::node_pi:
      return "a processing instruction";
    case pugi::node_doctype:
      return "a DOCTYPE";
    default:
      return "text";
  }
}

// Port values the server silently ignores (it keeps the current port).
void NotePorts(const pugi::xml_node& root, std::vector<std::string>& notes) {
  const pugi::xml_node ports = FindChildNode(root, "PORTS");
  for (const char* name : {"RESTServerPort", "ScriptServerPort", "MessageServerPort"}) {
    const pugi::xml_attribute attr = ports.attribute(name);
    if (attr && !ParseInt32(attr.value()))
      notes.push_back(
          std::string(name) + " \"" + attr.value() +
          "\" is not an integer: the server keeps its current port (80 for RESTServerPort)");
  }
}

// The admin listener beside the REST one.
void CheckAdmin(const TVorandSettings& s, std::vector<std::string>& problems,
                std::vector<std::string>& notes) {
  if (!s.Admin.Enabled) return;
  if (s.Admin.Port == s.Ports.RESTServerPort)
    problems.push_back("ADMIN Port " + std::to_string(s.Admin.Port) +
                       " is the REST port: the admin listener needs a port of its own");
  if (s.Admin.Address.rfind("127.", 0) != 0)
    notes.push_back("ADMIN Address \"" + s.Admin.Address +
                    "\" is not a loopback address: health, readiness, metrics and the API "
                    "description are answered without authentication to whoever reaches it");
}

}  // namespace

TConfigCheck CheckConfigText(std::string_view xmlText) {
  TConfigCheck check;
  const std::string_view text = TrimBlanks(xmlText);
  if (text.empty()) {
    check.Problems.push_back("The text is empty");
    return check;
  }
  const auto end = text.find(kConfigEnd);
  if (end == std::string_view::npos) {
    check.Problems.push_back("The text has no \"</CONFIG>\": the server refuses such a file");
    return check;
  }
  const std::string_view cut = text.substr(0, end + kConfigEnd.size());
  if (end + kConfigEnd.size() < text.size())
    check.Notes.push_back("The text behind \"</CONFIG>\" is ignored");

  pugi::xml_document doc;
  constexpr unsigned kFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                              pugi::parse_pi | pugi::parse_doctype;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(cut.data(), cut.size(), kFlags, pugi::encoding_utf8);
  if (!parsed) {
    check.Problems.push_back(std::string("Not well-formed XML: ") + parsed.description() +
                             " at offset " + std::to_string(parsed.offset));
    return check;
  }
  const pugi::xml_node root = doc.first_child();
  if (root.type() != pugi::node_element) {
    check.Problems.push_back(
        std::string("The text begins with ") + NodeKind(root.type()) +
        " instead of its root element: the server would read no section; remove what "
        "stands in front of <CONFIG>");
    return check;
  }

  TConfigReadOptions options;
  options.Problems = &check.Problems;
  check.Settings = ReadConfigDocument(doc, TVorandSettings{}, options);
  if (!check.Settings.Sectioned)
    check.Notes.push_back(
        "No FORMAT element: the root's children are read as users and no other section is read");
  else {
    NotePorts(root, check.Notes);
    CheckAdmin(check.Settings, check.Problems, check.Notes);
  }
  return check;
}
