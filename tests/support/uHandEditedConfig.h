#pragma once
// A test server's configuration file read and written as a person would edit
// it by hand: deciphered with vorand-config, written back past its check, so
// that the server itself meets values the tool would refuse.

#include <string>

#include "uServerFixture.h"

// The deciphered configuration of server's data directory (MakeDataDir
// first) into xml, with what vorand-config printed; its exit status.
int ReadConfigText(const TServerFixture& server, std::string* xml);

// Enciphers xml with the data directory's secrets and writes it over the
// configuration file, without vorand-config's check.
void WriteConfigPastTheCheck(const TServerFixture& server, const std::string& xml);
