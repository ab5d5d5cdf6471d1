#pragma once
// TBOFactory: the resource classes by BO type number. Filled once at program
// start, in one registration list, before the listener opens; afterwards only
// read (BOforType), from many request threads at once without a lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "server/resources/uAbstractRESTBO.h"

// Creates a new resource object for a BO type in an environment: the class
// reference with its virtual constructor.
using TBOClass = std::unique_ptr<TAbstractRESTBO> (*)(std::int32_t boType,
                                                      const TResourceEnvironment& environment);

// The TBOClass of a resource class T (constructible from the BO type and the
// environment).
template <class T>
std::unique_ptr<TAbstractRESTBO> NewBO(std::int32_t boType,
                                       const TResourceEnvironment& environment) {
  return std::make_unique<T>(boType, environment);
}

class TBOFactory {
 public:
  // Every object the factory makes gets this environment, which must outlive
  // the factory and its objects.
  explicit TBOFactory(const TResourceEnvironment& environment) : FEnvironment(environment) {}

  // Appends an entry; no check for duplicates (the last registration of a
  // type wins). Start-up only, not thread-safe.
  void RegisterBOClass(std::int32_t boType, TBOClass boClass);

  // A new object of the class registered last for boType, or a plain
  // TAbstractRESTBO when none is. Never nullptr; the caller owns it.
  // Thread-safe once registration is over.
  std::unique_ptr<TAbstractRESTBO> BOforType(std::int32_t boType) const;

  std::size_t Count() const { return FBOClasses.size(); }
  const TResourceEnvironment& Environment() const { return FEnvironment; }

 private:
  struct TBOClassEntry {
    std::int32_t BOType;
    TBOClass BOClass;
  };
  const TResourceEnvironment& FEnvironment;
  // Constant after start-up; registration order.
  std::vector<TBOClassEntry> FBOClasses;
};
