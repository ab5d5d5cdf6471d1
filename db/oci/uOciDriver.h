#pragma once
// The Oracle backend. This build has no Oracle client support yet: every
// Connect raises EDatabaseError ORA-12560 "Oracle client support is not
// available in this build", naming the connect identifier.
// Threads: safe from any thread.

#include <memory>

#include "db/uDbDriver.h"

std::unique_ptr<TDbDriver> NewOciDriver();
