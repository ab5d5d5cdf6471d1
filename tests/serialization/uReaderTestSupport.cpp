#include "uReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TRegistry {
  TRegistry() { RegisterStandardDeserializers(Factory); }
  TDeserializerFactory Factory;
};

const TDeserializerFactory& Registry() {
  static TRegistry registry;
  return registry.Factory;
}

}  // namespace

std::string ReadAll(const std::string& format, const std::string& body, int maxRecords) {
  TStringStream stream(body);
  auto reader = Registry().CreateDeserializer(format, stream, "Customers", "Customer");
  if (!reader) return "<no reader>";
  std::string out;
  reader->First();
  int records = 0;
  while (reader->HasRecord()) {
    if (++records > maxRecords) return out + "<runaway>";
    out += "{";
    bool first = true;
    int pairs = 0;
    while (!reader->EndOfRecord()) {
      if (++pairs > 10000) return out + "<runaway>";
      TNameAndValue pair = reader->GetNameAndValue();
      if (pair.Name.empty()) continue;
      if (!first) out += "|";
      first = false;
      out += pair.Name + "=" + VariantToText(pair.Value);
    }
    out += "}";
    reader->Next();
  }
  return out;
}
