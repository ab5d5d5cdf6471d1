#pragma once
// The CPUs this process may use: the CPUs of its affinity mask, bounded by the
// CPU quota of its cgroup (cgroup v2 "cpu.max" of its own group and every
// group above it, rounded up to whole CPUs). Thread pools are sized from it
// rather than from the machine's core count, which a pinned or limited
// process cannot use.
//
// Threads: any thread; the value is read from the system at each call.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// At least 1.
std::size_t UsableCpuCount();

// The CPUs a "cpu.max" text allows ("max 100000": no bound; "250000 100000":
// 3), or nullopt when there is no bound or the text is not of that form.
std::optional<std::size_t> CpusOfCpuMax(std::string_view text);

// A thread count from the environment variable `name`: a whole number from 1
// to 4096; anything else (or nothing) gives nullopt.
std::optional<std::size_t> ThreadCountFromEnvironment(const char* name);
