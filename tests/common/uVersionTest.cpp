/*
 * Checks that the version macros hold plausible numbers, with a major version of at least 1.
 */
#include <gtest/gtest.h>

#include "uVersion.h"

TEST(Version, ComesFromTheBuild) {
  EXPECT_GE(VORAND_VERSION_MAJOR, 1);
  EXPECT_GE(VORAND_VERSION_BUILD, 0);
}
