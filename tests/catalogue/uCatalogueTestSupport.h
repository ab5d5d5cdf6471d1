#pragma once
// Helpers of the catalogue tests: running a resource's read builder the way
// the pipeline sets a request up, reading expected SQL from the data folder,
// and a generated demo database that the resources log on to.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/resources/uVorandOracleBO.h"
#include "support/uTestResources.h"

// One read request's parameters.
struct TReadRequest {
  std::string Cols;
  std::string Filters;
  std::string Sorts;
};

// The statement and output names a resource builds for the request.
struct TBuiltRead {
  std::string SQL;
  std::vector<std::string> Names;
};
TBuiltRead BuildRead(TOracleRESTBO& bo, const TReadRequest& request);

// A read request and the statement and names the resource builds for it.
struct TReadSQLCase {
  const char* Title;
  TReadRequest Request;
  std::string SQL;
  std::string Names;
};
// Builds each case on a fresh object of the resource registered for boType
// (NewCatalogueBO) and compares the statement and the names.
void CheckReadSQL(std::int32_t boType, const std::vector<TReadSQLCase>& cases);

// The environment the catalogue tests' resources work in: its settings point
// at the current demo copy (see TCatalogueDemo::Reset).
TTestResources& CatalogueResources();

// A fresh object of the resource class registered for boType (through the
// catalogue's registration list), as the pipeline obtains it.
std::unique_ptr<TOracleRESTBO> NewCatalogueBO(std::int32_t boType);

// The text of tests/catalogue/data/<name>, without a final line break.
std::string DataFile(const std::string& name);

// The names joined with "|".
std::string JoinNames(const std::vector<std::string>& names);

// A demo database generated once per test program into a temporary folder,
// with the account "custom" that the resources log on with; the server
// settings point at it. Each Reset() gives a fresh copy, so that writing
// tests do not see each other's rows.
class TCatalogueDemo {
 public:
  static TCatalogueDemo& Instance();
  ~TCatalogueDemo();  // removes the folder with every copy
  // Copies the generated file to a new path and points the settings at it.
  std::string Reset();
  const std::string& Path() const { return FCurrent; }
  // Every row of a direct query, columns separated by "|", rows by "\n";
  // NULL as "".
  std::string Dump(const std::string& sql) const;
  std::string Text(const std::string& sql) const;

 private:
  TCatalogueDemo();
  std::string FDir;
  std::string FTemplate;
  std::string FCurrent;
  int FCopies = 0;
};
