#pragma once
// TAbstractRESTBO: the base of every resource object. One object serves one
// request: the pipeline gets it from TBOFactory::BOforType, hands it the
// caller's authentication, the answer format and the query parameters
// (cols, filters, sorts, start, limit), then calls ReadRows (GET) or, per
// payload record, SetAttributeValues and CreateRow (POST) / UpdateRow (PUT),
// and destroys it. Used by one request thread only.
//
// The base parses the query parameters, keeps the payload record, offers the
// framing texts of the answer formats and, for reads that are not answered
// from SQL, composes the read script of a script processor (ReadRows ->
// RunReadScript). TOracleRESTBO (uVorandOracleBO.h) replaces the row
// operations for the database-backed resources.
//
// Texts are UTF-8 throughout.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/uKwExcept.h"
#include "http/uHttpTypes.h"
#include "server/resources/uFilterOperators.h"
#include "server/resources/uResourceEnvironment.h"

class TDeserializer;          // server/serialization/uKwSerializer.h
class TVorandAuthentication;  // server/sessions/uVorandAuthentication.h
class TRESTBODecorator;       // server/resources/uRESTBODecorator.h

// The format of a request's answer and payload.
enum TAcceptType : std::int32_t { atNone = 0, atHTML = 1, atXML = 2, atJSON = 3, atCSV = 4 };

// The reader registry's name of a format: "XML", "JSON", "CSV"; empty for
// atNone and atHTML (no reader).
std::string_view FormatName(TAcceptType format);

// Raised by an operation that a class does not supply (a resource without a
// key attribute name asked for one). Not an HTTP error: answered with 500.
class EAbstractError : public Exception {
 public:
  EAbstractError() : Exception("Abstract Error") {}
  const char* ClassName() const noexcept override { return "EAbstractError"; }
};

// One sort key of "sorts".
struct TSortDescription {
  std::string AttributeName;
  bool Ascending = true;
};

// One filter of "filters". Value holds the value text; for list operators
// (IN, OS) the items joined with kListItemSeparator.
struct TFilterDescription {
  std::string AttributeName;
  TFilterOp Op = TFilterOp::None;
  std::string Value;

  std::int32_t OpCode() const { return FilterOpCode(Op); }
};

// The filters of a request, in parameter order.
class TFilterList {
 public:
  // The first filter whose name equals name without regard to (ASCII) case,
  // or nullptr. The pointer is valid until the list changes.
  const TFilterDescription* FilterByAttribute(std::string_view name) const;

  void Add(TFilterDescription filter) { FItems.push_back(std::move(filter)); }
  void Clear() { FItems.clear(); }
  std::size_t Count() const { return FItems.size(); }
  bool Empty() const { return FItems.empty(); }
  const TFilterDescription& operator[](std::size_t i) const { return FItems[i]; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<TFilterDescription> FItems;
};

// Splits text at every delimiter, strictly (blanks belong to the items). An
// item that starts with quote runs to the next single quote (a doubled quote
// inside stands for one); an empty text gives no item; a trailing delimiter
// gives a final empty item. Used for cols, filters and sorts.
std::vector<std::string> SplitStrict(std::string_view text, char delimiter, std::string_view quote);

class TAbstractRESTBO {
 public:
  // Slot 11. The object of BO type boType; FBOName from BOTypeName. The
  // environment must outlive the object.
  TAbstractRESTBO(std::int32_t boType, const TResourceEnvironment& environment);
  // ClearRequest, then the decorator (if any) is destroyed.
  virtual ~TAbstractRESTBO();
  TAbstractRESTBO(const TAbstractRESTBO&) = delete;
  TAbstractRESTBO& operator=(const TAbstractRESTBO&) = delete;

  // ---- Virtual operations, in slot order --------------------------------
  // Slot 0. prefix + "_" + hex of the key's bytes + ".dat".
  virtual std::string CacheFilename(std::string_view prefix, std::string_view key);
  // Slot 1. Parses the empty filter, sort and column texts, releases the
  // lists, FBOType becomes -1.
  virtual void ClearRequest();
  // Slot 2. The read script of the request (script-backed reads). Raises
  // EAbstractError when the class has no key attribute name.
  virtual std::string BuildReadScript();
  // Slot 5. Composes and logs the read script and runs it on the decorator's
  // processor. Without a decorator (always, in this server) raises
  // EServerError (status 500) after logging the script.
  virtual void RunReadScript(THttpAnswer& response);
  // Slot 6. The public name of the key attribute. The base has none and
  // raises EAbstractError.
  virtual std::string KeyAttributeName() const;
  // Slots 7, 8, 9: pieces of the read script, appended to script.
  virtual void AppendCreateBOScript(std::string& script);
  virtual void AppendCloseBOScript(std::string& script);
  // Returns true when it wrote the Locate line (an EQ filter on the key).
  virtual bool AppendLocateKeyScript(std::string& script);
  // Slot 12. True exactly for "GET" (case-sensitive).
  virtual bool MethodSupported(std::string_view verb) const;
  // Slots 13, 14. FBOName + "s", FBOName.
  virtual std::string PluralName() const;
  virtual std::string SingularName() const;
  // Slots 15-18. The base reads through RunReadScript; the others are not
  // reached by any request and raise ENotYetImplemented.
  virtual void CreateRow(THttpAnswer& response);
  virtual void ReadRows(THttpAnswer& response);
  virtual void UpdateRow(THttpAnswer& response);
  virtual void DeleteRow(THttpAnswer& response);

  // ---- Request set-up, in the order the pipeline calls it ---------------
  void SetFormat(TAcceptType value) { FFormat = value; }
  // Replaces the filters. Raises EInvalidRequest "Invalid filter
  // specification." for a malformed text (and "Invalid filter specification
  // (NUL character)" for one holding a NUL); a text with "(" gives no filters.
  void SetFilterList(std::string_view text);
  // Replaces the sort keys. An empty part raises EListError (status 500).
  void SetSortList(std::string_view text);
  // Store the number; a text that is no integer is ignored, and an integer
  // outside the 32-bit range raises EInvalidRequest (status 400).
  void SetStart(std::string_view text);
  void SetLimit(std::string_view text);
  // GET: the requested attribute names; the payload values are dropped.
  void SetAttributeList(std::string_view text);
  // POST/PUT: reads the reader's current record into FAttributes/FValues
  // (pairs with an empty name skipped). Reader errors pass through; a value
  // that is not well-formed UTF-8 raises EInvalidValue "Invalid value
  // specified for attribute "<name>"".
  void SetAttributeValues(TDeserializer& deserializer);

  const TResourceEnvironment& Environment() const { return FEnvironment; }
  // Not owned; must outlive the object's operations.
  TVorandAuthentication* Authentication() const { return FAuthentication; }
  void SetAuthentication(TVorandAuthentication* value) { FAuthentication = value; }
  TRESTBODecorator* Decorator() const { return FDecorator.get(); }
  void SetDecorator(std::unique_ptr<TRESTBODecorator> value);

  // ---- Read access ------------------------------------------------------
  std::int32_t BOType() const { return FBOType; }
  const std::string& BOName() const { return FBOName; }
  TAcceptType Format() const { return FFormat; }
  std::int32_t Start() const { return FStart; }
  std::int32_t Limit() const { return FLimit; }
  const std::vector<std::string>& Attributes() const { return FAttributes; }
  const std::vector<std::string>& Values() const { return FValues; }
  const std::vector<TSortDescription>& Sorts() const { return FSorts; }
  const TFilterList& Filters() const { return FFilters; }

  // ---- Framing texts of the answer formats -------------------------------
  // Empty for formats other than XML, JSON and CSV. The Append forms write
  // the same text straight into out.
  std::string ListSeparatorText(bool notFirst) const;
  std::string CollectionOpenText() const;
  std::string CollectionCloseText() const;
  std::string RowOpenText(bool notFirst) const;
  std::string RowCloseText() const;
  std::string AttributeOpenText(int index, std::string_view name) const;
  std::string AttributeCloseText(int index, std::string_view name) const;
  std::string EscapeValueText(std::string_view value) const;
  // The frame around the records a POST or PUT answers with, named after the
  // payload's plural name: "<plural>" and "</plural>" in XML,
  // "{\"plural\":[" and "]}" in JSON; empty for the other formats.
  std::string WriteAnswerOpenText(std::string_view plural) const;
  std::string WriteAnswerCloseText(std::string_view plural) const;

  void AppendRowOpenText(std::string& out, bool notFirst) const;
  void AppendRowCloseText(std::string& out) const;
  void AppendAttributeOpenText(std::string& out, int index, std::string_view name) const;
  void AppendAttributeCloseText(std::string& out) const;
  void AppendEscapedValue(std::string& out, std::string_view value) const;

 protected:
  // The first filter whose name equals name exactly (case-sensitive), or
  // nullptr.
  const TFilterDescription* FindFilter(std::string_view name) const;
  void ClearFilters() { FFilters.Clear(); }
  void ClearSorts() { FSorts.clear(); }
  // Empties the four lists, FFormat becomes atXML, FAuthentication nullptr.
  void ReleaseLists();
  // The class name used in log lines ("TCustomerRESTBO"): the dynamic
  // type's name.
  std::string ClassName() const;
  // The environment's logger.
  TKwLogger& Logger() const { return FEnvironment.Logger; }
  // prefix + "[" + ClassName() + "]" when the logger writes lines of level;
  // empty otherwise, so that the class name is demangled only for a line
  // that is written.
  std::string LogArea(int level, std::string_view prefix) const;

  // Constant after construction
  const TResourceEnvironment& FEnvironment;
  std::string FBOName;
  std::int32_t FBOType = 0;
  std::int32_t FChildBOType = 0;

  // The request (set by the pipeline before the operation)
  std::vector<std::string> FAttributes;  // cols, or the payload record's names
  std::vector<std::string> FValues;      // the payload record's values, parallel
  std::vector<TSortDescription> FSorts;
  TFilterList FFilters;
  TAcceptType FFormat = atXML;
  TVorandAuthentication* FAuthentication = nullptr;  // not owned
  std::int32_t FStart = 0;                           // one-based first row; 0: from the first
  std::int32_t FLimit = 0;                           // row count; 0 or less: no limit
  std::unique_ptr<TRESTBODecorator> FDecorator;
};

// XML, JSON and CSV escaping of values and names, as the framing uses them.
// Exposed for the pipeline's own framing and for tests.
void AppendXMLEscaped(std::string& out, std::string_view text, bool escapeApostrophe);
void AppendJSONEscaped(std::string& out, std::string_view text);
void AppendCSVEscaped(std::string& out, std::string_view text);

// The same escaping written to a buffer with room for
// kMaxEscapedBytesPerByte bytes per byte of text; each returns the end of
// what it wrote. XML writes control characters it cannot carry as U+FFFD.
inline constexpr std::size_t kMaxEscapedBytesPerByte = 6;  // JSON's \u00XX
char* WriteXMLEscaped(char* out, std::string_view text, bool escapeApostrophe);
char* WriteJSONEscaped(char* out, std::string_view text);
char* WriteCSVEscaped(char* out, std::string_view text);
