#include "uCatalogueTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "db/sqlite/uSqliteAccounts.h"
#include "server/catalogue/uVorandCatalogue.h"
#include "server/config/uVorandConfig.h"
#include "server/resources/uBOFactory.h"
#include "support/uTestRows.h"
#include "tools/demo/uDemoGenerator.h"

namespace {

constexpr const char* kPassword = "catalogue-test-password";

const TBOFactory& Factory() {
  static const TBOFactory factory = [] {
    TBOFactory f(CatalogueResources().Env);
    RegisterCatalogue(f);
    return f;
  }();
  return factory;
}

}  // namespace

TTestResources& CatalogueResources() {
  static TTestResources resources;
  return resources;
}

TBuiltRead BuildRead(TOracleRESTBO& bo, const TReadRequest& request) {
  bo.SetFormat(atJSON);
  bo.SetFilterList(request.Filters);
  bo.SetSortList(request.Sorts);
  bo.SetAttributeList(request.Cols);
  TBuiltRead built;
  built.SQL = bo.ConstructReadSQL(built.Names);
  return built;
}

std::unique_ptr<TOracleRESTBO> NewCatalogueBO(std::int32_t boType) {
  std::unique_ptr<TAbstractRESTBO> bo = Factory().BOforType(boType);
  auto* oracle = dynamic_cast<TOracleRESTBO*>(bo.get());
  if (oracle == nullptr)
    throw std::runtime_error("not a database resource: " + std::to_string(boType));
  bo.release();
  return std::unique_ptr<TOracleRESTBO>(oracle);
}

void CheckReadSQL(std::int32_t boType, const std::vector<TReadSQLCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    auto bo = NewCatalogueBO(boType);
    const TBuiltRead built = BuildRead(*bo, c.Request);
    EXPECT_EQ(built.SQL, c.SQL);
    EXPECT_EQ(JoinNames(built.Names), c.Names);
  }
}

std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(VORAND_SOURCE_DIR) + "/tests/catalogue/data/" + name,
                   std::ios::binary);
  if (!in) throw std::runtime_error("missing data file " + name);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string all;
  for (const auto& n : names) {
    if (!all.empty()) all += '|';
    all += n;
  }
  return all;
}

// ---- Demo database ------------------------------------------------------------

TCatalogueDemo& TCatalogueDemo::Instance() {
  static TCatalogueDemo demo;
  return demo;
}

TCatalogueDemo::TCatalogueDemo() {
  FDir =
      (std::filesystem::temp_directory_path() / ("vl_catalogue_test_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(FDir);
  FTemplate = FDir + "/template.db";
  CreateSqliteDatabase(FTemplate);
  TDemoOptions options;
  options.Customers = 300;
  options.Seed = 11;
  TDemoGenerator(options).FillFile(FTemplate);
  TSqliteAccounts(FTemplate).CreateAccount("custom", kPassword, kMinimumPasswordIterations);
}

TCatalogueDemo::~TCatalogueDemo() {
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
}

std::string TCatalogueDemo::Reset() {
  FCurrent = FDir + "/copy" + std::to_string(++FCopies) + ".db";
  std::filesystem::copy_file(FTemplate, FCurrent,
                             std::filesystem::copy_options::overwrite_existing);
  TVorandSettings settings;
  settings.Database.Service = FCurrent;
  settings.Database.Username = "custom";
  settings.Database.Password = kPassword;
  CatalogueResources().Settings = settings;
  return FCurrent;
}

std::string TCatalogueDemo::Dump(const std::string& sql) const { return DumpRows(FCurrent, sql); }

std::string TCatalogueDemo::Text(const std::string& sql) const { return FirstField(Dump(sql)); }
