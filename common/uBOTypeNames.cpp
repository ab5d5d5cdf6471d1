#include "common/uBOTypeNames.h"

#include <cstddef>

std::string_view BOTypeName(int boType) {
  if (boType < 0 || boType >= static_cast<int>(kBOTypeNames.size())) return "Undefined";
  return kBOTypeNames[static_cast<std::size_t>(boType)];
}
