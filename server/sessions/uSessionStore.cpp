#include "server/sessions/uSessionStore.h"

std::chrono::steady_clock::time_point SteadyNow() { return std::chrono::steady_clock::now(); }
