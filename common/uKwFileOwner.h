#pragma once
// Files an administrator writes as root into a folder of the service account.
//
// The server runs as its own account and must read (and, for a database,
// write) what the administrator's tools put into its data directory. When a
// tool runs as root, each file it writes there is handed to the owner of the
// folder that holds it, so that a root-owned 0600 file never locks the service
// out.

#include <string>

#include "common/uKwExcept.h"

// A file that could not be handed to the folder's owner.
class EKwFileOwnerError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EKwFileOwnerError"; }
};

// When the process runs as root and the folder holding path is owned by
// another account, gives path (file or folder, not following a symbolic link)
// that folder's owner and group and returns the account's name (its number
// when it has no name). Otherwise changes nothing and returns "". Raises
// EKwFileOwnerError when the change fails.
std::string HandToFolderOwner(const std::string& path);
