// docs/attributes.md is generated from the attribute tables: this test fails
// when the file no longer matches them (and writes it anew when
// VORAND_WRITE_ATTRIBUTE_LIST=1).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "server/admin/uOpenApiDocument.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/resources/uBOFactory.h"
#include "support/uTestResources.h"

namespace {

constexpr const char* kListPath = VORAND_SOURCE_DIR "/docs/attributes.md";

std::vector<TResourceDescription> Described() {
  static TTestResources resources;
  static TBOFactory factory(resources.Env);
  static const bool registered = (RegisterCatalogue(factory), true);
  (void)registered;
  return DescribeResources(factory);
}

TEST(AttributeList, DocumentIsCurrent) {
  const std::string expected = AttributeListMarkdown(Described());
  const char* write = std::getenv("VORAND_WRITE_ATTRIBUTE_LIST");
  if (write != nullptr && std::string(write) == "1") std::ofstream(kListPath) << expected;
  std::ifstream in(kListPath, std::ios::binary);
  std::ostringstream actual;
  actual << in.rdbuf();
  EXPECT_EQ(actual.str(), expected)
      << "docs/attributes.md is out of date: run VORAND_WRITE_ATTRIBUTE_LIST=1 "
         "build/tests/test_admin --gtest_filter='AttributeList.*'";
}

// The list says what the server does: the prices resource's lookups that a
// read never returns are not offered for reading.
TEST(AttributeList, OnlyReturnedAttributesAreReadable) {
  for (const TResourceDescription& r : Described()) {
    SCOPED_TRACE(r.Path);
    std::size_t readable = 0;
    for (const auto& a : r.Attributes) readable += a.Returned ? 1 : 0;
    EXPECT_GT(readable, 0u);
    if (r.Path != "prices") continue;
    for (const auto& a : r.Attributes) {
      if (a.Name == "Price Level" || a.Name == "Tax Perc") {
        EXPECT_FALSE(a.Returned) << a.Name;
      }
    }
  }
}

}  // namespace
