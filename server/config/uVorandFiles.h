#pragma once
// The server's files on disk: the data directory of the process and the
// paths in it, and the atomic writing of a file. Shared by the configuration
// and the secrets units.

#include <string>
#include <string_view>

#include "common/uKwExcept.h"

// A configuration file that exists but cannot be used (cannot be read,
// deciphered or parsed), or a file that cannot be written. The message names
// the file and the reason and is one line; it never contains a secret.
class EVorandConfigError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EVorandConfigError"; }
};

// ---- Data directory ----------------------------------------------------------

inline constexpr const char* kConfigFileName = "Vorand.cfg";
inline constexpr const char* kLogFolderName = "Logs";

// The data directory for a value of PROGRAMDATA (null when unset): the value,
// blanks trimmed, joined with "QuorvelSoftware" and "Vorand"; "/var/lib" in
// place of the value when it is unset or blank. Pure.
std::string DataDirFromProgramData(const char* programData);
// The data directory of this process, from its environment (PROGRAMDATA) at
// the time of the call; the host reads it once during its preparation and
// hands it down. Nothing creates the folder: installation (or the demo) must.
std::string VorandDataDir();
// VorandDataDir() joined with "Logs".
std::string VorandLogDir();
// The configuration file: the data directory, the sub-folder (may be empty)
// and "Vorand.cfg", one "/" between parts.
std::string ConfigFilePath(std::string_view subFolder = {});

// ---- Writing ------------------------------------------------------------------

// Writes text to path through a temporary file in the same folder, flushed
// and renamed into place; a new file gets `mode`, a replaced one keeps its
// mode. overwrite false refuses an existing file. Raises EVorandConfigError.
void WriteFileAtomically(const std::string& path, std::string_view text, unsigned mode,
                         bool overwrite);
