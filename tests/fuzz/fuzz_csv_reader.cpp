/*
 * Runs arbitrary bytes through the CSV reader, where only a crash or trap signals failure.
 */
#include "uFuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzReader("CSV", data, size);
  return 0;
}
