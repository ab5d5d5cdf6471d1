#pragma once
// Rows as the tests compare them: a direct query on an SQLite file, and the
// rows of a CSV answer, both as lines with "|" between the columns.

#include <string>

// Every row of a read-only query on the SQLite file at path, "|" between
// columns, "\n" after each row, NULL as ""; text bound as ?1 when the
// statement has a parameter. A file that cannot be opened or a statement
// that cannot be prepared fails the test and gives what was read.
std::string DumpRows(const std::string& path, const std::string& sql, const std::string& text = {});

// The first column of the first row of a dump.
std::string FirstField(const std::string& rows);

// The rows of a CSV answer as "a|b" lines, the header line dropped.
std::string CsvRows(const std::string& body);

// The lines sorted.
std::string SortedLines(const std::string& rows);
