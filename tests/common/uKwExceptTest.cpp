/*
 * Checks the texts, status codes and class names that the exception types carry. EKwException
 * wraps its message in a frame with carriage returns as line ends, and TextWithLineFeeds turns
 * that frame into lines for a terminal. ExceptionClassName is checked on the project's own types
 * and on one from the standard library.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/uKwExcept.h"
#include "common/uVorandExceptions.h"

TEST(KwException, FramesTheMessageWithSingleCarriageReturns) {
  const EKwException e("attribute X missing");
  // The given text sits between two doubled carriage returns; all the rest is the fixed frame.
  const std::string expected = "INTERNAL ERROR: A serious internal error has occurred\r" +
                               std::string(71, '-') +
                               "\rThe generated error message follows:\r\rattribute X missing\r\r"
                               "Contact Quorvel Software tech support";
  EXPECT_EQ(e.Message(), expected);
  // A handler that catches std::exception sees only what(), so it must give the same framed text.
  EXPECT_STREQ(e.what(), expected.c_str());
  EXPECT_EQ(e.Message().find('\n'), std::string::npos);
}

TEST(TextWithLineFeeds, TurnsEveryLineEndIntoOneLineFeed) {
  struct TCase {
    std::string In;
    std::string Out;
  };
  // A "\r\n" pair counts as one line end, so "\r\n\r" is a pair plus a lone carriage return and
  // gives two line feeds.
  const TCase cases[] = {
      {"", ""},         {"plain", "plain"},       {"a\rb", "a\nb"},   {"a\r\nb", "a\nb"},
      {"a\nb", "a\nb"}, {"a\r\rb\r", "a\n\nb\n"}, {"\r\n\r", "\n\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(TextWithLineFeeds(c.In), c.Out);
  }
  // The internal-error frame shows as lines on a terminal: nothing left that
  // would return the cursor and overwrite the line.
  const std::string shown =
      TextWithLineFeeds(EKwException("LoggingLevel is not a number").Message());
  EXPECT_EQ(shown.find('\r'), std::string::npos);
  EXPECT_NE(shown.find("\nLoggingLevel is not a number\n\nContact Quorvel Software tech support"),
            std::string::npos);
}

TEST(HTTPResponseExceptions, CarryMessagePrefixAndStatus) {
  struct TCase {
    // A reference keeps the dynamic type. A copy would be sliced to the base class, and
    // ExceptionClassName would then name the base. The named exceptions below must therefore
    // outlive the table.
    const EHTTPResponseException& Error;
    const char* Message;
    int Code;
    const char* ClassName;
  };
  const EInvalidRequest invalidRequest("bad filter");
  const ENotYetImplemented notYet("PUT");
  const EServerError serverError("db down");
  // Shares prefix and status 400 with EInvalidRequest; the class name alone tells them apart.
  const EInvalidValue invalidValue("limit");
  // The base class adds no prefix and takes its status from the caller.
  const EHTTPResponseException plain("as given", 503);
  const TCase cases[] = {
      {invalidRequest, "Invalid Request: bad filter", 400, "EInvalidRequest"},
      {notYet, "Functionality not implemented: PUT", 400, "ENotYetImplemented"},
      {serverError, "Server Error: db down", 500, "EServerError"},
      {invalidValue, "Invalid Request: limit", 400, "EInvalidValue"},
      {plain, "as given", 503, "EHTTPResponseException"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ClassName);
    EXPECT_EQ(c.Error.Message(), c.Message);
    EXPECT_EQ(c.Error.HTTPCode(), c.Code);
    EXPECT_EQ(ExceptionClassName(c.Error), c.ClassName);
  }
}

TEST(ExceptionClassName, NamesForeignExceptionsByTheirType) {
  // Types in a namespace keep their qualifier, in readable form and not as a mangled typeid name.
  EXPECT_EQ(ExceptionClassName(std::runtime_error("x")), "std::runtime_error");
  EXPECT_EQ(ExceptionClassName(Exception("x")), "Exception");
  EXPECT_EQ(ExceptionClassName(EConvertError("x")), "EConvertError");
  EXPECT_EQ(ExceptionClassName(EKwException("x")), "EKwException");
}
