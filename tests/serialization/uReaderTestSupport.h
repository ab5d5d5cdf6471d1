#pragma once
// Reads a whole body the way the request pipeline does and prints the records
// as text, so that cases can be written as one line each.

#include <string>

#include "server/serialization/uKwSerializer.h"

// Each record as "{name=value|name=value}", Booleans as TRUE/FALSE. Raises
// whatever the reader raises. Stops after maxRecords records (a reader that
// never ends is a failure the caller can see).
std::string ReadAll(const std::string& format, const std::string& body, int maxRecords = 1000);
