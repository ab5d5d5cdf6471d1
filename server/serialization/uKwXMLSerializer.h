#pragma once
// The XML payload reader for compact XML: a collection element holding record
// elements, each holding attribute elements, as in
//   <Customers><Customer><ATT id="Cust Sid">101</ATT></Customer></Customers>
// The pair's name is the text between the first two double quotes of the
// attribute element's start tag; its value is the text that follows the
// start tag up to the next "<", nothing trimmed, with its references decoded:
// the five predefined entities (&lt; &gt; &amp; &quot; &apos;) and decimal
// and hexadecimal character references (&#233; &#xE9;). An ampersand that
// does not begin a reference ("AT&T") stays as it is. Element names are not
// compared with the resource's names. Processing instructions, comments and
// blanks between elements are passed over; a self-closing record element is
// a record without pairs.
//
// Whole or nothing: First checks the whole body before it hands out the first
// record and refuses, with EInvalidRequest (400) naming the offset and the
// record, a body that is not well-formed: one that ends inside a tag or with
// an element left open, an end tag that does not close the open element,
// text or elements after the collection's end, a character reference that
// names no XML character or an entity other than the five. A value holding a
// NUL character or bytes that are not UTF-8 is refused there too, with
// EInvalidValue "Invalid value specified for attribute "<name>"". A body whose
// elements nest deeper than kMaxBodyNesting is refused (400). A body accepted
// by First raises nothing later.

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

  // The text with its references decoded as the reader decodes a value;
  // raises EInvalidRequest (400) for a reference that names no character or
  // an undefined entity.
  static std::string DecodeReferences(std::string_view text);

  enum class TTagKind { None, Start, End, SelfClosing, Other };
  struct TTag {
    TTagKind Kind = TTagKind::None;
    std::string_view Text;  // between "<" and ">"
  };

 private:
  // Reads the next element tag, passing over text, declarations and
  // comments; Kind None at the end of the body.
  TTag ReadTag();
  // The text from the reading position up to the next "<", which is left
  // unread.
  std::string_view ReadText();
  // Passes over the content and end tag of an element whose start tag has
  // been read.
  void SkipElement();
  // Opens the record whose tag was read, or ends the collection.
  void EnterRecord(const TTag& tag);
  void Sync() { FStream.SetPosition(static_cast<std::int64_t>(FPos)); }

  std::string_view FText;
  std::size_t FPos = 0;
  bool FEndOfCollection = false;
  bool FEndOfRow = false;
};
