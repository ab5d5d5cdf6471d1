#pragma once
// The demo data generator: fills an embedded database with a complete,
// consistent point-of-sale data set (subsidiaries, stores, employees and their
// database users, customers with addresses and user-defined fields, the item
// catalogue with per-subsidiary records, quantities per store and prices per
// price level and season, invoices with their tenders).
//
// Deterministic: the same options give the same rows, on every platform.
// Scalable by one number, the customer count; the other tables follow from it
// (items a quarter of it, two invoices per customer, ...). Dates lie between
// 2012-01-01 and the day before the generation day of the options, so that no
// row is dated after the data was made; they depend on that day, never on the
// clock (the customers' birthdays in "UDF1 Date" lie between 1950 and 2005).
//
// Fast: one transaction, prepared statements, no rollback journal while
// filling; the secondary indexes are created after the rows are in.
//
// Threads: a generator object belongs to one thread; it uses the connection
// it is given alone while it runs.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

inline constexpr int64_t kDemoDefaultCustomers = 2000;
inline constexpr int64_t kDemoMaxCustomers = 50'000'000;

// A calendar day.
struct TDemoDay {
  int Year = 0, Month = 0, Day = 0;
};

// The first day a generated row is dated.
inline constexpr TDemoDay kDemoFirstDay{2012, 1, 1};

struct TDemoOptions {
  int64_t Customers = kDemoDefaultCustomers;  // the size parameter, 1..kDemoMaxCustomers
  uint64_t Seed = 1;
  // Database user linked through cms_user to the first employee (active).
  std::string DemoUser = "demo";
  // Database user linked to the one inactive employee.
  std::string InactiveUser = "inactive";
  // The day the demo is generated: every date lies before it. vorand-demo
  // passes the local today; the fixed default keeps tests and benches
  // repeatable. Must be a real day after kDemoFirstDay, before year 10000.
  TDemoDay GeneratedOn{2026, 1, 1};
};

struct TDemoTableCount {
  std::string Table;
  int64_t Rows = 0;
};

struct TDemoReport {
  std::vector<TDemoTableCount> Counts;  // in generation order
  int64_t TotalRows = 0;
  double Seconds = 0;  // wall time of Fill, indexes included
  // Wall time of each step ("customers", "indexes", ...), for the benchmark.
  std::vector<std::pair<std::string, double>> Phases;
  int64_t RowsOf(const std::string& table) const;
};

// The sizes that follow from a customer count.
struct TDemoPlan {
  int64_t Customers = 0;
  int64_t Items = 0;
  int64_t Invoices = 0;
  int Subsidiaries = 2;
  int StoresPerSubsidiary = 4;
  int EmployeesPerStore = 3;
  int Stores() const { return Subsidiaries * StoresPerSubsidiary; }
  int Employees() const { return Stores() * EmployeesPerStore + 1; }  // + the inactive one
  static TDemoPlan For(int64_t customers);
};

// First keys of the generated rows (customer, item, invoice SIDs). Keys the
// server creates later (cms_common.GetSid) lie far above them.
inline constexpr int64_t kDemoCustSidBase = 100'000'000;
inline constexpr int64_t kDemoItemSidBase = 200'000'000;
inline constexpr int64_t kDemoInvcSidBase = 300'000'000;
inline constexpr int64_t kDemoStyleSidBase = 400'000'000;

class TDemoGenerator {
 public:
  // Raises EInvalidValue for a customer count outside 1..kDemoMaxCustomers,
  // an empty user name or a generation day that is not a day after
  // kDemoFirstDay.
  explicit TDemoGenerator(TDemoOptions options);

  // Creates the schema on a connection to a database that holds none of its
  // tables yet (other tables, such as the account table, may exist), fills
  // it in one transaction and creates the indexes. On any error the
  // transaction is rolled back and EKwException is raised with SQLite's
  // message. Leaves the connection in WAL journal mode.
  TDemoReport Fill(sqlite3* db);

  // Opens an existing database file, Fill()s it and closes it.
  TDemoReport FillFile(const std::string& path);

  const TDemoOptions& Options() const { return FOptions; }
  const TDemoPlan& Plan() const { return FPlan; }

 private:
  TDemoOptions FOptions;
  TDemoPlan FPlan;
};
