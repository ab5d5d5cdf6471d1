// The administrator's tool, run as a program over a temporary data directory.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "config/uConfigTestUtils.h"
#include "server/config/uVorandConfig.h"
#include "support/uOciDouble.h"

namespace {

struct TRun {
  int Status = -1;
  std::string Output;  // stdout and stderr
};

class TConfigTool : public ::testing::Test {
 protected:
  void SetUp() override {
    FTool = std::string(VORAND_BINARY_DIR) + "/vorand-config";
    if (!std::filesystem::exists(FTool)) GTEST_SKIP() << "vorand-config not built";
    std::filesystem::create_directories(DataDir());
  }

  std::string DataDir() const { return FDir.File("QuorvelSoftware/Vorand"); }

  // The configurations below name no database: the default Oracle service,
  // whose client library the check loads; the OCI double serves as one
  // unless env names another.
  TRun Run(const std::string& arguments, const std::string& env = {}) {
    const std::string cmd =
        "env -u VORAND_CONFIG_KEY -u VORAND_TOKEN_KEY -u VORAND_PASSWORD_KEY -u VORAND_CRYPT_IV "
        "-u VORAND_SECRETS_FILE PROGRAMDATA='" +
        FDir.Path() + "' VORAND_OCI_LIBRARY='" + TOciDouble::BuiltPath() + "' " + env + " '" +
        FTool + "' " + arguments + " 2>&1";
    TRun run;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return run;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) run.Output.append(buf, n);
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  configtest::TTempDir FDir;
  std::string FTool;
};

TEST_F(TConfigTool, GeneratesSecretsThenEnciphersChecksAndDeciphers) {
  ASSERT_EQ(Run("generate-secrets").Status, 0);
  EXPECT_NE(Run("generate-secrets").Status, 0) << "never replaces a secrets file";

  const std::string xml = "<CONFIG><FORMAT/><PORTS RESTServerPort=\"8443\"/></CONFIG>";
  configtest::WriteText(FDir.File("in.xml"), xml);
  const TRun enciphered = Run("encipher '" + FDir.File("in.xml") + "'");
  ASSERT_EQ(enciphered.Status, 0) << enciphered.Output;
  EXPECT_TRUE(std::filesystem::exists(DataDir() + "/Vorand.cfg"));

  const TRun check = Run("check");
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_NE(check.Output.find("8443"), std::string::npos) << check.Output;

  const TRun deciphered = Run("decipher");
  EXPECT_EQ(deciphered.Status, 0);
  EXPECT_EQ(deciphered.Output, xml + "\n");

  // The server's reader agrees with the tool.
  const TVorandSecrets secrets = TVorandSecrets::LoadFile(DataDir() + "/vorand.secrets");
  EXPECT_EQ(LoadConfigFile(DataDir() + "/Vorand.cfg", secrets, {}, {}).Ports.RESTServerPort, 8443);
  for (TVorandSecret s :
       {TVorandSecret::ConfigKey, TVorandSecret::TokenKey, TVorandSecret::PasswordKey})
    EXPECT_EQ(check.Output.find(secrets.Get(s)), std::string::npos) << "no secret shown";
}

TEST_F(TConfigTool, RefusesToEncipherInvalidValuesAndReportsThem) {
  ASSERT_EQ(Run("generate-secrets").Status, 0);
  configtest::WriteText(FDir.File("bad.xml"),
                        "<CONFIG><FORMAT/><FLAGS LoggingLevel=\"x\"/></CONFIG>");
  const TRun run = Run("encipher '" + FDir.File("bad.xml") + "'");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Output.find("Invalid integer value found in LoggingLevel: \"x\""),
            std::string::npos)
      << run.Output;
  EXPECT_FALSE(std::filesystem::exists(DataDir() + "/Vorand.cfg"));
}

TEST_F(TConfigTool, CheckFailsForAWrongKeyAndAMissingFile) {
  ASSERT_EQ(Run("generate-secrets").Status, 0);
  EXPECT_EQ(Run("check").Status, 1) << "no file";
  configtest::WriteText(FDir.File("in.xml"), "<CONFIG><FORMAT/></CONFIG>");
  ASSERT_EQ(Run("encipher '" + FDir.File("in.xml") + "'").Status, 0);
  const TRun wrong = Run("check", "VORAND_CONFIG_KEY=WrongKeyWrongKey");
  EXPECT_EQ(wrong.Status, 1);
  EXPECT_NE(wrong.Output.find("wrong configuration key"), std::string::npos) << wrong.Output;
}

// The check looks past the file: an embedded database file that is missing
// or that the service account (the data directory's owner) cannot open, and
// an Oracle client library that does not load, fail it by name.
TEST_F(TConfigTool, CheckNamesADatabaseTheServerCannotOpen) {
  ASSERT_EQ(Run("generate-secrets").Status, 0);
  configtest::WriteText(FDir.File("in.xml"),
                        "<CONFIG><FORMAT/><DATABASE Service=\"Shop.db\"/></CONFIG>");
  ASSERT_EQ(Run("encipher '" + FDir.File("in.xml") + "'").Status, 0);
  const std::string file = DataDir() + "/Shop.db";

  const TRun missing = Run("check");
  EXPECT_EQ(missing.Status, 1) << missing.Output;
  EXPECT_NE(missing.Output.find("error: the embedded database file \"" + file +
                                "\" (Service \"Shop.db\") does not exist"),
            std::string::npos)
      << missing.Output;
  EXPECT_NE(missing.Output.find("FAILED"), std::string::npos) << missing.Output;

  configtest::WriteText(file, "");
  const TRun present = Run("check");
  EXPECT_EQ(present.Status, 0) << present.Output;

  // Readable only by root, in a directory of another account.
  ::chmod(file.c_str(), 0600);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(DataDir().c_str(), 65534, 65534), 0);
  } else {
    ::chmod(file.c_str(), 0);
  }
  const TRun unreadable = Run("check");
  EXPECT_EQ(unreadable.Status, 1) << unreadable.Output;
  EXPECT_NE(
      unreadable.Output.find("\"" + file + "\" cannot be read and written by the service account"),
      std::string::npos)
      << unreadable.Output;

  configtest::WriteText(FDir.File("oracle.xml"),
                        "<CONFIG><FORMAT/><DATABASE Service=\"SHOPDB\"/></CONFIG>");
  ::chmod(file.c_str(), 0600);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(DataDir().c_str(), 0, 0), 0);
  }
  ASSERT_EQ(Run("encipher '" + FDir.File("oracle.xml") + "'").Status, 0);
  EXPECT_EQ(Run("check").Status, 0);
  const TRun noClient = Run("check", "VORAND_OCI_LIBRARY=/nonexistent/libclntsh.so");
  EXPECT_EQ(noClient.Status, 1) << noClient.Output;
  EXPECT_NE(noClient.Output.find("error: the Oracle client library for Service \"SHOPDB\" cannot "
                                 "be loaded"),
            std::string::npos)
      << noClient.Output;
  EXPECT_NE(noClient.Output.find("/nonexistent/libclntsh.so"), std::string::npos)
      << noClient.Output;
}

TEST_F(TConfigTool, WrongUsageExitsWithTwo) {
  EXPECT_EQ(Run("").Status, 2);
  EXPECT_EQ(Run("unknown").Status, 2);
  EXPECT_EQ(Run("decipher a b").Status, 2);
}

// The SESSIONS section in the check: described, the address never printed.
class RedisConfigTool : public TConfigTool {};

TEST_F(RedisConfigTool, CheckDescribesTheStoreWithoutPrintingTheAddress) {
  ASSERT_EQ(Run("generate-secrets").Status, 0);
  configtest::WriteText(FDir.File("in.xml"),
                        "<CONFIG><FORMAT/><SESSIONS Store=\"redis://vorand:Pa55word@cache:6380/2\" "
                        "IdleMinutes=\"30\"/></CONFIG>");
  ASSERT_EQ(Run("encipher '" + FDir.File("in.xml") + "'").Status, 0);
  const TRun check = Run("check");
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_NE(check.Output.find("SESSIONS:        Redis, database 2, with a password, idle expiry "
                              "after 30 minute(s)"),
            std::string::npos)
      << check.Output;
  EXPECT_EQ(check.Output.find("Pa55word"), std::string::npos) << check.Output;

  configtest::WriteText(
      FDir.File("bad.xml"),
      "<CONFIG><FORMAT/><SESSIONS Store=\"redis://:Pa55word@cache:0\"/></CONFIG>");
  const TRun refused = Run("encipher '" + FDir.File("bad.xml") + "'");
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Output.find("Invalid Store value in SESSIONS"), std::string::npos)
      << refused.Output;
  EXPECT_EQ(refused.Output.find("Pa55word"), std::string::npos) << refused.Output;
}

}  // namespace

namespace {

TEST_F(TConfigTool, AdminSectionSurvivesTheRoundTripAndIsShown) {
  ASSERT_EQ(Run("generate-secrets").Status, 0);
  const std::string xml =
      "<CONFIG><FORMAT/><PORTS RESTServerPort=\"8080\"/><ADMIN Port=\"9191\" "
      "Address=\"127.0.0.2\"/></CONFIG>";
  configtest::WriteText(FDir.File("in.xml"), xml);
  const TRun enciphered = Run("encipher '" + FDir.File("in.xml") + "'");
  ASSERT_EQ(enciphered.Status, 0) << enciphered.Output;
  const TRun check = Run("check");
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_NE(check.Output.find("ADMIN:           port 9191 on 127.0.0.2"), std::string::npos)
      << check.Output;
  EXPECT_EQ(Run("decipher").Output, xml + "\n");
  const TVorandSecrets secrets = TVorandSecrets::LoadFile(DataDir() + "/vorand.secrets");
  const TVorandSettings s = LoadConfigFile(DataDir() + "/Vorand.cfg", secrets, {}, {});
  EXPECT_TRUE(s.Admin.Enabled);
  EXPECT_EQ(s.Admin.Port, 9191);
  EXPECT_EQ(s.Admin.Address, "127.0.0.2");

  // The same port as the REST listener is refused, and nothing is written.
  configtest::WriteText(FDir.File("same.xml"),
                        "<CONFIG><FORMAT/><PORTS RESTServerPort=\"8080\"/><ADMIN "
                        "Port=\"8080\"/></CONFIG>");
  const TRun refused =
      Run("encipher '" + FDir.File("same.xml") + "' '" + FDir.File("out.cfg") + "'");
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Output.find("is the REST port"), std::string::npos) << refused.Output;
  EXPECT_FALSE(std::filesystem::exists(FDir.File("out.cfg")));
}

}  // namespace
