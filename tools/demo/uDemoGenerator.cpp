#include "tools/demo/uDemoGenerator.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "common/uKwDateTime.h"
#include "common/uKwExcept.h"
#include "common/uVorandExceptions.h"
#include "tools/demo/uDemoGeneratorImpl.h"
#include "tools/demo/uDemoSchema.h"

// ---- TDemoStatement --------------------------------------------------------

TDemoStatement::TDemoStatement(sqlite3* db, std::string_view sql) : FDb(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &FStmt, nullptr) !=
      SQLITE_OK) {
    throw EKwException(std::string("Demo generator: cannot prepare a statement: ") +
                       sqlite3_errmsg(db));
  }
  FTexts.resize(static_cast<size_t>(sqlite3_bind_parameter_count(FStmt)));
}

TDemoStatement::~TDemoStatement() { sqlite3_finalize(FStmt); }

void TDemoStatement::Check(int rc) {
  if (rc != SQLITE_OK) {
    throw EKwException(std::string("Demo generator: cannot bind a value: ") + sqlite3_errmsg(FDb));
  }
}

TDemoStatement& TDemoStatement::Int(int64_t value) {
  Check(sqlite3_bind_int64(FStmt, FNext++, value));
  return *this;
}

TDemoStatement& TDemoStatement::Real(double value) {
  Check(sqlite3_bind_double(FStmt, FNext++, value));
  return *this;
}

TDemoStatement& TDemoStatement::Text(std::string_view value) {
  if (FNext > static_cast<int>(FTexts.size())) {
    throw EKwException(std::string("Demo generator: too many values for: ") + sqlite3_sql(FStmt));
  }
  std::string& buffer = FTexts[static_cast<size_t>(FNext - 1)];
  buffer.assign(value);
  // The buffer stays untouched until Run() has stepped the statement.
  Check(sqlite3_bind_text(FStmt, FNext++, buffer.data(), static_cast<int>(buffer.size()),
                          SQLITE_STATIC));
  return *this;
}

TDemoStatement& TDemoStatement::Null() {
  Check(sqlite3_bind_null(FStmt, FNext++));
  return *this;
}

TDemoStatement& TDemoStatement::TextOrNull(std::string_view value) {
  return value.empty() ? Null() : Text(value);
}

void TDemoStatement::Run() {
  // Every parameter must have been bound: an unbound one would insert NULL
  // silently and shift nothing, which hides a mistake in the column lists.
  if (FNext - 1 != sqlite3_bind_parameter_count(FStmt)) {
    throw EKwException("Demo generator: " + std::to_string(FNext - 1) + " values bound for " +
                       std::to_string(sqlite3_bind_parameter_count(FStmt)) +
                       " columns in: " + sqlite3_sql(FStmt));
  }
  const int rc = sqlite3_step(FStmt);
  sqlite3_reset(FStmt);
  // No clear_bindings: every parameter is bound again for the next row.
  FNext = 1;
  if (rc != SQLITE_DONE) {
    throw EKwException(std::string("Demo generator: cannot insert a row: ") + sqlite3_errmsg(FDb));
  }
  ++FRows;
}

// ---- TDemoPlan, TDemoReport ---------------------------------------------------

TDemoPlan TDemoPlan::For(int64_t customers) {
  TDemoPlan plan;
  plan.Customers = customers;
  // Enough items for every department and scale even in a tiny database.
  plan.Items = std::max<int64_t>(60, customers / 4);
  plan.Invoices = customers * 2;
  return plan;
}

int64_t TDemoReport::RowsOf(const std::string& table) const {
  for (const auto& c : Counts) {
    if (c.Table == table) return c.Rows;
  }
  return 0;
}

// ---- TDemoFill: shared helpers ---------------------------------------------------

TDemoFill::TDemoFill(sqlite3* db, const TDemoOptions& options, const TDemoPlan& plan)
    : FDb(db),
      FOptions(options),
      FPlan(plan),
      FRandom(options.Seed),
      FFirstDay(DemoEpochSeconds(kDemoFirstDay.Year, kDemoFirstDay.Month, kDemoFirstDay.Day)),
      FLastDay(DemoEpochSeconds(options.GeneratedOn.Year, options.GeneratedOn.Month,
                                options.GeneratedOn.Day) -
               86400) {}

void TDemoFill::Add(std::string_view table, int64_t rows) {
  Counts.push_back({std::string(table), rows});
}

void TDemoFill::Exec(std::string_view sql) {
  char* err = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(FDb, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string message = std::string("Demo generator: ") + (err ? err : sqlite3_errmsg(FDb));
    sqlite3_free(err);
    throw EKwException(message);
  }
}

int TDemoFill::StoreOfSubsidiary(int sbsNo) {
  const int first = (sbsNo - 1) * FPlan.StoresPerSubsidiary + 1;
  return first + static_cast<int>(FRandom.Range(0, FPlan.StoresPerSubsidiary - 1));
}

int64_t TDemoFill::EmployeeOfStore(int storeNo) {
  // Employees 1..3 work in store 1, 4..6 in store 2, and so on.
  return (storeNo - 1) * FPlan.EmployeesPerStore + FRandom.Range(1, FPlan.EmployeesPerStore);
}

int64_t TDemoFill::RandomMoment() {
  const int64_t day = FRandom.Range(0, DemoDays());
  return FFirstDay + day * 86400 + FRandom.Range(9 * 3600, 21 * 3600 - 1);
}

int64_t TDemoFill::DaysLater(int64_t from, int64_t minDays, int64_t maxDays) {
  const int64_t fromDay = from - (from % 86400 + 86400) % 86400;
  const int64_t room = std::max<int64_t>(0, (FLastDay - fromDay) / 86400);
  const int64_t most = std::min(maxDays, room);
  return from + FRandom.Range(std::min(minDays, most), most) * 86400;
}

// ---- TDemoFill: lookups --------------------------------------------------------

void TDemoFill::Lookups() {
  TDemoStatement sbs(FDb, "insert into subsidiary values (?,?,?,?,?)");
  sbs.Int(1).Text("Headquarters").Int(1).Int(1).Int(1).Run();
  sbs.Int(2).Text("Outlet Division").Int(1).Int(1).Int(0).Run();
  Add("subsidiary", sbs.Rows());

  TDemoStatement country(FDb, "insert into country values (?,?,?)");
  country.Int(1).Text("US").Text("United States").Run();
  country.Int(2).Text("CA").Text("Canada").Run();
  country.Int(3).Text("MX").Text("Mexico").Run();
  Add("country", country.Rows());

  TDemoStatement store(FDb, "insert into store values (?,?,?,?)");
  const auto cities = DemoCities();
  for (int s = 1; s <= FPlan.Stores(); ++s) {
    const int sbsNo = (s - 1) / FPlan.StoresPerSubsidiary + 1;
    char code[16];
    std::snprintf(code, sizeof code, "S%02d", s);
    const std::string name = std::string(cities[static_cast<size_t>(s - 1) % cities.size()].Name) +
                             (sbsNo == 1 ? " Main Street" : " Outlet");
    store.Int(s).Int(sbsNo).Text(code).Text(name).Run();
    FStores.push_back({s, sbsNo, code});
  }
  Add("store", store.Rows());

  TDemoStatement company(FDb, "insert into cust_company values (?,?)");
  constexpr std::string_view kCompanies[] = {"Acme Outfitters",     "Blue Harbor Hotels",
                                             "Cedar Ridge Schools", "Delta Events",
                                             "Evergreen Health",    "Franklin Theatre Company"};
  for (size_t i = 0; i < std::size(kCompanies); ++i) company.Int(i + 1).Text(kCompanies[i]).Run();
  Add("cust_company", company.Rows());

  TDemoStatement tax(FDb, "insert into tax_area values (?,?)");
  tax.Int(1).Text("State Sales Tax").Run();
  tax.Int(2).Text("City Sales Tax").Run();
  tax.Int(3).Text("Tax Exempt").Run();
  Add("tax_area", tax.Rows());

  TDemoStatement region(FDb, "insert into region values (?,?)");
  constexpr std::string_view kRegions[] = {"North", "South", "East", "West"};
  for (size_t i = 0; i < std::size(kRegions); ++i) region.Int(i + 1).Text(kRegions[i]).Run();
  Add("region", region.Rows());

  TDemoStatement sector(FDb, "insert into rgn_sector values (?,?,?)");
  for (int r = 1; r <= 4; ++r) {
    sector.Int(r * 10 + 1).Int(r).Text(std::string(kRegions[r - 1]) + " Urban").Run();
    sector.Int(r * 10 + 2).Int(r).Text(std::string(kRegions[r - 1]) + " Rural").Run();
  }
  Add("rgn_sector", sector.Rows());

  TDemoStatement cls(FDb, "insert into cust_class values (?,?)");
  cls.Text("RETAIL").Text("Walk-in retail customer").Run();
  cls.Text("VIP").Text("Loyalty programme member").Run();
  cls.Text("WHOLESALE").Text("Trade account").Run();
  cls.Text("STAFF").Text("Employee purchase").Run();
  Add("cust_class", cls.Rows());

  TDemoStatement level(FDb, "insert into price_level values (?,?)");
  level.Int(1).Text("Retail").Run();
  level.Int(2).Text("Sale").Run();
  level.Int(3).Text("Employee").Run();
  Add("price_level", level.Rows());

  TDemoStatement udf(FDb, "insert into udf values (?,?,?,?,?)");
  constexpr std::string_view kUdfNames[kDemoCustomerUdfs] = {"Preferred Contact", "Shoe Size",
                                                             "Referred By"};
  for (int sbsNo = 1; sbsNo <= FPlan.Subsidiaries; ++sbsNo) {
    for (int u = 0; u < kDemoCustomerUdfs; ++u) {
      udf.Int((sbsNo - 1) * 10 + u + 1).Int(sbsNo).Int(1).Int(u + 1).Text(kUdfNames[u]).Run();
    }
    // An item field of the same subsidiary: not a customer field.
    udf.Int((sbsNo - 1) * 10 + 9).Int(sbsNo).Int(2).Int(3).Text("Material").Run();
  }
  Add("udf", udf.Rows());

  TDemoStatement currency(FDb, "insert into currency values (?,?,?)");
  currency.Int(1).Text("US Dollar").Text("USD").Run();
  currency.Int(2).Text("Canadian Dollar").Text("CAD").Run();
  Add("currency", currency.Rows());

  TDemoStatement season(FDb, "insert into season values (?,?)");
  season.Int(1).Text("All Year").Run();
  season.Int(2).Text("Summer").Run();
  season.Int(3).Text("Holiday").Run();
  Add("season", season.Rows());
}

// ---- TDemoFill: employees ---------------------------------------------------------

void TDemoFill::Employees() {
  TDemoStatement empl(FDb, "insert into employee values (?,?,?,?,?,?,?,?)");
  TDemoStatement user(FDb, "insert into cms_user values (?,?,?)");
  auto upper = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string demoUpper = upper(FOptions.DemoUser);
  const std::string inactiveUpper = upper(FOptions.InactiveUser);
  const int count = FPlan.Employees();
  for (int e = 1; e <= count; ++e) {
    const bool inactive = e == count;
    const int storeNo = inactive ? 1 : (e - 1) / FPlan.EmployeesPerStore + 1;
    const auto first = FRandom.Pick(DemoFirstNames());
    const auto last = FRandom.Pick(DemoLastNames());
    std::string login;
    login += static_cast<char>(std::tolower(static_cast<unsigned char>(first[0])));
    for (char c : last) {
      if (std::isalpha(static_cast<unsigned char>(c)))
        login += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    login += std::to_string(e);
    const auto hired = DemoDateText(RandomMoment());
    empl.Int(e)
        .Text(login)
        .Text(first)
        .Text(last)
        .Int(FStores[storeNo - 1].SbsNo)
        .Int(storeNo)
        .Int(inactive ? 0 : 1)
        .Text(hired.View())
        .Run();
    FEmployeeNames.push_back(login);

    // The demo caller is employee 1; the inactive user the last one. Every
    // other employee logs in under the generated name, made different when
    // one of the two has taken it (user names are unique without regard to
    // letter case).
    std::string userName = login;
    if (e == 1) userName = FOptions.DemoUser;
    if (inactive) userName = FOptions.InactiveUser;
    while (e != 1 && !inactive &&
           (upper(userName) == demoUpper || upper(userName) == inactiveUpper)) {
      userName += "x";
    }
    user.Int(user.Rows() + 1).Text(userName).Int(e).Run();
  }
  Add("employee", empl.Rows());
  Add("cms_user", user.Rows());
}

// ---- TDemoFill: customers ------------------------------------------------------------

void TDemoFill::Customers() {
  TDemoStatement cust(
      FDb,
      "insert into customer (cust_sid, sbs_no, cust_id, cust_class, store_no, station, active, "
      "first_name, last_name, email_addr, accept_checks, credit_used, credit_limit, company_id, "
      "max_disc_perc, created_date, createdby_id, modifiedby_id, modified_date, notes, "
      "tax_area_id, region_id, sector_id, info1, full_name_search, ar_flag, udf1_date, "
      "allow_email, allow_post, allow_phone, cust_type, controller, orig_controller, "
      "shipping_priority, status, archived, price_lvl) values "
      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  TDemoStatement addr(
      FDb,
      "insert into cust_address (cust_sid, addr_no, addr_type_id, address1, address2, address3, "
      "address4, zip, phone1, phone2, country_id) values (?,?,?,?,?,?,?,?,?,?,?)");
  TDemoStatement suppl(
      FDb, "insert into cust_suppl (cust_sid, udf_id, udf_val_id, udf_value) values (?,?,?,?)");
  constexpr std::string_view kClasses[] = {"RETAIL", "RETAIL",    "RETAIL",
                                           "VIP",    "WHOLESALE", "STAFF"};
  constexpr std::string_view kContact[] = {"E-mail", "Phone", "Post"};
  constexpr std::string_view kReferral[] = {"Friend", "Web search", "Newspaper", "Walk-in"};
  const auto cities = DemoCities();

  FCustomers.reserve(static_cast<size_t>(FPlan.Customers));
  std::string email, fullName, street, unit, cityLine, zip, phone1, phone2, notes;
  for (int64_t i = 0; i < FPlan.Customers; ++i) {
    const int64_t sid = kDemoCustSidBase + i;
    const int sbsNo = FRandom.Percent(70) ? 1 : 2;
    const int storeNo = StoreOfSubsidiary(sbsNo);
    const auto first = FRandom.Pick(DemoFirstNames());
    const auto last = FRandom.Pick(DemoLastNames());
    const std::string_view cls = kClasses[FRandom.Range(0, std::size(kClasses) - 1)];
    const int64_t created = RandomMoment();
    const int64_t modified = DaysLater(created, 0, 400);
    const auto createdText = DemoDateText(created);
    const auto modifiedText = DemoDateText(modified);

    email.clear();
    if (FRandom.Percent(85)) {
      for (char c : first) email += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      email += '.';
      for (char c : last) {
        if (std::isalpha(static_cast<unsigned char>(c)))
          email += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      email += std::to_string(i % 1000);
      email += '@';
      email += FRandom.Pick(DemoEmailDomains());
    }
    fullName.assign(first).append(" ").append(last);
    for (auto& c : fullName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    notes.clear();
    if (FRandom.Percent(10)) notes = FRandom.Pick(DemoNoteTexts());
    const double limit = static_cast<double>(FRandom.Range(0, 5) * 500);
    const int64_t company = FRandom.Percent(12) ? FRandom.Range(1, 6) : 0;
    const int64_t region = FRandom.Range(1, 4);
    const bool birthday = FRandom.Percent(55);
    const int64_t born = DemoEpochSeconds(static_cast<int>(FRandom.Range(1950, 2005)),
                                          static_cast<int>(FRandom.Range(1, 12)),
                                          static_cast<int>(FRandom.Range(1, 28)));

    cust.Int(sid)
        .Int(sbsNo)
        .Int(i + 1001)
        .Text(cls)
        .Int(storeNo)
        .Int(FRandom.Range(1, 3))
        .Int(FRandom.Percent(95) ? 1 : 0)
        .Text(first)
        .Text(last)
        .TextOrNull(email)
        .Int(FRandom.Percent(80) ? 1 : 0)
        .Real(limit > 0 ? FRandom.Money(0, limit) : 0.0)
        .Real(limit);
    if (company)
      cust.Int(company);
    else
      cust.Null();
    cust.Real(cls == "VIP" ? 10.0 : (cls == "STAFF" ? 20.0 : 0.0))
        .Text(createdText.View())
        .Int(EmployeeOfStore(storeNo))
        .Int(EmployeeOfStore(storeNo))
        .Text(modifiedText.View())
        .TextOrNull(notes)
        .Int(FRandom.Percent(5) ? 3 : 1)
        .Int(region)
        .Int(region * 10 + FRandom.Range(1, 2));
    if (FRandom.Percent(20))
      cust.Text(cls == "WHOLESALE" ? "Net 30 terms" : "Newsletter");
    else
      cust.Null();
    cust.Text(fullName).Int(0);
    if (birthday)
      cust.Text(DemoDateText(born).View());
    else
      cust.Null();
    cust.Int(email.empty() ? 0 : 1)
        .Int(FRandom.Percent(60) ? 1 : 0)
        .Int(FRandom.Percent(40) ? 1 : 0)
        .Int(company ? 1 : 0)
        .Int(sbsNo)
        .Int(sbsNo)
        .Int(FRandom.Range(1, 3))
        .Int(0)
        .Int(FRandom.Percent(2) ? 1 : 0)
        .Int(cls == "STAFF" ? 3 : (cls == "VIP" ? 2 : 1))
        .Run();

    const TDemoCity& city = cities[static_cast<size_t>(FRandom.Range(0, cities.size() - 1))];
    street = std::to_string(FRandom.Range(1, 9999));
    street.append(" ")
        .append(FRandom.Pick(DemoStreetNames()))
        .append(" ")
        .append(FRandom.Pick(DemoStreetSuffixes()));
    unit.clear();
    if (FRandom.Percent(20))
      unit = "Apt " + std::to_string(FRandom.Range(1, 40) * 10 + FRandom.Range(1, 9));
    cityLine.assign(city.Name).append(", ").append(city.State);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%03d%02d", city.ZipPrefix,
                  static_cast<int>(FRandom.Range(1, 99)));
    zip = buf;
    std::snprintf(buf, sizeof buf, "(%03d) 555-%04d", city.AreaCode,
                  static_cast<int>(FRandom.Range(0, 9999)));
    phone1 = buf;
    phone2.clear();
    if (FRandom.Percent(30)) {
      std::snprintf(buf, sizeof buf, "(%03d) 555-%04d", city.AreaCode,
                    static_cast<int>(FRandom.Range(0, 9999)));
      phone2 = buf;
    }
    addr.Int(sid)
        .Int(1)
        .Int(1)
        .Text(street)
        .TextOrNull(unit)
        .Text(cityLine)
        .Text(city.State)
        .Text(zip)
        .Text(phone1)
        .TextOrNull(phone2)
        .Int(1)
        .Run();
    // Some customers keep a second (shipping) address.
    if (FRandom.Percent(8)) {
      street = std::to_string(FRandom.Range(1, 9999)) + " " +
               std::string(FRandom.Pick(DemoStreetNames())) + " St";
      addr.Int(sid)
          .Int(2)
          .Int(2)
          .Text(street)
          .Null()
          .Text(cityLine)
          .Text(city.State)
          .Text(zip)
          .Text(phone1)
          .Null()
          .Int(1)
          .Run();
    }

    // Every customer field of the customer's subsidiary, as a create gives them.
    for (int u = 0; u < kDemoCustomerUdfs; ++u) {
      suppl.Int(sid).Int((sbsNo - 1) * 10 + u + 1);
      if (u == 0) {
        const int64_t v = FRandom.Range(0, 2);
        suppl.Int(v + 1).Text(kContact[v]);
      } else if (u == 1 && FRandom.Percent(60)) {
        suppl.Null().Text(std::to_string(FRandom.Range(5, 13)));
      } else if (u == 2 && FRandom.Percent(40)) {
        const int64_t v = FRandom.Range(0, 3);
        suppl.Int(v + 1).Text(kReferral[v]);
      } else {
        suppl.Null().Null();
      }
      suppl.Run();
    }
    FCustomers.push_back({sbsNo, storeNo, std::string(first), std::string(last), i + 1001});
  }
  Add("customer", cust.Rows());
  Add("cust_address", addr.Rows());
  Add("cust_suppl", suppl.Rows());
}

// ---- TDemoGenerator -------------------------------------------------------------------

TDemoGenerator::TDemoGenerator(TDemoOptions options) : FOptions(std::move(options)) {
  if (FOptions.Customers < 1 || FOptions.Customers > kDemoMaxCustomers) {
    throw EInvalidValue("The demo size must be between 1 and " + std::to_string(kDemoMaxCustomers) +
                        " customers");
  }
  if (FOptions.DemoUser.empty() || FOptions.InactiveUser.empty()) {
    throw EInvalidValue("The demo user names must not be empty");
  }
  const TDemoDay& day = FOptions.GeneratedOn;
  const bool realDay = day.Year >= 1 && day.Year <= 9999 && day.Month >= 1 && day.Month <= 12 &&
                       day.Day >= 1 && day.Day <= DaysInMonth(day.Year, day.Month);
  if (!realDay ||
      DemoEpochSeconds(day.Year, day.Month, day.Day) <=
          DemoEpochSeconds(kDemoFirstDay.Year, kDemoFirstDay.Month, kDemoFirstDay.Day)) {
    throw EInvalidValue("The demo generation day must be a day after 2012-01-01");
  }
  FPlan = TDemoPlan::For(FOptions.Customers);
}

TDemoReport TDemoGenerator::Fill(sqlite3* db) {
  const auto started = std::chrono::steady_clock::now();
  auto exec = [db](const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string message = std::string("Demo generator: ") + (err ? err : sqlite3_errmsg(db));
      sqlite3_free(err);
      throw EKwException(message);
    }
  };
  // Bulk load: no rollback journal and no syncs; a failure rolls back what
  // it can and the caller throws the half-made file away.
  exec("pragma journal_mode=off");
  exec("pragma synchronous=off");
  exec("pragma cache_size=-262144");
  exec("pragma temp_store=memory");
  exec("begin");
  TDemoReport report;
  auto phaseStart = std::chrono::steady_clock::now();
  auto phase = [&report, &phaseStart](const char* name) {
    const auto now = std::chrono::steady_clock::now();
    report.Phases.emplace_back(name, std::chrono::duration<double>(now - phaseStart).count());
    phaseStart = now;
  };
  try {
    CreateDemoTables(db);
    TDemoFill fill(db, FOptions, FPlan);
    fill.Lookups();
    fill.Employees();
    phase("lookups");
    fill.Customers();
    phase("customers");
    fill.Inventory();
    phase("inventory");
    fill.Invoices();
    phase("invoices");
    CreateDemoIndexes(db);
    exec("commit");
    phase("indexes");
    report.Counts = std::move(fill.Counts);
  } catch (...) {
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    throw;
  }
  // Statistics for the query planner (sampled, so it stays quick).
  exec("pragma analysis_limit=1000");
  exec("analyze");
  exec("pragma synchronous=normal");
  exec("pragma journal_mode=wal");
  phase("analyze");
  for (const auto& c : report.Counts) report.TotalRows += c.Rows;
  report.Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

TDemoReport TDemoGenerator::FillFile(const std::string& path) {
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_CREATE: the file (with its accounts) is made beforehand.
  // NOMUTEX: the connection is used by this thread alone, and the library's
  // per-call locking is a measurable part of a bulk load.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    std::string message = "Demo generator: cannot open the database file " + path + ": " +
                          (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    throw EKwException(message);
  }
  try {
    TDemoReport report = Fill(db);
    sqlite3_close(db);
    return report;
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
}
