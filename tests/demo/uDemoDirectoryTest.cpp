// The demo data directory command (the built vorand-demo, run as a child
// process) and the server's statements on the database it creates.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "db/sqlite/uSqliteAccounts.h"
#include "db/uDbEnvironment.h"
#include "db/uDbError.h"
#include "db/uOracleDataSet.h"
#include "db/uOracleQuery.h"
#include "db/uOracleSession.h"
#include "server/config/uVorandConfig.h"
#include "server/config/uVorandSecrets.h"
#include "uDemoTestSupport.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
  int Status = -1;
  std::string Output;
};

// Runs vorand-demo with the arguments (already shell-quoted), the given
// environment assignments in front, and none of the caller's secrets.
TRun RunDemo(const std::string& env, const std::string& args) {
  const std::string tool = std::string(VORAND_BINARY_DIR) + "/vorand-demo";
  TRun run;
  if (!fs::exists(tool)) {
    ADD_FAILURE() << "build the vorand-demo target first: " << tool;
    return run;
  }
  const std::string command =
      "env -u VORAND_CONFIG_KEY -u VORAND_TOKEN_KEY -u VORAND_PASSWORD_KEY "
      "-u VORAND_CRYPT_IV -u VORAND_SECRETS_FILE -u VORAND_DEMO_USER "
      "-u VORAND_DEMO_PASSWORD " +
      env + " " + tool + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return run;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
  const int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

unsigned Mode(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

constexpr const char* kPassword = "Demo-Pass-42";
constexpr const char* kFastHash = "--iterations 1000";

// One demo directory for the tests that only read it.
struct TDemoDir {
  TTempDir Root;
  fs::path DataDir;
  TRun Created;
  TDemoDir() {
    DataDir = Root.Path() / "QuorvelSoftware" / "Vorand";
    Created = RunDemo(
        std::string("VORAND_DEMO_USER=ada VORAND_DEMO_PASSWORD=") + kPassword,
        "--root '" + Root.Path().string() + "' --port 8181 --size 60 --seed 3 " + kFastHash);
  }
};

const TDemoDir& SharedDir() {
  static const TDemoDir dir;
  return dir;
}

TEST(DemoDirectory, CreatesEverythingTheServerNeeds) {
  const auto& dir = SharedDir();
  ASSERT_EQ(dir.Created.Status, 0) << dir.Created.Output;
  for (const char* name : {"VorandDemo.db", "vorand.secrets", "Vorand.cfg", "Logs"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(dir.DataDir / name));
  }
  EXPECT_TRUE(fs::is_directory(dir.DataDir / "Logs"));
  // Plain HTTP port: no certificate is made.
  EXPECT_FALSE(fs::exists(dir.DataDir / "vorandcert.pem"));
  // No temporary database is left behind.
  EXPECT_FALSE(fs::exists(dir.DataDir / "VorandDemo.db.new"));
}

TEST(DemoDirectory, SecretsAndDatabaseAreOwnerOnly) {
  const auto& dir = SharedDir();
  EXPECT_EQ(Mode(dir.DataDir / "vorand.secrets"), 0600u);
  EXPECT_EQ(Mode(dir.DataDir / "Vorand.cfg"), 0600u);
  EXPECT_EQ(Mode(dir.DataDir / "VorandDemo.db"), 0600u);
  EXPECT_EQ(Mode(dir.DataDir) & 077u, 0u);
  // The server accepts the file as it is (it refuses one others can read).
  EXPECT_NO_THROW(TVorandSecrets::LoadFile((dir.DataDir / "vorand.secrets").string()));
}

TEST(DemoDirectory, ConfigurationDeciphersAndNamesTheEmbeddedDatabase) {
  const auto& dir = SharedDir();
  const auto secrets = TVorandSecrets::LoadFile((dir.DataDir / "vorand.secrets").string());
  const std::string xml = DecipherConfigFile((dir.DataDir / "Vorand.cfg").string(), secrets);
  const TConfigCheck check = CheckConfigText(xml);
  ASSERT_TRUE(check.Ok()) << xml;
  const TVorandSettings& s = check.Settings;
  EXPECT_TRUE(s.Sectioned);
  EXPECT_EQ(s.Ports.RESTServerPort, 8181);
  EXPECT_EQ(s.Database.Service, "VorandDemo.db");
  EXPECT_EQ(s.Database.Username, "custom");
  EXPECT_EQ(s.Database.ReportUsername, "reportuser");
  EXPECT_GE(s.Database.Password.size(), 20u);
  EXPECT_GE(s.Database.ReportPassword.size(), 20u);
  EXPECT_NE(s.Database.Password, s.Database.ReportPassword);
  // The service rule selects the directory's database file.
  const TDbTarget target = ResolveService(s.Database.Service, dir.DataDir.string());
  EXPECT_EQ(target.Backend, TDbBackend::Embedded);
  EXPECT_EQ(fs::path(target.Location), dir.DataDir / "VorandDemo.db");
  // The generated passwords are written nowhere else: not in the output.
  EXPECT_EQ(dir.Created.Output.find(s.Database.Password), std::string::npos);
  EXPECT_EQ(dir.Created.Output.find(s.Database.ReportPassword), std::string::npos);
  // A given demo password is not printed either.
  EXPECT_EQ(dir.Created.Output.find(kPassword), std::string::npos);
}

TEST(DemoDirectory, AccountsLogOnAndTheDemoCallerIsAnActiveEmployee) {
  const auto& dir = SharedDir();
  const auto secrets = TVorandSecrets::LoadFile((dir.DataDir / "vorand.secrets").string());
  const TVorandSettings s =
      CheckConfigText(DecipherConfigFile((dir.DataDir / "Vorand.cfg").string(), secrets)).Settings;
  TDbEnvironment environment;
  environment.SetDataDir(dir.DataDir.string());

  struct TLogon {
    std::string User;
    std::string Password;
    bool Accepted;
  };
  const TLogon logons[] = {{"ada", kPassword, true},
                           {"ADA", kPassword, true},
                           {s.Database.Username, s.Database.Password, true},
                           {s.Database.ReportUsername, s.Database.ReportPassword, true},
                           {"ada", "wrong", false},
                           {"inactive", kPassword, false}};
  for (const auto& logon : logons) {
    SCOPED_TRACE(logon.User);
    TOracleSession session(environment);
    session.SetLogonDatabase(s.Database.Service);
    session.SetLogonUsername(logon.User);
    session.SetLogonPassword(logon.Password);
    if (logon.Accepted) {
      EXPECT_NO_THROW(session.SetConnected(true));
    } else {
      EXPECT_THROW(session.SetConnected(true), EDatabaseError);
    }
  }

  // The login's employee check, through the reporting account.
  TOracleSession report(environment);
  report.SetLogonDatabase(s.Database.Service);
  report.SetLogonUsername(s.Database.ReportUsername);
  report.SetLogonPassword(s.Database.ReportPassword);
  report.SetConnected(true);
  TOracleQuery query(report);
  query.SetSQL(
      "select e.empl_name, e.empl_id, e.active from employee e "
      "join cms_user u on u.empl_id = e.empl_id where upper(u.user_name) = upper(:user_name)");
  query.DeclareVariable("user_name", otString);
  query.SetVariable("user_name", "Ada");
  query.Execute();
  ASSERT_FALSE(query.Eof());
  EXPECT_EQ(query.FieldAsString(2), "1");
}

TEST(DemoDirectory, RefusesToReplaceTheDatabaseWithoutForce) {
  TTempDir root;
  const std::string args = "--root '" + root.Path().string() + "' --size 20 " + kFastHash;
  const fs::path db = root.Path() / "QuorvelSoftware" / "Vorand" / "VorandDemo.db";
  ASSERT_EQ(RunDemo("", args).Status, 0);
  const std::string before = FileBytes(db);
  const std::string secretsBefore = FileBytes(db.parent_path() / "vorand.secrets");
  const std::string configBefore = FileBytes(db.parent_path() / "Vorand.cfg");

  const TRun again = RunDemo("", args + " --seed 5");
  EXPECT_EQ(again.Status, 3) << again.Output;
  EXPECT_NE(again.Output.find("--force"), std::string::npos);
  EXPECT_EQ(FileBytes(db), before);
  EXPECT_EQ(FileBytes(db.parent_path() / "Vorand.cfg"), configBefore);

  const TRun forced = RunDemo("", args + " --seed 5 --force");
  EXPECT_EQ(forced.Status, 0) << forced.Output;
  EXPECT_NE(FileBytes(db), before);
  // The directory keeps its secrets; the configuration is new (new passwords).
  EXPECT_EQ(FileBytes(db.parent_path() / "vorand.secrets"), secretsBefore);
  EXPECT_NE(FileBytes(db.parent_path() / "Vorand.cfg"), configBefore);
}

// Every file below the folder with its bytes and mode, and the folders with
// their modes.
std::string Snapshot(const fs::path& folder) {
  std::string text = folder.string() + " " + std::to_string(Mode(folder)) + "\n";
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    text += entry.path().string() + " " + std::to_string(Mode(entry.path()));
    if (entry.is_regular_file()) text += " " + FileBytes(entry.path());
    text += "\n";
  }
  return text;
}

// A data directory the administrator prepared (a configuration enciphered
// with vorand-config, its secrets), or one a demo run made: without --force
// nothing changes, byte for byte and mode for mode.
TEST(DemoDirectory, RefusesToReplaceAConfigurationWithoutForce) {
  TTempDir root;
  const fs::path dataDir = root.Path() / "QuorvelSoftware" / "Vorand";
  fs::create_directories(dataDir / "Logs");
  fs::permissions(dataDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  {
    std::ofstream(dataDir / "Vorand.cfg") << "0123456789ABCDEF";
    std::ofstream(dataDir / "vorand.secrets") << "kept";
  }
  fs::permissions(dataDir / "Vorand.cfg", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace);
  const std::string before = Snapshot(dataDir);
  const std::string args = "--root '" + root.Path().string() + "' --size 5 " + kFastHash;
  const TRun refused = RunDemo("", args);
  EXPECT_EQ(refused.Status, 3) << refused.Output;
  EXPECT_NE(refused.Output.find((dataDir / "Vorand.cfg").string()), std::string::npos)
      << refused.Output;
  EXPECT_NE(refused.Output.find("--force"), std::string::npos) << refused.Output;
  EXPECT_EQ(Snapshot(dataDir), before);
}

// An existing data directory keeps its mode (the package's 0750), also with
// --force, which names what it replaced.
TEST(DemoDirectory, ForceNamesWhatItReplacedAndKeepsTheDirectoryMode) {
  TTempDir root;
  const fs::path dataDir = root.Path() / "QuorvelSoftware" / "Vorand";
  const std::string args = "--root '" + root.Path().string() + "' --size 5 " + kFastHash;
  ASSERT_EQ(RunDemo("", args).Status, 0);
  fs::permissions(dataDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                  fs::perm_options::replace);
  const TRun forced = RunDemo("", args + " --force");
  ASSERT_EQ(forced.Status, 0) << forced.Output;
  EXPECT_EQ(Mode(dataDir), 0750u);
  EXPECT_NE(forced.Output.find("Replaced:       " + (dataDir / "Vorand.cfg").string()),
            std::string::npos)
      << forced.Output;
  EXPECT_NE(forced.Output.find("Replaced:       " + (dataDir / "VorandDemo.db").string()),
            std::string::npos)
      << forced.Output;
  // A directory of the running account: the terminal's command.
  EXPECT_NE(forced.Output.find("PROGRAMDATA=" + root.Path().string() + " VorandLite -console"),
            std::string::npos)
      << forced.Output;
}

TEST(DemoDirectory, GeneratedDemoPasswordIsPrintedOnceAndWorks) {
  TTempDir root;
  const TRun run = RunDemo("", "--root '" + root.Path().string() + "' --size 10 " + kFastHash);
  ASSERT_EQ(run.Status, 0) << run.Output;
  const std::string marker = "Demo password:  ";
  const auto at = run.Output.find(marker);
  ASSERT_NE(at, std::string::npos) << run.Output;
  const std::string password = run.Output.substr(at + marker.size(), 16);
  EXPECT_EQ(run.Output.find(password, at + marker.size() + 16), std::string::npos);

  TDbEnvironment environment;
  environment.SetDataDir((root.Path() / "QuorvelSoftware" / "Vorand").string());
  TOracleSession session(environment);
  session.SetLogonDatabase("VorandDemo.db");
  session.SetLogonUsername("demo");
  session.SetLogonPassword(password);
  EXPECT_NO_THROW(session.SetConnected(true));
}

TEST(DemoDirectory, HttpsPortGetsASelfSignedCertificate) {
  TTempDir root;
  const TRun run =
      RunDemo("", "--root '" + root.Path().string() + "' --port 8443 --size 5 " + kFastHash);
  ASSERT_EQ(run.Status, 0) << run.Output;
  const fs::path dir = root.Path() / "QuorvelSoftware" / "Vorand";
  EXPECT_NE(FileBytes(dir / "vorandcert.pem").find("BEGIN CERTIFICATE"), std::string::npos);
  EXPECT_NE(FileBytes(dir / "vorandkey.pem").find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(Mode(dir / "vorandkey.pem"), 0600u);
}

// The demo is dated up to the day before it is made (today by default,
// --day otherwise). The customers' birthdays lie before 2012; the accounts
// are created when the command runs.
const std::vector<std::string> kNotDemoData{"customer.udf1_date", "vorand_account.created"};

TEST(DemoDirectory, NoDateAfterTheDayTheDemoIsMade) {
  const auto& dir = SharedDir();
  ASSERT_EQ(dir.Created.Status, 0) << dir.Created.Output;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[32];
  std::strftime(today, sizeof today, "%Y-%m-%dT00:00:00", &local);
  {
    TTestDb db((dir.DataDir / "VorandDemo.db").string());
    EXPECT_EQ(DatesOutside(db, "2012-01-01T00:00:00", today, kNotDemoData),
              std::vector<std::string>{});
  }
  TTempDir root;
  const TRun run =
      RunDemo("", "--root '" + root.Path().string() + "' --size 30 --day 2014-06-30 " + kFastHash);
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_NE(run.Output.find("dated before 2014-06-30"), std::string::npos) << run.Output;
  TTestDb db((root.Path() / "QuorvelSoftware" / "Vorand" / "VorandDemo.db").string());
  EXPECT_EQ(DatesOutside(db, "2012-01-01T00:00:00", "2014-06-30T00:00:00", kNotDemoData),
            std::vector<std::string>{});
  EXPECT_GE(DemoDates(db).Latest, "2014-06-01T00:00:00");
}

TEST(DemoDirectory, WrongUsageChangesNothing) {
  TTempDir root;
  const std::string r = "--root '" + root.Path().string() + "' ";
  for (const std::string& args :
       {std::string("--size 5"), r + "--port 0", r + "--port 70000", r + "--size abc",
        r + "--size 0", r + "--iterations 5", r + "--bogus", r + "--port", r + "--day 2014-13-01",
        r + "--day 06/30/2014", r + "--day 2014-06-30T00:00:00", r + "--day", r + "-x"}) {
    SCOPED_TRACE(args);
    const TRun run = RunDemo("", args);
    EXPECT_EQ(run.Status, 2) << run.Output;
  }
  const TRun badUser = RunDemo("VORAND_DEMO_USER='no spaces please'", r + "--size 5");
  EXPECT_EQ(badUser.Status, 1) << badUser.Output;
  EXPECT_FALSE(fs::exists(root.Path() / "QuorvelSoftware"));
}

// The statements of the customer create (insert with returning, address row,
// the user-defined fields of the subsidiary) and the read forms run on the
// demo database through the database layer.
TEST(DemoDirectory, ServerStatementsRunOnTheDemoDatabase) {
  const auto& dir = SharedDir();
  const auto secrets = TVorandSecrets::LoadFile((dir.DataDir / "vorand.secrets").string());
  const TVorandSettings s =
      CheckConfigText(DecipherConfigFile((dir.DataDir / "Vorand.cfg").string(), secrets)).Settings;
  TDbEnvironment environment;
  environment.SetDataDir(dir.DataDir.string());
  TOracleSession session(environment);
  session.SetLogonDatabase(s.Database.Service);
  session.SetLogonUsername(s.Database.Username);
  session.SetLogonPassword(s.Database.Password);
  session.SetConnected(true);
  session.SetTransaction(tmReadWrite);

  TOracleQuery insert(session);
  insert.SetSQL(
      "insert into customer ( CUST_SID, sbs_no, first_name, last_name ) values "
      "( cms_common.GetSid(), :sbs_no, :first_name, :last_name ) returning cust_sid into :id");
  insert.DeclareVariable("sbs_no", otInteger);
  insert.SetVariable("sbs_no", 2);
  insert.DeclareVariable("first_name", otString);
  insert.SetVariable("first_name", "Ada");
  insert.DeclareVariable("last_name", otString);
  insert.SetVariable("last_name", "Lovelace");
  insert.DeclareVariable("id", otString);
  insert.Execute();
  const std::string id = insert.GetVariable("id");
  ASSERT_FALSE(id.empty());

  TOracleQuery address(session);
  address.SetSQL("insert into cust_address ( CUST_SID, address1 ) values ( " + id +
                 ", :address1 )");
  address.DeclareVariable("address1", otString);
  address.SetVariable("address1", "1 Analytical Way");
  address.Execute();

  TOracleQuery udfs(session);
  udfs.SetSQL(
      "select udf.udf_id, cu.Included from udf left join ( select cs.*, 1 as Included "
      "from cust_suppl cs where cs.cust_sid=:cust_sid ) cu on cu.udf_id=udf.udf_id "
      "where udf.sbs_no=:sbs_no and udf.udf_type=1");
  udfs.DeclareVariable("cust_sid", otString);
  udfs.SetVariable("cust_sid", id);
  udfs.DeclareVariable("sbs_no", otInteger);
  udfs.SetVariable("sbs_no", 2);
  udfs.Execute();
  std::vector<std::string> missing;
  for (; !udfs.Eof(); udfs.Next()) {
    if (udfs.FieldAsString(1).empty()) missing.emplace_back(udfs.FieldAsString(0));
  }
  EXPECT_EQ(missing.size(), 3u);
  TOracleQuery suppl(session);
  suppl.SetSQL("insert into cust_suppl ( cust_sid, udf_id ) values ( :cust_sid, :udf_id )");
  suppl.DeclareVariable("cust_sid", otString);
  suppl.DeclareVariable("udf_id", otInteger);
  for (const auto& u : missing) {
    suppl.SetVariable("cust_sid", id);
    suppl.SetVariable("udf_id", std::stoi(u));
    suppl.Execute();
  }

  TOracleQuery update(session);
  update.SetSQL(
      "update cust_address set address2=:address2 where CUST_SID=:filtervalue0 and addr_no=1");
  update.DeclareVariable("address2", otString);
  update.SetVariable("address2", "Suite 2");
  update.DeclareVariable("filtervalue0", otString);
  update.SetVariable("filtervalue0", id);
  update.Execute();
  EXPECT_EQ(update.RowsProcessed(), 1);
  session.Commit();

  // Reads in the resources' forms: joins, paging, Oracle functions.
  const char* reads[] = {
      "select s.* from ( select t.*, rownum r from ( select to_char(cust.cust_sid), "
      "cust.first_name, "
      "addr.address1, addr.address2, cnt.country_name, sbs.sbs_name from customer cust "
      "left join subsidiary sbs on sbs.sbs_no=cust.sbs_no left join cust_address addr "
      "on addr.cust_sid=cust.cust_sid and addr.addr_no=1 left join country cnt "
      "on cnt.country_id=addr.country_id where ( upper( cust.last_name ) LIKE 'LOVE%' ) "
      "order by cust.cust_sid asc ) t ) s where ( s.r < 2 )",
      "select to_char(isbs.item_sid), isbs.alu, dcs.d_name, vnd.vend_name, scal.scale_name, "
      "satt.ord, ssiz.ord, styl.style_code, tcod.tax_name, curr.currency_name, udf.udf3_value, "
      "iqty.qty from Inventory invn left join invn_sbs isbs on isbs.item_sid=invn.item_sid "
      "left join dcs dcs on dcs.dcs_code=isbs.dcs_code left join vendor vnd "
      "on vnd.vend_code=isbs.vend_code left join scale scal on scal.scale_no=isbs.scale_no "
      "and scal.sbs_no=isbs.sbs_no left join scale_attr satt on satt.scale_id=isbs.scale_no "
      "and satt.attr=isbs.attr left join scale_size ssiz on ssiz.scale_id=isbs.scale_no "
      "and ssiz.siz=isbs.siz left join invn_style styl on styl.style_sid=isbs.style_sid "
      "left join tax_code tcod on tcod.tax_code=isbs.tax_code and tcod.sbs_no=isbs.sbs_no "
      "left join currency curr on curr.currency_id=isbs.currency_id left join "
      "invn_sbs_suppl_udf_v udf on udf.item_sid=invn.item_sid and udf.sbs_no=isbs.sbs_no "
      "left join invn_sbs_qty iqty on iqty.item_sid=invn.item_sid and iqty.sbs_no=isbs.sbs_no "
      "where ( isbs.created_date >= to_date('01/31/2015', 'mm/dd/yyyy') ) ",
      "select sum( nvl( iqty.asn_in_transit_qty, 0 ) + nvl( iqty.pend_vou_rcvd_qty, 0 ) + "
      "( nvl( iqty.po_ord_qty, 0 ) - nvl( iqty.po_rcvd_qty, 0 ) ) + ( nvl( iqty.to_in_ord_qty, 0 ) "
      "- nvl( iqty.to_in_sent_qty, 0 ) ) ) as CommittedIn from Invn_Sbs_Qty iqty "
      "left join store sto on sto.store_no = iqty.store_no and sto.sbs_no=iqty.sbs_no "
      "where ( sto.store_name LIKE 'S%' ) ",
      "select to_char(iprc.ITEM_SID), iprc.PRICE, sea.season_name from Invn_Sbs_Price iprc "
      "left join season sea on sea.season_id = iprc.season_id where ( iprc.PRICE_LVL = '2' ) ",
      "select invc.invc_sid, invc.created_date from Invoice invc where ( invc.post_date >= "
      "to_date('01/01/2015 00:00:00', 'mm/dd/yyyy HH24:MI:SS') ) and ( invc.tracking_no IS NULL ) ",
      "select tend.taken, tend.gft_crd_balance, tend.gft_crd_balance from invc_tender tend "
      "where tend.invc_sid = '300000001' and ( tend.auth IS NOT NULL ) ",
  };
  for (const char* sql : reads) {
    SCOPED_TRACE(sql);
    TOracleDataSet data(session);
    data.SetSQL(sql);
    EXPECT_NO_THROW(data.Open());
    EXPECT_FALSE(data.Eof());
    data.Close();
  }
}

}  // namespace
