#pragma once
// Drives one payload reader over arbitrary bytes the way the request pipeline
// does. A reader may refuse the body with an exception of ours in First; it
// must not crash, read past the end or loop: the record and pair loops are
// bounded by the body's size, since every record and pair consumes input.
// Whole or nothing: a body that First accepts raises nothing afterwards (no
// syntax error, no limit, no value without a name), since once a record has
// been handed out the request may already have created it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/uVorandExceptions.h"
#include "server/serialization/uKwSerializer.h"

inline void FuzzReader(const char* format, const std::uint8_t* data, std::size_t size) {
  static const TDeserializerFactory& factory = []() -> const TDeserializerFactory& {
    static TDeserializerFactory f;
    RegisterStandardDeserializers(f);
    return f;
  }();
  TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  auto reader = factory.CreateDeserializer(format, stream, "Customers", "Customer");
  const std::size_t bound = 2 * size + 4;
  try {
    reader->First();
  } catch (const Exception&) {
    return;  // a refused body is a correct outcome
  }
  try {
    std::size_t steps = 0;
    while (reader->HasRecord()) {
      while (!reader->EndOfRecord()) {
        reader->GetNameAndValue();
        if (++steps > bound) __builtin_trap();
      }
      reader->Next();
      if (++steps > bound) __builtin_trap();
    }
  } catch (...) {
    __builtin_trap();  // a fault in the body that First did not find
  }
}
