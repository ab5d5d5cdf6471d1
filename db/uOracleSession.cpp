#include "db/uOracleSession.h"

#include <openssl/crypto.h>

#include "db/uDbEnvironment.h"
#include "db/uDbError.h"

TOracleSession::TOracleSession(TDbEnvironment& environment) : FEnvironment(environment) {}

TOracleSession::~TOracleSession() {
  SetConnected(false);
  if (!FLogonPassword.empty()) OPENSSL_cleanse(FLogonPassword.data(), FLogonPassword.size());
}

void TOracleSession::SetLogonPassword(std::string password) {
  if (!FLogonPassword.empty()) OPENSSL_cleanse(FLogonPassword.data(), FLogonPassword.size());
  FLogonPassword = std::move(password);
}

void TOracleSession::SetConnected(bool connected) {
  if (connected) {
    if (FConnection) return;
    FConnection = FEnvironment.Connect(FLogonDatabase, FLogonUsername, FLogonPassword);
    return;
  }
  // Destroying the connection rolls back whatever was not committed.
  FConnection.reset();
}

bool TOracleSession::CheckConnection() noexcept { return FConnection && FConnection->Ping(); }

void TOracleSession::SetTransaction(TOracleTransactionMode mode) {
  Connection().SetReadOnly(mode == tmReadOnly);
}

void TOracleSession::Commit() { Connection().Commit(); }

void TOracleSession::Rollback() { Connection().Rollback(); }

TDbConnection& TOracleSession::Connection() {
  if (!FConnection) {
    throw EDatabaseError(DbErrorCode::kNotConnected, "not connected to the database");
  }
  return *FConnection;
}
