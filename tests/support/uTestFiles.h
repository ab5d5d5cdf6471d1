#pragma once
// Files the tests look at after the fact: a whole file's bytes, and a
// server's log files read together.

#include <string>

// Every byte of the file at path; the empty text when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The files in folder (not below it) one after the other, in the order the
// folder lists them; the empty text when there are none or it cannot be read.
std::string ReadFolderFiles(const std::string& folder);
