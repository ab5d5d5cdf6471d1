#pragma once
// The payload reader framework: one interface for reading a request body as a
// collection of records, each an ordered list of name/value pairs, and the
// process-wide registry that creates a reader by format name ("JSON", "XML",
// "CSV").
//
// A reader is used by one request thread only. The registry is filled once at
// program start (RegisterStandardDeserializers) and only read afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uKwExcept.h"
#include "common/uKwVariantUtils.h"

// The deepest nesting a JSON body (of "{" and "[") or an XML body (of
// elements) may have. The bodies the resources take need three levels.
inline constexpr int kMaxBodyNesting = 32;

// Raises EInvalidRequest (status 400) "The <format> body is nested deeper
// than 32 levels". A reader calls it from First, before the first record.
[[noreturn]] void RaiseNestedTooDeep(std::string_view format);

// Appends the code point cp (at most U+10FFFF) to out as UTF-8; the readers
// decode escapes and references with it.
void AppendUtf8(std::string& out, std::uint32_t cp);

// A malformed payload that no more specific error describes.
class ESerializerSyntaxError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ESerializerSyntaxError"; }
};

// A byte stream with a position, read one byte at a time by the readers.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::int64_t Size() const = 0;
  virtual std::int64_t Position() const = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  // Reads up to count bytes at the position and advances it; returns the
  // number of bytes read (0 at the end).
  virtual std::int64_t Read(char* buffer, std::int64_t count) = 0;
};

// The in-memory text stream the readers require. Owns a copy of the body.
class TStringStream final : public TStream {
 public:
  explicit TStringStream(std::string data) : FData(std::move(data)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
  std::int64_t Position() const override { return FPosition; }
  void SetPosition(std::int64_t position) override;
  std::int64_t Read(char* buffer, std::int64_t count) override;
  const std::string& DataString() const { return FData; }

 private:
  std::string FData;
  std::int64_t FPosition = 0;
};

// One name/value pair of a record.
struct TNameAndValue {
  std::string Name;
  TVariant Value;
};

// The abstract reader. The stream is not owned and must outlive the reader.
class TDeserializer {
 public:
  TDeserializer(TStream& stream, std::string pluralName, std::string singularName)
      : FStream(stream),
        FPluralName(std::move(pluralName)),
        FSingularName(std::move(singularName)) {}
  virtual ~TDeserializer() = default;
  TDeserializer(const TDeserializer&) = delete;
  TDeserializer& operator=(const TDeserializer&) = delete;

  // Positions on the first record. The whole body is checked here, before
  // the first record is handed out: a body that is not well-formed in its
  // format, over a limit (nesting, line lengths) or with a value that is not
  // UTF-8 text without NUL characters raises EInvalidRequest (status 400)
  // naming the place. Next and GetNameAndValue raise nothing for a body First
  // accepted, so a refused body has created nothing.
  virtual void First() = 0;
  // Positions on the following record.
  virtual void Next() = 0;
  // Reads the next pair of the current record. A pair with an empty name
  // carries nothing and is skipped by the caller.
  virtual TNameAndValue GetNameAndValue() = 0;
  virtual bool EndOfRecord() = 0;
  virtual bool EndOfCollection() = 0;

  // True when the stream's position is at or beyond its size.
  bool EndOfStream() const { return FStream.Position() >= FStream.Size(); }

  // True while the current record has been read from the stream but not yet
  // handed out, even though the stream is at its end (the last line of a CSV
  // body that does not end with a line break).
  virtual bool RecordPending() const { return false; }

  // The record loop's condition: another record is there to be processed.
  bool HasRecord() { return RecordPending() || (!EndOfStream() && !EndOfCollection()); }

  const std::string& PluralName() const { return FPluralName; }
  const std::string& SingularName() const { return FSingularName; }

 protected:
  TStream& FStream;
  std::string FPluralName;
  std::string FSingularName;
};

// The base of the text readers: one current character, read byte by byte.
class TStringDeserializer : public TDeserializer {
 public:
  using TDeserializer::TDeserializer;

 protected:
  // Reads one byte into FCurrChar unless the stream is at its end; returns
  // FCurrChar either way.
  virtual char ReadNextChar();
  // Reads until the current character is one of set or the stream ends;
  // returns whether the current character is in set.
  bool SkipToAny(std::string_view set);
  // Zero-based stream offset of the current character.
  std::int64_t CurrentOffset() const { return FStream.Position() - 1; }

  char FCurrChar = 0;
};

// Creates a reader over a stream; the registry's "class reference".
using TDeserializerClass = std::unique_ptr<TDeserializer> (*)(TStream& stream,
                                                              std::string pluralName,
                                                              std::string singularName);

class TDeserializerFactory {
 public:
  // Appends an entry; no check for duplicates. Call before the listener opens.
  void RegisterDeserializer(std::string type, TDeserializerClass cls);

  // A new reader from the first entry whose type equals type exactly
  // (case-sensitive), or nullptr when none does. The caller owns the reader;
  // the stream must outlive it. Safe to call from many threads once filled.
  std::unique_ptr<TDeserializer> CreateDeserializer(std::string_view type, TStream& stream,
                                                    std::string pluralName,
                                                    std::string singularName) const;

 private:
  struct TDeserializerFactoryEntry {
    std::string FType;
    TDeserializerClass FClass;
  };
  std::vector<TDeserializerFactoryEntry> FList;
};

// Registers the three readers in their fixed order: "JSON", "XML", "CSV".
void RegisterStandardDeserializers(TDeserializerFactory& factory);
