#pragma once
// Internals of TDemoGenerator, shared by its source files
// (uDemoGenerator.cpp: lookups, employees, customers;
// uDemoGenerator_Inventory.cpp: the item catalogue; uDemoGenerator_Invoices.cpp:
// receipts and tenders). Not for other units.

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "tools/demo/uDemoGenerator.h"
#include "tools/demo/uDemoValues.h"

// A prepared INSERT whose parameters are bound in order: each binder takes
// the next parameter, Run() executes and starts the next row. Texts are
// copied into a buffer per parameter that keeps its capacity from row to
// row, so temporaries may be bound and a row costs no allocation.
class TDemoStatement {
 public:
  // Raises EKwException with SQLite's message when the SQL is refused.
  TDemoStatement(sqlite3* db, std::string_view sql);
  ~TDemoStatement();
  TDemoStatement(const TDemoStatement&) = delete;
  TDemoStatement& operator=(const TDemoStatement&) = delete;

  TDemoStatement& Int(int64_t value);
  TDemoStatement& Real(double value);
  TDemoStatement& Text(std::string_view value);
  TDemoStatement& Null();
  // Text, or NULL when the text is empty.
  TDemoStatement& TextOrNull(std::string_view value);

  // Executes, resets and clears the bindings. Raises EKwException.
  void Run();
  int64_t Rows() const { return FRows; }

 private:
  void Check(int rc);

  sqlite3* FDb;
  sqlite3_stmt* FStmt = nullptr;    // owned
  std::vector<std::string> FTexts;  // index = parameter number - 1
  int FNext = 1;
  int64_t FRows = 0;
};

// One generation run: the random source, the plan and what earlier steps
// produced that later steps refer to.
class TDemoFill {
 public:
  TDemoFill(sqlite3* db, const TDemoOptions& options, const TDemoPlan& plan);

  void Lookups();
  void Employees();
  void Customers();
  void Inventory();
  void Invoices();

  // Rows written per table, in generation order.
  std::vector<TDemoTableCount> Counts;

 private:
  struct TStoreRef {
    int StoreNo;
    int SbsNo;
    std::string Code;
  };
  struct TCustomerRef {
    int SbsNo;
    int StoreNo;
    std::string FirstName;
    std::string LastName;
    int64_t CustId;
  };

  void Add(std::string_view table, int64_t rows);
  void Exec(std::string_view sql);
  int StoreOfSubsidiary(int sbsNo);
  int64_t EmployeeOfStore(int storeNo);
  // A moment between the first and the last demo day, at shop hours.
  int64_t RandomMoment();
  // A moment minDays to maxDays whole days after from, at its time of day,
  // never after the last demo day (the range shrinks as that day nears).
  int64_t DaysLater(int64_t from, int64_t minDays, int64_t maxDays);
  // Whole days between the first and the last demo day.
  int64_t DemoDays() const { return (FLastDay - FFirstDay) / 86400; }

  // Inventory steps (uDemoGenerator_Inventory.cpp)
  void Items();

  sqlite3* FDb;
  const TDemoOptions& FOptions;
  const TDemoPlan& FPlan;
  TDemoRandom FRandom;
  // Epoch seconds of the first and the last demo day (00:00); the last is
  // the day before the generation day.
  int64_t FFirstDay;
  int64_t FLastDay;

  std::vector<TStoreRef> FStores;           // index = store_no - 1
  std::vector<TCustomerRef> FCustomers;     // index = cust_sid - kDemoCustSidBase
  std::vector<std::string> FEmployeeNames;  // index = empl_id - 1
  std::vector<double> FRetailPrices;        // index = item index (first subsidiary)
};

// Price levels, seasons and customer fields the generator writes.
inline constexpr int kDemoPriceLevels = 3;   // 1 Retail, 2 Sale, 3 Employee
inline constexpr int kDemoCustomerUdfs = 3;  // customer fields per subsidiary
inline constexpr double kDemoTaxRate = 0.0825;
