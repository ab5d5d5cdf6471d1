#include "uHandEditedConfig.h"

#include "server/config/uVorandConfig.h"
#include "server/config/uVorandFiles.h"
#include "server/config/uVorandSecrets.h"

int ReadConfigText(const TServerFixture& server, std::string* xml) {
  return server.RunCommand("'" + server.BinaryDir() + "/vorand-config' decipher", xml);
}

void WriteConfigPastTheCheck(const TServerFixture& server, const std::string& xml) {
  const std::string secrets = server.DataDir() + "/vorand.secrets";
  WriteFileAtomically(server.DataDir() + "/Vorand.cfg",
                      EncipherConfigText(xml, TVorandSecrets::LoadFile(secrets)), 0600, true);
}
