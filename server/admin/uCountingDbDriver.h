#pragma once
// A forwarding database driver that counts every EDatabaseError passing
// through it by its ORA code (TOraErrorTable) and raises it on unchanged.
// The server wraps its drivers in it only when the admin listener is
// configured; on the path without errors it adds one virtual call per
// operation and nothing else.
//
// Threads: as the wrapped driver (the table is lock-free).

#include <memory>

#include "db/uDbDriver.h"

class TOraErrorTable;

// inner must not be null; errors must outlive the driver and everything it
// opens.
std::shared_ptr<TDbDriver> NewCountingDbDriver(std::shared_ptr<TDbDriver> inner,
                                               TOraErrorTable& errors);
