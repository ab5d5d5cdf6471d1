#include "server/config/uVorandConfig.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "common/uKwLogging.h"
#include "config/uConfigTestUtils.h"

namespace {

using configtest::TestSecrets;

// Reads an XML text as LoadConfig would after deciphering, on top of the
// built-in defaults (or `current`), raising on invalid values.
TVorandSettings Read(const std::string& xml, const TVorandSettings& current = {},
                     TKwLogger* logger = nullptr) {
  TConfigReadOptions options;
  options.Logger = logger;
  return ReadConfigText(xml, current, "test.cfg", options);
}

const char* kFullConfig = R"(<CONFIG>
  <FORMAT version="2"/>
  <USERS>
    <user username="anna" encryptedpassword="0A1B" active="no" employeeid="17" tiepermissionstorprouser="yes">
      <MACADDRESSES><mac>AA11</mac><mac>BB22</mac></MACADDRESSES>
    </user>
    <user username="bert"/>
    <user username="anna"/>
  </USERS>
  <DEVICES><device deviceid="D1"/><device deviceid="D2" active="0"/></DEVICES>
  <EFTPROCESSORS>
    <proc name="card" host="pay.example" port="8080" path="/api" merchantid="M1" password="pw" callbackport="9000" tokenized="T" active="F"/>
    <proc name="plain"/>
  </EFTPROCESSORS>
  <EFTASSIGNMENTS cc="card" dc="debit" gc="gift" chk="check"/>
  <FLAGS LoggingLevel="5" PromoLoggingLevel="2" DefaultSbsNo="3" DefaultStoreNo="4" ECMDir="/ecm" ECMProcInDir="/in" ECMUsername="eu" ECMPassword="ep"/>
  <MESSAGING USERNAME="mu" PASSWORD="mp">
    <ENDPOINTS><ep SBSNO="1" STORENO="2" HOSTNAME="h1" PORT="7500" USERNAME="u" PASSWORD="p" ACTIVE="1"/><ep SBSNO="1" STORENO="3"/></ENDPOINTS>
  </MESSAGING>
  <DATABASE Service="main.sqlite" Username="resacct" Password="respw" ReportUsername="rep" ReportPassword="reppw"/>
  <SMTP Host="smtp.example" Port="25" Username="su" Password="sp" DefaultFromAddr="a@example" DefaultFromName="Shop" UseTLS="no"/>
  <PORTS RESTServerPort="8443" ScriptServerPort="1" MessageServerPort="2"/>
  <CUSTOMIZATIONS CFHomeDelivery="yes" CFPromoItems="1" CFInvoiceItemLimit="50" CFHDDateFormat="yyyy" CFPrintDoublePrinterName="P2"/>
</CONFIG>)";

TEST(ReadConfigText, ReadsEverySection) {
  const TVorandSettings s = Read(kFullConfig);
  EXPECT_TRUE(s.Sectioned);
  EXPECT_EQ(s.FormatVersion, "2");

  ASSERT_EQ(s.Users.size(), 3u) << "duplicates are kept";
  EXPECT_EQ(s.Users[0].Username, "anna");
  EXPECT_EQ(s.Users[0].EncryptedPassword, "0A1B");
  EXPECT_FALSE(s.Users[0].Active);
  EXPECT_EQ(s.Users[0].EmployeeID, 17);
  EXPECT_TRUE(s.Users[0].TiePermissionsToRProUser);
  EXPECT_EQ(s.Users[0].EncryptedMacAddresses, (std::vector<std::string>{"AA11", "BB22"}));
  EXPECT_TRUE(s.Users[1].Active);
  EXPECT_EQ(s.Users[1].EmployeeID, 0);
  EXPECT_FALSE(s.Users[1].TiePermissionsToRProUser) << "the file's default is false";

  ASSERT_EQ(s.Devices.size(), 2u);
  EXPECT_EQ(s.Devices[0].DeviceID, "D1");
  EXPECT_TRUE(s.Devices[0].Active);
  EXPECT_FALSE(s.Devices[1].Active);

  ASSERT_EQ(s.EFTProcessors.size(), 2u);
  const TVorandEFTConfig& card = s.EFTProcessors[0];
  EXPECT_EQ(card.Name, "card");
  EXPECT_EQ(card.Host, "pay.example");
  EXPECT_EQ(card.Port, 8080);
  EXPECT_EQ(card.Path, "/api");
  EXPECT_EQ(card.MerchantID, "M1");
  EXPECT_EQ(card.Password, "pw");
  EXPECT_EQ(card.CallbackPort, 9000);
  EXPECT_TRUE(card.Tokenized);
  EXPECT_FALSE(card.Active);
  const TVorandEFTConfig& plain = s.EFTProcessors[1];
  EXPECT_EQ(plain.Port, 80);
  EXPECT_EQ(plain.Path, "/");
  EXPECT_TRUE(plain.Active);
  EXPECT_FALSE(plain.Tokenized);

  EXPECT_EQ(s.EFTAssignments.CC, "card");
  EXPECT_EQ(s.EFTAssignments.Chk, "check");

  EXPECT_EQ(s.Flags.LoggingLevel, 5);
  EXPECT_EQ(s.Flags.PromoLoggingLevel, 2);
  EXPECT_EQ(s.Flags.DefaultSbsNo, 3);
  EXPECT_EQ(s.Flags.DefaultStoreNo, 4);
  EXPECT_EQ(s.Flags.ECMPassword, "ep");

  EXPECT_EQ(s.Messaging.Username, "mu");
  ASSERT_EQ(s.Messaging.EndPoints.size(), 2u);
  EXPECT_EQ(s.Messaging.EndPoints[0].Key(), "1:2");
  EXPECT_EQ(s.Messaging.EndPoints[0].Port, 7500);
  EXPECT_TRUE(s.Messaging.EndPoints[0].Active);
  EXPECT_EQ(s.Messaging.EndPoints[1].Port, 7403);
  EXPECT_FALSE(s.Messaging.EndPoints[1].Active);

  EXPECT_EQ(s.Database.Service, "main.sqlite");
  EXPECT_EQ(s.Database.Username, "resacct");
  EXPECT_EQ(s.Database.Password, "respw");
  EXPECT_EQ(s.Database.ReportUsername, "rep");
  EXPECT_EQ(s.Database.ReportPassword, "reppw");

  EXPECT_EQ(s.SMTP.Host, "smtp.example");
  EXPECT_EQ(s.SMTP.Port, 25);
  EXPECT_FALSE(s.SMTP.UseTLS);
  EXPECT_EQ(s.SMTP.DefaultFromName, "Shop");

  EXPECT_EQ(s.Ports.RESTServerPort, 8443);
  EXPECT_EQ(s.Ports.ScriptServerPort, 1);
  EXPECT_EQ(s.Ports.MessageServerPort, 2);

  EXPECT_TRUE(s.Customizations.CFHomeDelivery);
  EXPECT_TRUE(s.Customizations.CFPromoItems);
  EXPECT_FALSE(s.Customizations.CFShoePairValidation);
  EXPECT_EQ(s.Customizations.CFInvoiceItemLimit, 50);
  EXPECT_EQ(s.Customizations.CFHDDateFormat, "yyyy");
  EXPECT_EQ(s.Customizations.CFPrintDoublePrinterName, "P2");
}

TEST(ReadConfigText, BuiltInDefaults) {
  const TVorandSettings s = Read("<CONFIG><FORMAT/></CONFIG>");
  EXPECT_TRUE(s.Sectioned);
  EXPECT_TRUE(s.Users.empty());
  EXPECT_TRUE(s.Devices.empty());
  EXPECT_EQ(s.Ports.RESTServerPort, 80);
  EXPECT_EQ(s.Ports.ScriptServerPort, 21501);
  EXPECT_EQ(s.Ports.MessageServerPort, 21502);
  EXPECT_EQ(s.Database.Service, "RPROODS");
  EXPECT_EQ(s.Database.Username, "custom");
  EXPECT_EQ(s.Database.Password, "");
  EXPECT_EQ(s.Database.ReportUsername, "reportuser");
  EXPECT_EQ(s.SMTP.Port, 587);
  EXPECT_TRUE(s.SMTP.UseTLS);
  EXPECT_EQ(s.Customizations.CFInvoiceItemLimit, 2147483647);
  EXPECT_EQ(s.Flags.DefaultSbsNo, 1);
}

TEST(ReadConfigText, MissingAttributesKeepCurrentValuesOrTakeTheirDefault) {
  TVorandSettings current;
  current.Database.Service = "other";
  current.Database.Password = "kept";
  current.SMTP.UseTLS = false;
  current.SMTP.Host = "kept.example";
  current.Customizations.CFHomeDelivery = true;
  current.Customizations.CFHDStartWith = "kept";
  current.EFTAssignments.CC = "old";
  current.Ports.RESTServerPort = 8443;
  const TVorandSettings s =
      Read("<CONFIG><FORMAT/><DATABASE Username=\"u\"/><SMTP/><CUSTOMIZATIONS/><PORTS/></CONFIG>",
           current);
  EXPECT_EQ(s.Database.Service, "other") << "current";
  EXPECT_EQ(s.Database.Password, "kept") << "current";
  EXPECT_EQ(s.Database.Username, "u");
  EXPECT_TRUE(s.SMTP.UseTLS) << "UseTLS defaults to true, not to current";
  EXPECT_EQ(s.SMTP.Host, "kept.example");
  EXPECT_FALSE(s.Customizations.CFHomeDelivery) << "customisation flags default to false";
  EXPECT_EQ(s.Customizations.CFHDStartWith, "kept");
  EXPECT_EQ(s.EFTAssignments.CC, "") << "EFTASSIGNMENTS is always read; its default is empty";
  EXPECT_EQ(s.Ports.RESTServerPort, 8443) << "no value: current port";
}

TEST(ReadConfigText, RestServerPortValues) {
  const std::pair<const char*, int> cases[] = {
      {"<PORTS RESTServerPort=\"none\"/>", 80},
      {"<PORTS RESTServerPort=\"\"/>", 80},
      {"<PORTS/>", 80},
      {"<PORTS RESTServerPort=\"8443\"/>", 8443},
      {"<PORTS RESTServerPort=\"abc\"/>", 80},
      {"<ports RESTServerPort=\"443\"/>", 443},
      {"<PORTS restserverport=\"443\"/>", 80},
  };
  for (const auto& [section, port] : cases) {
    SCOPED_TRACE(section);
    EXPECT_EQ(Read(std::string("<CONFIG><FORMAT/>") + section + "</CONFIG>").Ports.RESTServerPort,
              port);
  }
}

TEST(ReadConfigText, SectionNamesMatchInAnyCaseAttributeNamesExactly) {
  const TVorandSettings s = Read(
      "<CONFIG><format/><flags LoggingLevel=\"4\"/><Database service=\"ignored\" "
      "Username=\"u\"/></CONFIG>");
  EXPECT_TRUE(s.Sectioned);
  EXPECT_EQ(s.Flags.LoggingLevel, 4);
  EXPECT_EQ(s.Database.Service, "RPROODS");
  EXPECT_EQ(s.Database.Username, "u");
}

TEST(ReadConfigText, SomethingInFrontOfTheRootLeavesEverySectionUnread) {
  for (const char* front : {"<?xml version=\"1.0\"?>", "<!-- comment -->", "<?style x?>"}) {
    SCOPED_TRACE(front);
    const TVorandSettings s = Read(std::string(front) +
                                   "<CONFIG><FORMAT/><USERS><u username=\"a\"/></USERS>"
                                   "<PORTS RESTServerPort=\"8443\"/></CONFIG>");
    EXPECT_FALSE(s.Sectioned);
    EXPECT_TRUE(s.Users.empty());
    EXPECT_EQ(s.Ports.RESTServerPort, 80);
  }
}

TEST(ReadConfigText, FlatLayoutReadsUsersOnly) {
  TKwLogger logger("ConfigTest", false);
  logger.SetLogLevel(3);
  const TVorandSettings s = Read(
      "<CONFIG><user username=\"a\"/><PORTS RESTServerPort=\"8443\"/><FLAGS "
      "LoggingLevel=\"9\"/></CONFIG>",
      {}, &logger);
  EXPECT_FALSE(s.Sectioned);
  ASSERT_EQ(s.Users.size(), 3u) << "every child of the root is a user";
  EXPECT_EQ(s.Users[0].Username, "a");
  EXPECT_EQ(s.Ports.RESTServerPort, 80);
  EXPECT_EQ(logger.LogLevel(), 3) << "the log level stays as it was";
}

TEST(ReadConfigText, MissingUsersOrDevicesGiveEmptyListsAndTheRestIsRead) {
  TVorandSettings current;
  current.Users.emplace_back();
  current.Devices.emplace_back();
  const TVorandSettings s =
      Read("<CONFIG><FORMAT/><PORTS RESTServerPort=\"8443\"/></CONFIG>", current);
  EXPECT_TRUE(s.Users.empty());
  EXPECT_TRUE(s.Devices.empty());
  EXPECT_EQ(s.Ports.RESTServerPort, 8443);
}

TEST(ReadConfigText, MessagingCredentialsNeedChildNodes) {
  const TVorandSettings s = Read("<CONFIG><FORMAT/><MESSAGING USERNAME=\"mu\"/></CONFIG>");
  EXPECT_EQ(s.Messaging.Username, "");
  EXPECT_TRUE(s.Messaging.EndPoints.empty());
}

TEST(ReadConfigText, LoggingLevelIsAppliedToTheLogger) {
  TKwLogger logger("ConfigTest", false);
  logger.SetLogLevel(2);
  Read("<CONFIG><FORMAT/><FLAGS LoggingLevel=\"7\"/></CONFIG>", {}, &logger);
  EXPECT_EQ(logger.LogLevel(), 7);
  const TVorandSettings s = Read("<CONFIG><FORMAT/></CONFIG>", {}, &logger);
  EXPECT_EQ(s.Flags.LoggingLevel, 7) << "without FLAGS the logger's current level is kept";
  EXPECT_EQ(logger.LogLevel(), 7);
}

TEST(ReadConfigText, InvalidValuesRaiseWithTheirMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"<FLAGS LoggingLevel=\"x\"/>", "Invalid integer value found in LoggingLevel: \"x\""},
      {"<FLAGS PromoLoggingLevel=\"1.5\"/>",
       "Invalid integer value found in PromoLoggingLevel: \"1.5\""},
      {"<USERS><u employeeid=\"seven\"/></USERS>",
       "Invalid integer value found in employeeid: \"seven\""},
      {"<EFTPROCESSORS><p port=\"80a\"/></EFTPROCESSORS>",
       "Invalid integer value found in port: \"80a\""},
      {"<MESSAGING><ENDPOINTS><e PORT=\"-\"/></ENDPOINTS></MESSAGING>",
       "Invalid integer value found in PORT: \"-\""},
      {"<SMTP Port=\"smtp\"/>", "Invalid integer value found in Port: \"smtp\""},
      {"<CUSTOMIZATIONS CFInvoiceItemLimit=\"many\"/>",
       "Invalid integer value found in CFInvoiceItemLimit: \"many\""},
  };
  for (const auto& [section, message] : cases) {
    SCOPED_TRACE(section);
    try {
      Read(std::string("<CONFIG><FORMAT/>") + section + "</CONFIG>");
      ADD_FAILURE() << "no error";
    } catch (const EVorandConfigError& e) {
      EXPECT_NE(e.Message().find(message), std::string::npos) << e.Message();
    }
  }
}

TEST(ReadConfigText, MalformedXmlIsAnError) {
  EXPECT_THROW(Read("<CONFIG><FORMAT></CONFIG>"), EVorandConfigError);
}

// ---- Files --------------------------------------------------------------------------

class TConfigFile : public ::testing::Test {
 protected:
  std::string WriteEnciphered(const std::string& xml) {
    configtest::WriteText(Path(), EncipherConfigText(xml, FSecrets));
    return Path();
  }
  std::string Path() const { return FDir.File(kConfigFileName); }
  TVorandSettings Load() { return LoadConfigFile(Path(), FSecrets, {}, {}); }
  // The message of the EVorandConfigError that loading raises, or "".
  std::string LoadError() {
    try {
      Load();
    } catch (const EVorandConfigError& e) {
      return e.Message();
    }
    return "";
  }

  configtest::TTempDir FDir;
  TVorandSecrets FSecrets = TestSecrets();
};

TEST_F(TConfigFile, ReadsAnEncipheredFileAndIgnoresTextBehindTheEnd) {
  WriteEnciphered("<CONFIG><FORMAT/><PORTS RESTServerPort=\"8443\"/></CONFIG> trailing <garbage");
  EXPECT_EQ(Load().Ports.RESTServerPort, 8443);
}

TEST_F(TConfigFile, AcceptsLowerCaseHexAndATrailingLineBreak) {
  std::string hex =
      EncipherConfigText("<CONFIG><FORMAT/><PORTS RESTServerPort=\"443\"/></CONFIG>", FSecrets);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  configtest::WriteText(Path(), hex + "\n");
  EXPECT_EQ(Load().Ports.RESTServerPort, 443);
}

TEST_F(TConfigFile, MissingAndEmptyFilesGiveTheDefaults) {
  TVorandSettings current;
  current.Ports.RESTServerPort = 1234;
  EXPECT_EQ(LoadConfigFile(Path(), FSecrets, current, {}).Ports.RESTServerPort, 1234);
  for (const char* content : {"", " \n"}) {
    configtest::WriteText(Path(), content);
    EXPECT_EQ(LoadConfigFile(Path(), FSecrets, current, {}).Ports.RESTServerPort, 1234);
  }
}

TEST_F(TConfigFile, UnusableFilesStopWithTheFileAndTheReason) {
  struct TCase {
    const char* Name;
    std::function<void()> Write;
    const char* Reason;
  };
  const std::vector<TCase> cases = {
      {"bad hex", [&] { configtest::WriteText(Path(), "NOT HEX AT ALL!!"); }, "not hexadecimal"},
      {"odd digits", [&] { configtest::WriteText(Path(), "ABC"); }, "odd number of digits"},
      {"partial block", [&] { configtest::WriteText(Path(), "0123456789"); }, "8-byte blocks"},
      {"wrong key",
       [&] {
         TVorandSecrets other = TestSecrets();
         other.Set(TVorandSecret::ConfigKey, "Another16charKey");
         configtest::WriteText(Path(), EncipherConfigText("<CONFIG><FORMAT/></CONFIG>", other));
       },
       "no \"</CONFIG>\""},
      {"no end tag", [&] { WriteEnciphered("<CONFIG><FORMAT/>"); }, "no \"</CONFIG>\""},
      {"malformed", [&] { WriteEnciphered("<CONFIG><FORMAT></CONFIG>"); }, "not well-formed XML"},
      {"blank text", [&] { WriteEnciphered("        "); }, "deciphered text is empty"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Write();
    const std::string message = LoadError();
    EXPECT_NE(message.find(Path()), std::string::npos) << message;
    EXPECT_NE(message.find(c.Reason), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << "one line";
    EXPECT_EQ(message.find(configtest::kTestConfigKey), std::string::npos)
        << "no secret in the message";
  }
}

TEST_F(TConfigFile, AFileNeedsTheConfigurationKey) {
  WriteEnciphered("<CONFIG><FORMAT/></CONFIG>");
  TVorandSecrets noKey;
  noKey.Set(TVorandSecret::CryptIV, configtest::kTestIV);
  EXPECT_THROW(LoadConfigFile(Path(), noKey, {}, {}), EVorandSecretsError);
  EXPECT_NO_THROW(LoadConfigFile(FDir.File("absent.cfg"), noKey, {}, {}))
      << "no file, no key needed";
}

TEST_F(TConfigFile, EncipherConfigFileWritesAPrivateFileTheLoaderReads) {
  EncipherConfigFile("<CONFIG><FORMAT/><DATABASE Service=\"demo\"/></CONFIG>", Path(), FSecrets);
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Load().Database.Service, "demo");
  EXPECT_EQ(DecipherConfigFile(Path(), FSecrets),
            "<CONFIG><FORMAT/><DATABASE Service=\"demo\"/></CONFIG>");
}

TEST_F(TConfigFile, EncipherConfigFileRefusesTextTheServerWouldRefuse) {
  for (const char* xml :
       {"<CONFIG><FORMAT/><FLAGS LoggingLevel=\"x\"/></CONFIG>", "<CONFIG><FORMAT/>",
        "<?xml version=\"1.0\"?><CONFIG><FORMAT/></CONFIG>"}) {
    SCOPED_TRACE(xml);
    EXPECT_THROW(EncipherConfigFile(xml, Path(), FSecrets), EVorandConfigError);
    EXPECT_FALSE(std::filesystem::exists(Path()));
  }
}

// The log lines written while `action` runs with a started logger at level 0.
std::string LogOf(const std::string& logDir, const std::function<void(TKwLogger&)>& action) {
  TLogSettings settings;
  settings.LogDir = logDir;
  {
    TKwLogger logger("ConfigTest", false, nullptr, settings);
    logger.SetLogLevel(0);
    logger.StartLogging();
    action(logger);
    logger.Flush();
  }
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(logDir))
    all += configtest::ReadText(entry.path().string());
  return all;
}

TEST_F(TConfigFile, MissingFileWritesOneLevelZeroLine) {
  const std::string log = LogOf(FDir.File("Logs"), [&](TKwLogger& logger) {
    TConfigReadOptions options;
    options.Logger = &logger;
    LoadConfigFile(Path(), FSecrets, {}, options);
  });
  EXPECT_NE(
      log.find("Configuration file \"" + Path() + "\" not found; the built-in defaults apply"),
      std::string::npos)
      << log;
}

TEST_F(TConfigFile, AFailingUserElementIsLoggedBeforeItPropagates) {
  const std::string log = LogOf(FDir.File("Logs"), [&](TKwLogger& logger) {
    EXPECT_THROW(
        Read("<CONFIG><FORMAT/><USERS><u employeeid=\"x\"/></USERS></CONFIG>", {}, &logger),
        EVorandConfigError);
  });
  EXPECT_NE(log.find("EVorandConfigError in TVorandUser.ReadFromNode"), std::string::npos) << log;
}

// ---- Check ------------------------------------------------------------------------------

TEST(CheckConfigText, ListsEveryInvalidValue) {
  const TConfigCheck check = CheckConfigText(
      "<CONFIG><FORMAT/><FLAGS LoggingLevel=\"x\"/><SMTP Port=\"y\"/><PORTS "
      "RESTServerPort=\"z\"/></CONFIG>");
  EXPECT_FALSE(check.Ok());
  ASSERT_EQ(check.Problems.size(), 2u);
  EXPECT_NE(check.Problems[0].find("LoggingLevel: \"x\""), std::string::npos);
  EXPECT_NE(check.Problems[1].find("Port: \"y\""), std::string::npos);
  ASSERT_EQ(check.Notes.size(), 1u);
  EXPECT_NE(check.Notes[0].find("RESTServerPort \"z\""), std::string::npos);
}

TEST(CheckConfigText, ReportsWhatTheServerWouldNotRead) {
  EXPECT_FALSE(CheckConfigText("<?xml version=\"1.0\"?><CONFIG><FORMAT/></CONFIG>").Ok());
  EXPECT_FALSE(CheckConfigText("<CONFIG><FORMAT/>").Ok());
  EXPECT_FALSE(CheckConfigText("<CONFIG><FORMAT></CONFIG>").Ok());
  EXPECT_FALSE(CheckConfigText("").Ok());
  const TConfigCheck flat = CheckConfigText("<CONFIG><user username=\"a\"/></CONFIG>");
  EXPECT_TRUE(flat.Ok());
  EXPECT_EQ(flat.Notes.size(), 1u);
}

// ---- Data directory ------------------------------------------------------------------------

TEST(DataDir, FromProgramData) {
  EXPECT_EQ(DataDirFromProgramData("/srv/data"), "/srv/data/QuorvelSoftware/Vorand");
  EXPECT_EQ(DataDirFromProgramData("  /srv/data/ "), "/srv/data/QuorvelSoftware/Vorand");
  EXPECT_EQ(DataDirFromProgramData(nullptr), "/var/lib/QuorvelSoftware/Vorand");
  EXPECT_EQ(DataDirFromProgramData("   "), "/var/lib/QuorvelSoftware/Vorand");
}

TEST(DataDir, FilesInIt) {
  EXPECT_EQ(ConfigFilePath(), VorandDataDir() + "/Vorand.cfg");
  EXPECT_EQ(ConfigFilePath("sub"), VorandDataDir() + "/sub/Vorand.cfg");
  EXPECT_EQ(VorandLogDir(), VorandDataDir() + "/Logs");
}

}  // namespace
