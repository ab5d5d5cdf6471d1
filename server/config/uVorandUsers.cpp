#include "server/config/uVorandUsers.h"

void TVorandUser::ReadFromNode(const pugi::xml_node& node, const TXMLAttrReader& reader) {
  Username = reader.Text(node, "username", "");
  EncryptedPassword = reader.Text(node, "encryptedpassword", "");
  Active = reader.Bool(node, "active", true);
  EmployeeID = reader.Int(node, "employeeid", 0);
  TiePermissionsToRProUser = reader.Bool(node, "tiepermissionstorprouser", false);
  pugi::xml_node macs = FindChildNode(node, "MACADDRESSES");
  for (pugi::xml_node mac = macs.first_child(); mac; mac = mac.next_sibling())
    EncryptedMacAddresses.emplace_back(mac.text().get());
}
