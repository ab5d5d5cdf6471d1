#pragma once
// The pieces of the request road that are pure text work: the resource-name
// table, the answer format of an "Accept" header, the path segments of a
// document, and the content type of a data answer. Any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/resources/uAbstractRESTBO.h"

// The resource name's BO type number, from the catalogue's rows: the name is
// trimmed of blanks, upper-cased, enclosed in dots and searched as a
// substring of the first name list (".CUSTOMER.INVENTORY...."), then of the
// second; the row of the first match gives the number. 0: not found (also
// for the empty name).
std::int32_t ResourceTypeFromName(std::string_view name);

// The format an "Accept" header names: the first test that matches wins, in
// the order "text/html", XML, JSON, CSV (case-sensitive substrings).
TAcceptType AcceptTypeFromMime(std::string_view accept);

// Removes and returns the leading segment of document ("/v1/rest/customer"
// gives "v1" and leaves "/rest/customer"). A document that is empty or does
// not start with "/" is left as it is and gives the empty text.
std::string PopPathSegment(std::string& document);

// The resource name of what is left of the document: cut at the first "?",
// then the text after the last "/" (the whole text when there is none).
std::string ResourceNameOfDocument(std::string_view document);

// The content type of a data answer in a format: "application/xml",
// "application/json" or "text/csv", each with "; charset=utf-8"; empty for
// atNone and atHTML.
std::string_view DataContentType(TAcceptType format);
