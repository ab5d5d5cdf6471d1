#include "server/config/uKwCrypto.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "config/uConfigTestUtils.h"

using configtest::kTestConfigKey;
using configtest::kTestIV;

namespace {

std::string Padded(std::string text) {
  // The outer remainder keeps full blocks unchanged: 8 characters add (8 - 0) % 8 = 0 blanks, and
  // 9 add 7 to make 16.
  text.append((8 - text.size() % 8) % 8, ' ');
  return text;
}

const char* kPlainTexts[] = {
    "",
    "a",
    "1234567",
    "12345678",
    "123456789",
    "2147483646",
    ("Gr\xC3\xBC\xC3\x9F"  // two pieces: the "e" is no part of the \x9F escape
     "e aus K\xC3\xB6ln"),
    "<CONFIG><FORMAT version=\"1\"/><PORTS RESTServerPort=\"8443\"/></CONFIG>",
    "ends in blanks  ",
};

TEST(TDESCrypt, RoundTripKeepsTheTextPaddedWithBlanks) {
  TCrypt crypt(kTestConfigKey, kTestIV);
  for (const char* text : kPlainTexts) {
    SCOPED_TRACE(text);
    const std::string hex = crypt.EncStr(text);
    // Two hex digits stand for each byte, so 9 characters pad to 16 bytes and give 32 digits.
    EXPECT_EQ(hex.size(), Padded(text).size() * 2);
    for (char c : hex)
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << hex;
    // The padding is not removed, since blanks of the text itself could not be told from it.
    // Callers get the padded text back.
    EXPECT_EQ(crypt.DecStr(hex), Padded(text));
  }
}

TEST(TDESCrypt, ReadsLowerCaseHex) {
  TCrypt crypt(kTestConfigKey, kTestIV);
  std::string hex = crypt.EncStr("lower case reads too");
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(crypt.DecStr(hex), Padded("lower case reads too"));
}

TEST(TDESCrypt, TokenTextsGiveOneOrTwoBlocks) {
  TCrypt crypt(configtest::kTestTokenKey, kTestIV);
  // One character already fills a block of 8 bytes, or 16 digits; the ninth character starts a
  // second block.
  EXPECT_EQ(crypt.EncStr("0").size(), 16u);
  EXPECT_EQ(crypt.EncStr("12345678").size(), 16u);
  EXPECT_EQ(crypt.EncStr("123456789").size(), 32u);
  EXPECT_EQ(crypt.EncStr("2147483646").size(), 32u);
}

TEST(TDESCrypt, OnlyTheFirstSixteenKeyBytesCount) {
  TCrypt a("0123456789abcdefX", kTestIV);
  TCrypt b("0123456789abcdefY", kTestIV);
  // Differs at the sixteenth character, the last one that counts. DES ignores the lowest bit of
  // each key byte, so a 'g' in place of the 'f' would not change the result, but 'Z' does.
  TCrypt c("0123456789abcdeZZ", kTestIV);
  EXPECT_EQ(a.EncStr("same key"), b.EncStr("same key"));
  EXPECT_NE(a.EncStr("same key"), c.EncStr("same key"));
}

TEST(TDESCrypt, SetKeyReplacesTheKey) {
  TCrypt crypt("first key 16 chr", kTestIV);
  const std::string hex = crypt.EncStr("secret");
  crypt.SetKey("other key 16 chr");
  // A wrong key raises no error here; it just yields other text, so callers cannot rely on an
  // exception to notice it.
  EXPECT_NE(crypt.DecStr(hex), Padded("secret"));
  crypt.SetKey("first key 16 chr");
  EXPECT_EQ(crypt.DecStr(hex), Padded("secret"));
}

struct TBadSetup {
  const char* Key;
  const char* IV;
  const char* Message;  // contained in the error
};

TEST(TDESCrypt, RefusesBadKeysAndVectors) {
  // The vectors have 15 digits, 17 digits, and 16 characters of which the last is not a hex digit.
  const TBadSetup cases[] = {
      {"", kTestIV, "No value passed into SetKey"},
      {"short key", kTestIV, "at least 16 characters"},
      {kTestConfigKey, "0123456789ABCDE", "16 hexadecimal digits"},
      {kTestConfigKey, "0123456789ABCDEF0", "16 hexadecimal digits"},
      {kTestConfigKey, "0123456789ABCDEG", "not hexadecimal"},
  };
  for (const TBadSetup& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + " / " + c.IV);
    try {
      TCrypt crypt(c.Key, c.IV);
      ADD_FAILURE() << "no error";
    } catch (const EKwCryptError& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
      // The message must not reveal the key. Searching for an empty key would match at position 0,
      // so that row looks for a control character instead.
      EXPECT_EQ(e.Message().find(c.Key[0] ? c.Key : "\x01"), std::string::npos)
          << "key shown: " << e.Message();
    }
  }
}

TEST(TDESCrypt, RefusesBadHexInput) {
  TCrypt crypt(kTestConfigKey, kTestIV);
  // Positions count from 1, so the Z at index 15 is reported as 16. The last row has 20 valid
  // digits, but its 10 bytes do not fill whole blocks.
  const std::pair<const char*, const char*> cases[] = {
      {"ABC", "odd number"},
      {"0123456789ABCDEZ", "invalid character at position 16"},
      {"0123456789ABCDE 0123456789ABCDEF", "invalid character at position 16"},
      {"0123456789ABCDEF0123", "whole number of 8-byte blocks"},
  };
  for (const auto& [hex, message] : cases) {
    SCOPED_TRACE(hex);
    try {
      crypt.DecStr(hex);
      ADD_FAILURE() << "no error";
    } catch (const EKwCryptError& e) {
      EXPECT_NE(e.Message().find(message), std::string::npos) << e.Message();
    }
  }
}

TEST(TDESCrypt, ConcurrentCallsOnOneObjectAgree) {
  TCrypt crypt(kTestConfigKey, kTestIV);
  // Taken before the threads start. Each call must begin from the same vector; chaining state
  // shared between calls would make the results differ.
  const std::string expected = crypt.EncStr("shared cipher");
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed, and the counts are read only
  // after join().
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i)
        if (crypt.EncStr("shared cipher") != expected) ++mismatches[t];
    });
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// ---- Cross-check against the openssl command line ---------------------------------

class TOpenSSLCrossCheck : public ::testing::Test {
 protected:
  // A skip raised in SetUp also keeps the test body from running.
  void SetUp() override {
    if (std::system("openssl version > /dev/null 2>&1") != 0)
      GTEST_SKIP() << "openssl command not available";
  }

  // Runs openssl enc over `input` and returns its output bytes.
  std::string OpenSSLEnc(const std::string& input, bool decipher) {
    const std::string in = FDir.File("in.bin"), out = FDir.File("out.bin");
    configtest::WriteText(in, input);
    // The test key has 17 characters, of which TCrypt uses 16, so openssl gets just those, in the
    // hex form that -K expects.
    const std::string keyHex = HexOfBytes(std::string_view(kTestConfigKey, 16));
    // The input is already padded with blanks; without -nopad openssl would add its own padding
    // and the results would differ.
    const std::string cmd = std::string("openssl enc -des-ede-cbc -nopad ") +
                            (decipher ? "-d " : "") + "-K " + keyHex + " -iv " + kTestIV +
                            " -in '" + in + "' -out '" + out + "' 2>/dev/null";
    // An ASSERT returns without a value and cannot stand in a function that returns a string, so a
    // failure is recorded and the output is still read.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return configtest::ReadText(out);
  }

  configtest::TTempDir FDir;
};

TEST_F(TOpenSSLCrossCheck, TheProjectDeciphersWhatOpenSSLEnciphered) {
  TCrypt crypt(kTestConfigKey, kTestIV);
  for (const char* text : kPlainTexts) {
    if (*text == '\0') continue;  // openssl enc writes nothing for nothing
    SCOPED_TRACE(text);
    const std::string theirs = OpenSSLEnc(Padded(text), false);
    // Equal ciphertext shows that key use, vector and chaining all match openssl.
    EXPECT_EQ(HexOfBytes(theirs), crypt.EncStr(text));
    EXPECT_EQ(crypt.DecStr(HexOfBytes(theirs)), Padded(text));
  }
}

TEST_F(TOpenSSLCrossCheck, OpenSSLDeciphersWhatTheProjectEnciphered) {
  TCrypt crypt(kTestConfigKey, kTestIV);
  for (const char* text : kPlainTexts) {
    if (*text == '\0') continue;
    SCOPED_TRACE(text);
    // openssl works on raw bytes, so the hex from EncStr is converted back first.
    const std::string ours = BytesOfHex(crypt.EncStr(text), "test");
    EXPECT_EQ(OpenSSLEnc(ours, true), Padded(text));
  }
}

}  // namespace
