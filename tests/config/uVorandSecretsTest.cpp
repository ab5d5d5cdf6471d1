/*
 * Checks how the set of four secrets is loaded, looked up, refused and generated. The fixture
 * clears the variables and names a file in a temporary folder, so a test starts from nothing and
 * adds just the source it studies. Load takes a value from the environment first and from the
 * named file otherwise; Get, Has, Origin and NewCrypt then work on the loaded set. Malformed input
 * and an unreadable source fail in Load, while a secret that is absent fails later, when it is
 * asked for. The last tests go the other way and write a generated set to disk.
 */
#include "server/config/uVorandSecrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/uConfigTestUtils.h"
#include "server/config/uVorandConfig.h"

namespace {

using configtest::TEnvGuard;

// The fixture constructor picks these by index, so the order here must match its guards.
constexpr const char* kVariables[] = {"VORAND_CONFIG_KEY", "VORAND_TOKEN_KEY",
                                      "VORAND_PASSWORD_KEY", "VORAND_CRYPT_IV"};

// Every secret variable unset and VORAND_SECRETS_FILE pointing into a fresh
// folder, for the life of the fixture.
class TSecrets : public ::testing::Test {
 protected:
  TSecrets()
      : FConfig(kVariables[0], nullptr),
        FToken(kVariables[1], nullptr),
        FPassword(kVariables[2], nullptr),
        FIV(kVariables[3], nullptr),
        FFile(kSecretsFileVariable, FDir.File("vorand.secrets").c_str()) {}

  std::string FilePath() const { return FDir.File("vorand.secrets"); }
  // The mode is set after the text is written, so the process umask has no say in it. The default
  // 0600 is a mode that Load accepts.
  void WriteFile(const std::string& text, mode_t mode = 0600) {
    configtest::WriteText(FilePath(), text);
    ::chmod(FilePath().c_str(), mode);
  }
  // Mixes the forms the reader must accept: a comment, a blank line, spaces around the equals sign
  // and a carriage return after the password key. Comparing the loaded values with the plain test
  // keys shows that the spaces and the carriage return are dropped.
  static std::string FullFile() {
    return std::string("# test secrets\n\nVORAND_CONFIG_KEY=") + configtest::kTestConfigKey +
           "\nVORAND_TOKEN_KEY = " + configtest::kTestTokenKey +
           "\nVORAND_PASSWORD_KEY=" + configtest::kTestPasswordKey +
           "\r\nVORAND_CRYPT_IV=" + configtest::kTestIV + "\n";
  }
  // The message of the EVorandSecretsError that Load raises, or "".
  static std::string LoadError() {
    // Just EVorandSecretsError is caught; another exception type leaves the helper and fails the
    // calling test.
    try {
      TVorandSecrets::Load();
    } catch (const EVorandSecretsError& e) {
      return e.Message();
    }
    return "";
  }

  // Must stay declared before the guards: members are built in declaration order, and the
  // initialiser of FFile already asks FDir for a path.
  configtest::TTempDir FDir;
  TEnvGuard FConfig, FToken, FPassword, FIV, FFile;
};

TEST_F(TSecrets, ReadsTheFile) {
  WriteFile(FullFile());
  const TVorandSecrets s = TVorandSecrets::Load();
  EXPECT_EQ(s.Get(TVorandSecret::ConfigKey), configtest::kTestConfigKey);
  EXPECT_EQ(s.Get(TVorandSecret::TokenKey), configtest::kTestTokenKey);
  EXPECT_EQ(s.Get(TVorandSecret::PasswordKey), configtest::kTestPasswordKey);
  EXPECT_EQ(s.Get(TVorandSecret::CryptIV), configtest::kTestIV);
  EXPECT_EQ(s.Origin(TVorandSecret::TokenKey), FilePath());
}

TEST_F(TSecrets, TheEnvironmentWinsOverTheFile) {
  WriteFile(FullFile());
  // Sits on top of the fixture's own guard for the same variable and is destroyed before it. The
  // value has exactly 16 characters, the length a token key must have.
  TEnvGuard token("VORAND_TOKEN_KEY", "EnjObihzZge64mzw");
  const TVorandSecrets s = TVorandSecrets::Load();
  EXPECT_EQ(s.Get(TVorandSecret::TokenKey), "EnjObihzZge64mzw");
  EXPECT_EQ(s.Origin(TVorandSecret::TokenKey), "the environment");
  // The source is chosen per secret: overriding the token key leaves the password key coming from
  // the file.
  EXPECT_EQ(s.Get(TVorandSecret::PasswordKey), configtest::kTestPasswordKey);
}

TEST_F(TSecrets, TheEnvironmentAloneIsEnough) {
  // With the variable still set, Load would fail, because a file that is named must exist.
  TEnvGuard noFile(kSecretsFileVariable, nullptr);
  TEnvGuard a("VORAND_CONFIG_KEY", configtest::kTestConfigKey),
      b("VORAND_TOKEN_KEY", configtest::kTestTokenKey),
      c("VORAND_PASSWORD_KEY", configtest::kTestPasswordKey),
      d("VORAND_CRYPT_IV", configtest::kTestIV);
  const TVorandSecrets s = TVorandSecrets::Load();
  EXPECT_EQ(s.Get(TVorandSecret::CryptIV), configtest::kTestIV);
  // A cipher needs the key and the vector together, so this also shows that both arrived.
  EXPECT_TRUE(s.NewCrypt(TVorandSecret::TokenKey) != nullptr);
}

TEST_F(TSecrets, RefusesAFileOthersCanRead) {
  // Read permission for both group and others, for the group alone, then for others alone: one
  // such bit is enough for a refusal.
  for (mode_t mode : {0644, 0640, 0604}) {
    SCOPED_TRACE(mode);
    WriteFile(FullFile(), mode);
    const std::string message = LoadError();
    EXPECT_NE(message.find("readable by group or others"), std::string::npos) << message;
    EXPECT_NE(message.find(FilePath()), std::string::npos) << message;
  }
  // Read-only for the owner is accepted, so the check does not insist on exactly 0600.
  WriteFile(FullFile(), 0400);
  EXPECT_EQ(LoadError(), "");
}

TEST_F(TSecrets, ANamedFileMustExist) {
  EXPECT_NE(LoadError().find("does not exist"), std::string::npos);
}

TEST_F(TSecrets, MissingSecretsRaiseWhenAskedFor) {
  // An incomplete file still loads. The error for a missing secret waits until Get or NewCrypt
  // needs it.
  WriteFile("VORAND_TOKEN_KEY=" + std::string(configtest::kTestTokenKey) + "\n");
  const TVorandSecrets s = TVorandSecrets::Load();
  EXPECT_TRUE(s.Has(TVorandSecret::TokenKey));
  EXPECT_FALSE(s.Has(TVorandSecret::ConfigKey));
  try {
    s.Get(TVorandSecret::ConfigKey);
    FAIL() << "no error";
  } catch (const EVorandSecretsError& e) {
    EXPECT_NE(e.Message().find("VORAND_CONFIG_KEY is not set"), std::string::npos) << e.Message();
  }
  // The token key is present here, so the refusal comes from the absent vector.
  EXPECT_THROW(s.NewCrypt(TVorandSecret::TokenKey), EVorandSecretsError) << "no vector";
}

TEST_F(TSecrets, MalformedValuesAreRefusedWithoutShowingThem) {
  // The lengths sit close to the limits: 17 characters are refused for a token key although a
  // configuration key may have them, 15 are one too few for a password key, and the first vector
  // has 16 characters but ends in X, which is no hexadecimal digit.
  const std::pair<std::string, const char*> cases[] = {
      {"VORAND_CONFIG_KEY=short-secret-x", "16 or 17 characters"},
      {"VORAND_TOKEN_KEY=seventeen-chars-x", "must have 16 characters"},
      {"VORAND_PASSWORD_KEY=fifteen-chars-x", "must have 16 characters"},
      {"VORAND_CRYPT_IV=0123456789ABCDEX", "16 hexadecimal digits"},
      {"VORAND_CRYPT_IV=0123", "16 hexadecimal digits"},
      {"VORAND_OTHER=1", "unknown secret"},
      {"no equals sign", "NAME=value"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    WriteFile(line + "\n");
    const std::string error = LoadError();
    EXPECT_NE(error.find(message), std::string::npos) << error;
    const auto eq = line.find('=');
    // Lines without an equals sign have no value to look for, and the value "1" of the unknown
    // name is so short that it could turn up in a message by chance.
    if (eq != std::string::npos && line.find("OTHER") == std::string::npos) {
      EXPECT_EQ(error.find(line.substr(eq + 1)), std::string::npos) << "value shown: " << error;
    }
  }
  // The file still holds the last malformed line, yet the message must name the environment as the
  // source of the bad value.
  TEnvGuard env("VORAND_TOKEN_KEY", "too short");
  EXPECT_NE(LoadError().find("from the environment"), std::string::npos);
}

TEST_F(TSecrets, GeneratedSecretsAreWrittenPrivatelyAndReadBack) {
  const TVorandSecrets made = CreateSecretsFile(FilePath());
  struct stat st {};
  ASSERT_EQ(::stat(FilePath().c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const TVorandSecrets read = TVorandSecrets::Load();
  for (TVorandSecret s : {TVorandSecret::ConfigKey, TVorandSecret::TokenKey,
                          TVorandSecret::PasswordKey, TVorandSecret::CryptIV})
    EXPECT_EQ(read.Get(s), made.Get(s)) << SecretVariableName(s);
  // Two generated sets must differ, or separate installations would share a token key.
  EXPECT_NE(TVorandSecrets::Generate().Get(TVorandSecret::TokenKey),
            made.Get(TVorandSecret::TokenKey));
  // A configuration enciphered with the new set reads back.
  EncipherConfigFile("<CONFIG><FORMAT/><PORTS RESTServerPort=\"8443\"/></CONFIG>",
                     FDir.File("Vorand.cfg"), read);
  EXPECT_EQ(LoadConfigFile(FDir.File("Vorand.cfg"), read, {}, {}).Ports.RESTServerPort, 8443);
}

TEST_F(TSecrets, AnExistingSecretsFileIsNotReplaced) {
  WriteFile(FullFile());
  EXPECT_THROW(CreateSecretsFile(FilePath()), EVorandSecretsError);
  // Comparing the whole text shows that the refusal came before the file was truncated or touched.
  EXPECT_EQ(configtest::ReadText(FilePath()), FullFile());
}

}  // namespace
