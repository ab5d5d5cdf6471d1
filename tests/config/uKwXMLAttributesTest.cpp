#include "server/config/uKwXMLAttributes.h"

#include <gtest/gtest.h>

#include "common/uKwExcept.h"
#include "server/config/uVorandFiles.h"

namespace {

pugi::xml_node Parse(pugi::xml_document& doc, const char* xml) {
  EXPECT_TRUE(doc.load_string(xml));
  return doc.first_child();
}

TEST(ReadAttrBool, ReadsTheFirstCharacterOrMinusOne) {
  struct TCase {
    const char* Value;
    bool Default;
    bool Expected;
  };
  const TCase cases[] = {
      {"yes", false, true}, {"True", false, true},  {"1", false, true},  {"-1", false, true},
      {"t", false, true},   {"Y", false, true},     {"10", false, true}, {"no", true, false},
      {"0", true, false},   {"false", true, false}, {"-2", true, false}, {"", true, true},
      {"", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("value \"") + c.Value + "\" default " +
                 (c.Default ? "true" : "false"));
    pugi::xml_document doc;
    const std::string xml = std::string("<e a=\"") + c.Value + "\"/>";
    EXPECT_EQ(ReadAttrBool(Parse(doc, xml.c_str()), "a", c.Default), c.Expected);
  }
}

TEST(ReadAttrInt, ReadsDecimalIntegersAndRefusesTheRest) {
  pugi::xml_document doc;
  const pugi::xml_node node = Parse(doc,
                                    "<e n=\"8443\" neg=\"-7\" plus=\"+3\" empty=\"\" x=\"x\" "
                                    "blank=\" 1\" big=\"2147483648\" hex=\"0x10\"/>");
  EXPECT_EQ(ReadAttrInt(node, "n", 0), 8443);
  EXPECT_EQ(ReadAttrInt(node, "neg", 0), -7);
  EXPECT_EQ(ReadAttrInt(node, "plus", 0), 3);
  EXPECT_EQ(ReadAttrInt(node, "empty", 42), 42);
  EXPECT_EQ(ReadAttrInt(node, "missing", 42), 42);
  for (const char* name : {"x", "blank", "big", "hex"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ReadAttrInt(node, name, 0), EVorandConfigError);
  }
}

TEST(ReadAttrInt, MessageNamesTheAttributeQuotesTheValueAndNamesTheElement) {
  pugi::xml_document doc;
  const pugi::xml_node node = Parse(doc, "<FLAGS LoggingLevel=\"x\"/>");
  try {
    ReadAttrInt(node, "LoggingLevel", 1);
    FAIL() << "no error";
  } catch (const EVorandConfigError& e) {
    // What is wrong and where, not framed as an internal error.
    EXPECT_EQ(e.Message(), "Invalid integer value found in LoggingLevel: \"x\" (element /FLAGS)");
  }
}

TEST(ReadAttr, DefaultsForAbsentNodesAndAttributes) {
  const pugi::xml_node none;
  EXPECT_EQ(ReadAttrText(none, "a", "dflt"), "dflt");
  EXPECT_EQ(ReadAttrInt(none, "a", 5), 5);
  EXPECT_TRUE(ReadAttrBool(none, "a", true));
  pugi::xml_document doc;
  const pugi::xml_node node = Parse(doc, "<e Name=\"value\" empty=\"\"/>");
  EXPECT_EQ(ReadAttrText(node, "Name", "d"), "value");
  EXPECT_EQ(ReadAttrText(node, "name", "d"), "d") << "attribute names match exactly";
  EXPECT_EQ(ReadAttrText(node, "empty", "d"), "") << "a present empty text is the text";
}

TEST(FindChildNode, MatchesNamesWithoutRegardToCase) {
  pugi::xml_document doc;
  const pugi::xml_node root =
      Parse(doc, "<CONFIG><flags a=\"1\"/><FLAGS a=\"2\"/><Ports/></CONFIG>");
  EXPECT_STREQ(FindChildNode(root, "FLAGS").attribute("a").value(), "1") << "the first match wins";
  EXPECT_TRUE(FindChildNode(root, "PORTS"));
  EXPECT_FALSE(FindChildNode(root, "SMTP"));
  EXPECT_FALSE(FindChildNode(pugi::xml_node(), "SMTP"));
}

TEST(TXMLAttrReader, CollectsProblemsWithTheElementPath) {
  pugi::xml_document doc;
  const pugi::xml_node root =
      Parse(doc, "<CONFIG><FLAGS LoggingLevel=\"x\" DefaultSbsNo=\"y\"/></CONFIG>");
  std::vector<std::string> problems;
  const TXMLAttrReader reader(problems);
  const pugi::xml_node flags = root.child("FLAGS");
  EXPECT_EQ(reader.Int(flags, "LoggingLevel", 3), 3);
  EXPECT_EQ(reader.Int(flags, "DefaultSbsNo", 1), 1);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0],
            "Invalid integer value found in LoggingLevel: \"x\" (element /CONFIG/FLAGS)");
}

}  // namespace
