#pragma once
// Helpers of the demo tests: a temporary directory, a generated database kept
// for the whole test program, and single-value queries.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/uTestFiles.h"
#include "tools/demo/uDemoGenerator.h"

// A fresh directory under the system's temporary folder, removed with the
// object.
class TTempDir : public TTestFolder {
 public:
  TTempDir() : TTestFolder("vorand-demo-") {}
};

// An open connection, closed with the object.
class TTestDb {
 public:
  explicit TTestDb(const std::string& path);  // creates the file when missing
  ~TTestDb();
  TTestDb(const TTestDb&) = delete;
  TTestDb& operator=(const TTestDb&) = delete;
  sqlite3* Handle() const { return FDb; }

  // The first column of the first row as text ("" for NULL or no row).
  // Fails the test (ADD_FAILURE) when SQLite refuses the statement.
  std::string Text(const std::string& sql) const;
  int64_t Int(const std::string& sql) const;
  // Every row, columns separated by "|", rows by "\n".
  std::string Dump(const std::string& sql) const;

 private:
  sqlite3* FDb = nullptr;
};

// A database generated once per test program (small size, seed 7) and the
// report of its generation.
struct TSharedDemo {
  std::string Path;
  TDemoReport Report;
  TDemoOptions Options;
};
const TSharedDemo& SharedDemo();

// Generates a database of the given options into path (a new file).
TDemoReport GenerateInto(const std::string& path, const TDemoOptions& options);

// The dates of every table's columns (texts of the form yyyy-mm-ddThh:nn:ss)
// that lie outside [from, before), as "table.column=value" lines; the
// columns in except ("table.column") are left out.
std::vector<std::string> DatesOutside(const TTestDb& db, const std::string& from,
                                      const std::string& before,
                                      const std::vector<std::string>& except = {});
// How many dates every table's columns hold, and the latest of them.
struct TDateSummary {
  int64_t Count = 0;
  std::string Latest;
};
TDateSummary DemoDates(const TTestDb& db);
