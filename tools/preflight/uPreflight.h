#pragma once
// The preflight of a database before the server goes live on it: with the
// server's own configuration it logs on with the configured accounts and
// checks, for each database resource, that the select of every readable
// attribute runs (one row, through the paging wrapper as a request reads),
// that the login check and the employee lookup run, and that each of the
// customer's write statements (with the two its create runs for the
// subsidiary's customer fields) parses (the parse-only execution Oracle's
// drivers use for statements that are not queries: nothing is written, and
// the session's transaction is rolled back at the end).
//
// RunPreflight gathers the report; PrintPreflightReport writes it for the
// administrator. Both run on the embedded backend, the Oracle client and
// its double alike (whatever the service name selects). One thread.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "db/uDbDriver.h"
#include "server/resources/uResourceEnvironment.h"

// One check that failed: what was checked, with the database's error.
struct TPreflightFailure {
  std::string What;     // an attribute's name, or a statement's
  std::string Column;   // the attribute's read item ("cust.email_addr"); empty for a statement
  int OraCode = 0;      // the ORA number (0: an error without one)
  std::string Message;  // the error's text
};

struct TPreflightResource {
  std::string Name;                  // as in URLs: "customer"
  std::vector<std::string> Working;  // attributes whose select ran
  std::vector<TPreflightFailure> Failed;
};

struct TPreflightReport {
  std::string Service;
  std::string Backend;  // "embedded" or "Oracle"
  TDbServerFacts Facts;
  // The logons, the login check, the employee lookup and the write
  // statements, in the order run: the name of each check that passed.
  std::vector<std::string> Passed;
  std::vector<TPreflightFailure> Failed;
  std::vector<TPreflightResource> Resources;
  // Whether nothing failed.
  bool Ok() const;
};

// Runs every check with environment.Settings.Database over
// environment.Database. Never raises for a database error (each is part of
// the report).
TPreflightReport RunPreflight(const TResourceEnvironment& environment);

// The report as a few lines per resource; failures name the attribute, its
// column and the ORA code.
void PrintPreflightReport(const TPreflightReport& report, std::ostream& out);

// "vorand-config preflight": the server's configuration, secrets and
// environment (VORAND_OCI_LIBRARY, TNS_ADMIN, VORAND_OCI_*); prints the
// report to out. Exit status 0 when every check passed, 1 otherwise.
int PreflightCommand(std::ostream& out);
