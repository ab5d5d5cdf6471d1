#pragma once
// The root of every exception the system raises itself, and the internal-error
// class of the common library.
//
// Every class carries a message and names itself through ClassName(), which
// the logger's exc writes in front of the message.

#include <exception>
#include <string>
#include <string_view>

// The base exception: a message and a class name.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 protected:
  std::string FMessage;
};

// A text that cannot be read as the value asked for (a number, a date).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EConvertError"; }
};

// A list position that does not exist (an empty part of "sorts", a CSV
// value without a column name).
class EListError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EListError"; }
};

// An internal error. The message is framed by the four texts below, the lines
// separated by single carriage returns.
class EKwException : public Exception {
 public:
  explicit EKwException(const std::string& msg);
  const char* ClassName() const noexcept override { return "EKwException"; }

  static const char* TypeMessage() { return "INTERNAL ERROR"; }
  static const char* TitleMessage() { return "A serious internal error has occurred"; }
  static const char* BodyMessage() { return "The generated error message follows:"; }
  static const char* EndMessage() { return "Contact Quorvel Software tech support"; }
};

// The text with every line end (CR LF, or a bare CR as in the internal-error
// frame) turned into a single line feed: how messages are shown on a terminal,
// in the journal and in syslog. The log file keeps its own line format.
std::string TextWithLineFeeds(std::string_view text);

// The class name of any exception: ClassName() for ours, the demangled type
// name for others.
std::string ExceptionClassName(const std::exception& e);
