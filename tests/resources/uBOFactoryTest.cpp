// The resource factory: last registration wins, never nullptr.

#include <gtest/gtest.h>

#include "server/resources/uBOFactory.h"
#include "server/resources/uVorandScriptBO.h"
#include "support/uTestResources.h"

namespace {

// The key name serves as a marker: it tells the tests which class the factory created.
class TFirstRESTBO : public TAbstractRESTBO {
 public:
  using TAbstractRESTBO::TAbstractRESTBO;
  std::string KeyAttributeName() const override { return "first"; }
};

class TSecondRESTBO : public TAbstractRESTBO {
 public:
  using TAbstractRESTBO::TAbstractRESTBO;
  std::string KeyAttributeName() const override { return "second"; }
};

TEST(BOFactory, LastRegisteredClassWins) {
  TBOFactory factory(QuietResources());
  factory.RegisterBOClass(5, &NewBO<TFirstRESTBO>);
  factory.RegisterBOClass(8, &NewBO<TFirstRESTBO>);
  // Registers type 5 again. Only that entry changes; type 8 keeps the first class, as the checks
  // below show.
  factory.RegisterBOClass(5, &NewBO<TSecondRESTBO>);
  auto five = factory.BOforType(5);
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->KeyAttributeName(), "second");
  EXPECT_EQ(five->BOType(), 5);
  EXPECT_EQ(five->BOName(), "Customer");
  auto eight = factory.BOforType(8);
  EXPECT_EQ(eight->KeyAttributeName(), "first");
  EXPECT_EQ(eight->BOType(), 8);
}

TEST(BOFactory, UnknownTypeGivesPlainBase) {
  TBOFactory factory(QuietResources());
  // Nothing is registered for 12, so the factory falls back to the plain base class. The name
  // still follows from the number, here "Slip".
  auto bo = factory.BOforType(12);
  ASSERT_NE(bo, nullptr);
  EXPECT_EQ(bo->BOType(), 12);
  EXPECT_EQ(bo->BOName(), "Slip");
  EXPECT_TRUE(bo->MethodSupported("GET"));
  EXPECT_FALSE(bo->MethodSupported("POST"));
  // The base class has no key attribute and throws, so code that needs the key must have a
  // registered class.
  EXPECT_THROW(bo->KeyAttributeName(), EAbstractError);
  // 200 is outside the known type numbers; the caller still gets an object, with the name
  // "Undefined".
  auto outside = factory.BOforType(200);
  EXPECT_EQ(outside->BOName(), "Undefined");
}

TEST(BOFactory, ObjectsAreFresh) {
  TBOFactory factory(QuietResources());
  factory.RegisterBOClass(5, &NewBO<TFirstRESTBO>);
  auto a = factory.BOforType(5);
  auto b = factory.BOforType(5);
  // Both objects are alive at this point, so different addresses prove that there are two of them.
  EXPECT_NE(a.get(), b.get());
}

TEST(BOFactory, ScriptResourcesRegistered) {
  TBOFactory factory(QuietResources());
  RegisterScriptResources(factory);
  EXPECT_EQ(factory.Count(), 4u);
  EXPECT_EQ(factory.BOforType(32)->KeyAttributeName(), "Item_Pos");
  EXPECT_EQ(factory.BOforType(24)->KeyAttributeName(), "SO Sid");
  // Types 20 and 42 define no key attribute, so asking for it throws just as it does in the base
  // class.
  EXPECT_THROW(factory.BOforType(20)->KeyAttributeName(), EAbstractError);
  EXPECT_THROW(factory.BOforType(42)->KeyAttributeName(), EAbstractError);
  EXPECT_EQ(factory.BOforType(32)->PluralName(), "InvoiceItems");
  EXPECT_EQ(factory.BOforType(42)->SingularName(), "SODeposit");
}

}  // namespace
