/*
 * Checks the table returned by ResourcePages(): the order of its pages, the number of read boxes
 * on six of them, the Customer captions marked Some, and that captions are neither empty nor
 * repeated within a list. The window test expects the same tab order and counts, so a change to
 * the table means updating both tests.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testclient/uAttributeCaptions.h"

using namespace vorandtest;

TEST(AttributeCaptions, PagesInTabOrder) {
  const char* expected[] = {"Customer",    "Inventory", "Quantities", "Prices",   "Invoice",
                            "InvoiceItem", "Tender",    "Slip",       "SlipItem", "SO",
                            "SOItem",      "SODeposit", "PO",         "POItem"};
  // ASSERT stops the test here on a size mismatch, because the loop below indexes ResourcePages()
  // and would run past the end of a shorter table.
  ASSERT_EQ(ResourcePages().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(ResourcePages()[i].Caption, expected[i]);
}

TEST(AttributeCaptions, ReadPageBoxCounts) {
  const std::pair<const char*, size_t> counts[] = {{"Customer", 153},  {"Inventory", 123},
                                                   {"Quantities", 18}, {"Prices", 13},
                                                   {"Invoice", 87},    {"Tender", 45}};
  for (const auto& [caption, count] : counts) {
    SCOPED_TRACE(caption);
    bool found = false;
    for (const TResourcePageInfo& page : ResourcePages())
      if (page.Caption == caption) {
        found = true;
        EXPECT_EQ(page.ReadBoxes.size(), count);
      }
    EXPECT_TRUE(found);
  }
}

TEST(AttributeCaptions, CustomerSomeSet) {
  std::set<std::string> some;
  // Index 0 is Customer, as PagesInTabOrder requires.
  for (const TAttributeCaption& box : ResourcePages()[0].ReadBoxes)
    if (box.Some) some.emplace(box.Caption);
  const std::set<std::string> expected{
      "Active",        "Address1",   "Address2", "Address3",  "Allow Post", "Allow Phone",
      "Allow Email",   "First Name", "EMail",    "Cust Type", "Cust Sid",   "Created Date",
      "Created By Id", "Last Name",  "Phone1",   "Title",     "Sbs No",     "Max Discount Perc",
      "Modified By",   "Notes",      "Store No", "ZIP"};
  EXPECT_EQ(some, expected);
}

TEST(AttributeCaptions, NoDuplicateCaptionOnAPage) {
  for (const TResourcePageInfo& page : ResourcePages()) {
    for (auto boxes : {page.ReadBoxes, page.WriteBoxes}) {
      SCOPED_TRACE(std::string(page.Caption));
      std::set<std::string> seen;
      for (const TAttributeCaption& box : boxes) {
        EXPECT_FALSE(box.Caption.empty());
        // The second member is false when the caption was already in the set. The set is new for
        // each list, so a caption may appear in both ReadBoxes and WriteBoxes.
        EXPECT_TRUE(seen.emplace(box.Caption).second) << box.Caption;
      }
    }
    EXPECT_FALSE(page.DeleteLabels.empty());
  }
}
