#pragma once
// The XML payload reader for compact XML: a collection element holding record
// elements, each holding attribute elements, as in
//   <Customers><Customer><ATT id="Cust Sid">101</ATT></Customer></Customers>
// The pair's name is the text between the first two double quotes of the
// attribute element's start tag; its value is the raw text up to the next
// "<" (no entity decoding, nothing trimmed). Element names are not compared
// with anything. Processing instructions, comments and blanks between
// elements are passed over. A body whose elements nest deeper than
// kMaxBodyNesting is refused by First (400).

#include "server/serialization/uKwSerializer.h"

class TXMLDeserializer final : public TStringDeserializer {
 public:
  // Raises Exception "XML serializer requires a TStringStream" for any other
  // kind of stream.
  TXMLDeserializer(TStream& stream, std::string pluralName, std::string singularName);

  void First() override;
  void Next() override;
  TNameAndValue GetNameAndValue() override;
  bool EndOfRecord() override { return FEndOfRow; }
  bool EndOfCollection() override { return FEndOfCollection; }

 private:
  enum class TTagKind { None, Start, End, SelfClosing };
  struct TTag {
    TTagKind Kind = TTagKind::None;
    std::string Text;  // between "<" and ">"
  };
  // Reads the next element tag, passing over text, declarations and
  // comments; Kind None at the end of the stream.
  TTag ReadTag();
  // Reads the raw text up to the next "<"; the "<" is left unread.
  std::string ReadText();
  // Passes over the content and end tag of an element whose start tag has
  // been read.
  void SkipElement();
  // Reads every tag of the body; raises EInvalidRequest (400) when start
  // tags nest deeper than kMaxBodyNesting.
  void CheckNesting();

  bool FEndOfCollection = false;
  bool FEndOfRow = false;
};
