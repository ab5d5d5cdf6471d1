#pragma once

#include <QString>

namespace vorandtest {

// Lays an XML text out one element per line, each line indented by two blanks per level of
// nesting. Carriage returns and line feeds of the input are dropped first; text inside
// double quotes within a tag, comments ("<!--" to "-->") and processing instructions ("<?"
// to ">") are copied unchanged. An element holding only text stays on one line
// (<Name>Smith</Name>). Works on malformed input too (no check, no exception): an
// unterminated tag or comment runs to the end of the text. Pure; safe from any thread.
QString BeautifyXML(const QString& AText);

}  // namespace vorandtest
