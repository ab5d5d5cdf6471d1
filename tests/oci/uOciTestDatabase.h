#pragma once
// The OCI-level tests' database: an embedded database file in a scratch
// directory with one account, mapped in the OCI double under a connect
// identifier of its own, and the raw OCI calls of the double for the tests
// that speak to it without the backend.

#include <filesystem>
#include <memory>
#include <string>

#include "db/oci/uOciApi.h"
#include "support/uOciDouble.h"

inline constexpr const char* kOciTestUser = "tester";
inline constexpr const char* kOciTestPassword = "s3cret-Pass";

// A file with the account kOciTestUser, mapped as Service() in the double
// (the mapping is removed with the object).
class TOciTestDatabase {
 public:
  explicit TOciTestDatabase(const TOciDouble& ocidouble);
  ~TOciTestDatabase();
  TOciTestDatabase(const TOciTestDatabase&) = delete;
  TOciTestDatabase& operator=(const TOciTestDatabase&) = delete;

  const std::string& Service() const { return FService; }
  const std::string& Path() const { return FPath; }
  // Runs SQL on the file directly (not through the double).
  void Exec(const std::string& sql) const;
  // The single value of a query run on the file directly ("" for NULL).
  std::string Scalar(const std::string& sql) const;

 private:
  const TOciDouble& FDouble;
  std::filesystem::path FDir;
  std::string FPath;
  std::string FService;
};

// Every OCI call of the double, resolved by name.
struct TRawOci {
  explicit TRawOci(const TOciDouble& ocidouble);
#define VORAND_RAW_MEMBER(name) oci::T##name* name = nullptr;
  VORAND_OCI_CALLS(VORAND_RAW_MEMBER)
#undef VORAND_RAW_MEMBER
};

// An environment and an error handle of the double, freed with the object,
// and small helpers over the raw calls.
class TRawSession {
 public:
  TRawSession(const TOciDouble& ocidouble);
  ~TRawSession();
  TRawSession(const TRawSession&) = delete;
  TRawSession& operator=(const TRawSession&) = delete;

  const TRawOci& Oci() const { return FOci; }
  oci::OCIEnv* Env() const { return FEnv; }
  oci::OCIError* Err() const { return FErr; }
  // The ORA number of the last error in the error handle (0: none).
  int LastError() const;

  // A standalone logon; returns the ORA number (0: logged on, into Svc()).
  int LogOn(const std::string& service, const std::string& user, const std::string& password);
  void Release(oci::ub4 mode = oci::OCI_DEFAULT);
  oci::OCISvcCtx* Svc() const { return FSvc; }

  // Prepares and executes sql (iters 0 for queries, 1 otherwise); returns
  // the ORA number (0: success). The statement stays in Stmt().
  int Run(const std::string& sql);
  oci::OCIStmt* Stmt() const { return FStmt; }
  void ReleaseStmt();

 private:
  TRawOci FOci;
  oci::OCIEnv* FEnv = nullptr;
  oci::OCIError* FErr = nullptr;
  oci::OCISvcCtx* FSvc = nullptr;
  oci::OCIStmt* FStmt = nullptr;
};
