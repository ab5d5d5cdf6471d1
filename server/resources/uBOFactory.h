#pragma once
// TBOFactory: the resource classes by BO type number. Filled once at program
// start, in one registration list, before the listener opens; afterwards only
// read (BOforType), from many request threads at once without a lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "server/resources/uAbstractRESTBO.h"

// Creates a new resource object for a BO type: the design's class reference
// with its virtual constructor.
using TBOClass = std::unique_ptr<TAbstractRESTBO> (*)(std::int32_t boType);

// The TBOClass of a resource class T (constructible from the BO type).
template <class T>
std::unique_ptr<TAbstractRESTBO> NewBO(std::int32_t boType) {
  return std::make_unique<T>(boType);
}

class TBOFactory {
 public:
  // Appends an entry; no check for duplicates (the last registration of a
  // type wins). Start-up only, not thread-safe.
  void RegisterBOClass(std::int32_t boType, TBOClass boClass);

  // A new object of the class registered last for boType, or a plain
  // TAbstractRESTBO when none is. Never nullptr; the caller owns it.
  // Thread-safe once registration is over.
  std::unique_ptr<TAbstractRESTBO> BOforType(std::int32_t boType) const;

  std::size_t Count() const { return FBOClasses.size(); }

 private:
  struct TBOClassEntry {
    std::int32_t BOType;
    TBOClass BOClass;
  };
  // Constant after start-up; registration order.
  std::vector<TBOClassEntry> FBOClasses;
};
