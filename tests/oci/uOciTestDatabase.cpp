#include "uOciTestDatabase.h"

#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <random>

#include "common/uKwExcept.h"
#include "db/sqlite/uSqliteAccounts.h"
#include "db/sqlite/uSqliteFile.h"

TOciTestDatabase::TOciTestDatabase(const TOciDouble& ocidouble) : FDouble(ocidouble) {
  static std::atomic<int> counter{0};
  std::random_device random;
  const int n = ++counter;
  FDir =
      std::filesystem::temp_directory_path() / ("vl-oci-" + std::to_string(::getpid()) + "-" +
                                                std::to_string(n) + "-" + std::to_string(random()));
  std::filesystem::create_directories(FDir);
  FPath = (FDir / "oci.db").string();
  CreateSqliteDatabase(FPath);
  TSqliteAccounts accounts(FPath);
  accounts.CreateAccount(kOciTestUser, kOciTestPassword, kMinimumPasswordIterations);
  FService = "OCITEST" + std::to_string(n);
  FDouble.MapService(FService, FPath);
}

TOciTestDatabase::~TOciTestDatabase() {
  FDouble.MapService(FService, (FDir / "gone.db").string());
  std::error_code ignored;
  std::filesystem::remove_all(FDir, ignored);
}

void TOciTestDatabase::Exec(const std::string& sql) const {
  TSqliteHandle db = OpenSqliteFile(FPath, TSqliteOpenMode::Existing, 5000);
  ExecSqlite(db.get(), sql.c_str());
}

std::string TOciTestDatabase::Scalar(const std::string& sql) const {
  TSqliteHandle db = OpenSqliteFile(FPath, TSqliteOpenMode::Existing, 5000);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw EKwException(std::string("test query failed: ") + sqlite3_errmsg(db.get()));
  }
  std::string value;
  if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return value;
}

TRawOci::TRawOci(const TOciDouble& ocidouble) {
#define VORAND_RAW_RESOLVE(name) name = ocidouble.Symbol<oci::T##name>(#name);
  VORAND_OCI_CALLS(VORAND_RAW_RESOLVE)
#undef VORAND_RAW_RESOLVE
}

TRawSession::TRawSession(const TOciDouble& ocidouble) : FOci(ocidouble) {
  void* env = nullptr;
  if (FOci.OCIEnvNlsCreate(&env, oci::OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                           oci::OCI_CHARSET_AL32UTF8,
                           oci::OCI_CHARSET_AL32UTF8) != oci::OCI_SUCCESS) {
    throw EKwException("OCIEnvNlsCreate failed");
  }
  FEnv = static_cast<oci::OCIEnv*>(env);
  void* err = nullptr;
  FOci.OCIHandleAlloc(FEnv, &err, oci::OCI_HTYPE_ERROR, 0, nullptr);
  FErr = static_cast<oci::OCIError*>(err);
}

TRawSession::~TRawSession() {
  ReleaseStmt();
  if (FSvc != nullptr) Release();
  FOci.OCIHandleFree(FErr, oci::OCI_HTYPE_ERROR);
  FOci.OCIHandleFree(FEnv, oci::OCI_HTYPE_ENV);
}

int TRawSession::LastError() const {
  oci::sb4 code = 0;
  char text[512];
  if (FOci.OCIErrorGet(FErr, 1, nullptr, &code, reinterpret_cast<oci::OraText*>(text), sizeof text,
                       oci::OCI_HTYPE_ERROR) != oci::OCI_SUCCESS) {
    return 0;
  }
  return code;
}

int TRawSession::LogOn(const std::string& service, const std::string& user,
                       const std::string& password) {
  void* auth = nullptr;
  FOci.OCIHandleAlloc(FEnv, &auth, oci::OCI_HTYPE_AUTHINFO, 0, nullptr);
  FOci.OCIAttrSet(auth, oci::OCI_HTYPE_AUTHINFO, const_cast<char*>(user.data()),
                  static_cast<oci::ub4>(user.size()), oci::OCI_ATTR_USERNAME, FErr);
  FOci.OCIAttrSet(auth, oci::OCI_HTYPE_AUTHINFO, const_cast<char*>(password.data()),
                  static_cast<oci::ub4>(password.size()), oci::OCI_ATTR_PASSWORD, FErr);
  const oci::sword rc =
      FOci.OCISessionGet(FEnv, FErr, &FSvc, static_cast<oci::OCIAuthInfo*>(auth),
                         reinterpret_cast<oci::OraText*>(const_cast<char*>(service.data())),
                         static_cast<oci::ub4>(service.size()), nullptr, 0, nullptr, nullptr,
                         nullptr, oci::OCI_SESSGET_STMTCACHE);
  FOci.OCIHandleFree(auth, oci::OCI_HTYPE_AUTHINFO);
  if (rc != oci::OCI_SUCCESS) {
    FSvc = nullptr;
    return LastError();
  }
  return 0;
}

void TRawSession::Release(oci::ub4 mode) {
  FOci.OCISessionRelease(FSvc, FErr, nullptr, 0, mode);
  FSvc = nullptr;
}

int TRawSession::Run(const std::string& sql) {
  ReleaseStmt();
  if (FOci.OCIStmtPrepare2(FSvc, &FStmt, FErr, reinterpret_cast<const oci::OraText*>(sql.data()),
                           static_cast<oci::ub4>(sql.size()), nullptr, 0, oci::OCI_NTV_SYNTAX,
                           oci::OCI_DEFAULT) != oci::OCI_SUCCESS) {
    return LastError();
  }
  oci::ub2 type = 0;
  FOci.OCIAttrGet(FStmt, oci::OCI_HTYPE_STMT, &type, nullptr, oci::OCI_ATTR_STMT_TYPE, FErr);
  const oci::ub4 iters = type == oci::OCI_STMT_SELECT ? 0 : 1;
  const oci::sword rc =
      FOci.OCIStmtExecute(FSvc, FStmt, FErr, iters, 0, nullptr, nullptr, oci::OCI_DEFAULT);
  return rc == oci::OCI_SUCCESS ? 0 : LastError();
}

void TRawSession::ReleaseStmt() {
  if (FStmt == nullptr) return;
  FOci.OCIStmtRelease(FStmt, FErr, nullptr, 0, oci::OCI_DEFAULT);
  FStmt = nullptr;
}
