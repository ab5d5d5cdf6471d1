#include "server/resources/uBOFactory.h"

void TBOFactory::RegisterBOClass(std::int32_t boType, TBOClass boClass) {
  FBOClasses.push_back(TBOClassEntry{boType, boClass});
}

std::unique_ptr<TAbstractRESTBO> TBOFactory::BOforType(std::int32_t boType) const {
  // Last registered first, so that a later registration replaces an earlier.
  for (auto it = FBOClasses.rbegin(); it != FBOClasses.rend(); ++it) {
    if (it->BOType == boType && it->BOClass != nullptr) return it->BOClass(boType, FEnvironment);
  }
  return std::make_unique<TAbstractRESTBO>(boType, FEnvironment);
}
