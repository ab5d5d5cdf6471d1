// The OCI client-library double on its own: its exports and its control
// functions, before the backend runs over it.

#include <gtest/gtest.h>

#include "support/uOciDouble.h"

TEST(OciDouble, ExportsTheControlFunctions) {
  TOciDouble ocidouble;
  ocidouble.ResetCounters();
  EXPECT_EQ(ocidouble.RoundTrips(), 0);
  EXPECT_EQ(ocidouble.Calls("OCIStmtExecute"), 0);
  EXPECT_EQ(ocidouble.Calls("OCINoSuchCall"), -1);
  EXPECT_THROW(ocidouble.ArmFault("OCINoSuchCall", 1, 1017), std::exception);
  ocidouble.ArmFault("OCIStmtExecute", 2, 1);
  ocidouble.ClearFaults();
}
