#pragma once
// TOracleSession: one database session (logon, transaction, disconnect), the
// facade the resources and the login use. Which backend it reaches follows
// from the logon database name (db/uDbEnvironment.h).
//
// Usage, as the resource base does it:
//   TOracleSession session(environment);     // the environment main built
//   session.SetLogonDatabase(service);
//   session.SetLogonUsername(user);
//   session.SetLogonPassword(password);
//   session.SetConnected(true);               // raises EDatabaseError when refused
//   session.SetTransaction(tmReadWrite);
//   ... TOracleQuery / TOracleDataSet on &session ...
//   session.Commit();                         // or Rollback()
//   session.SetConnected(false);              // uncommitted work is rolled back
//
// Threads: one session belongs to one thread at a time. Each session has its
// own connection and transaction while connected.

#include <memory>
#include <string>

#include "db/uDbDriver.h"

class TDbEnvironment;

// Transaction modes (the names of the design's database library).
enum TOracleTransactionMode { tmReadWrite, tmReadOnly };

class TOracleSession {
 public:
  // A session in the given environment, which must outlive it.
  explicit TOracleSession(TDbEnvironment& environment);
  // Disconnects (rolling back uncommitted work); never raises.
  ~TOracleSession();
  TOracleSession(const TOracleSession&) = delete;
  TOracleSession& operator=(const TOracleSession&) = delete;

  void SetLogonDatabase(std::string service) { FLogonDatabase = std::move(service); }
  void SetLogonUsername(std::string username) { FLogonUsername = std::move(username); }
  // The password is kept until the session is destroyed and wiped then.
  void SetLogonPassword(std::string password);
  const std::string& LogonDatabase() const noexcept { return FLogonDatabase; }
  const std::string& LogonUsername() const noexcept { return FLogonUsername; }

  // true: logs on with the three values above (raises EDatabaseError, e.g.
  // ORA-01017 for a wrong user name or password, and stays disconnected).
  // false: rolls back uncommitted work and ends the connection; never raises.
  void SetConnected(bool connected);
  bool Connected() const noexcept { return FConnection != nullptr; }
  // Whether the session is connected and the database still answers.
  bool CheckConnection() noexcept;

  // tmReadOnly refuses writes (ORA-16000) until tmReadWrite is set again.
  // Raises ORA-03114 when not connected.
  void SetTransaction(TOracleTransactionMode mode);
  // Commit / roll back the session's transaction. Raise ORA-03114 when not
  // connected; a failed commit leaves the work rolled back.
  void Commit();
  void Rollback();

  // What the connection tells of its client and server (TDbServerFacts).
  // Raises ORA-03114 when not connected.
  TDbServerFacts ServerFacts() { return Connection().ServerFacts(); }

  // The connection for the statement facades. Raises ORA-03114 when not
  // connected. Owned by the session.
  TDbConnection& Connection();

 private:
  TDbEnvironment& FEnvironment;
  std::string FLogonDatabase;
  std::string FLogonUsername;
  std::string FLogonPassword;
  std::unique_ptr<TDbConnection> FConnection;
};
