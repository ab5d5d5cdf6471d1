#include "server/config/uKwCrypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text of OpenSSL's most recent error, for messages (never contains key
// material: OpenSSL does not put keys into its error queue).
std::string OpenSSLError(const char* step) {
  std::string text = std::string("Cipher failure in ") + step;
  unsigned long code = ERR_get_error();
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  return text;
}

// Two-key triple DES in CBC mode, fetched once. OpenSSL 3 keeps DES-EDE-CBC in
// its default provider; should a build move it to the legacy provider, that
// provider is loaded once and the fetch repeated.
const EVP_CIPHER* DesEdeCbc() {
  static const EVP_CIPHER* cipher = [] {
    EVP_CIPHER* found = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
    if (found == nullptr) {
      ERR_clear_error();
      // Loading "legacy" explicitly disables the implicit default provider,
      // so both are loaded. The handles stay loaded for the process's life.
      OSSL_PROVIDER_load(nullptr, "legacy");
      OSSL_PROVIDER_load(nullptr, "default");
      found = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
    }
    return found;
  }();  // static initialisation is thread-safe
  if (cipher == nullptr) throw EKwCryptError(OpenSSLError("loading DES-EDE-CBC"));
  return cipher;
}

struct TCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string HexOfBytes(std::string_view bytes) {
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex.push_back(kHexDigits[b >> 4]);
    hex.push_back(kHexDigits[b & 0x0F]);
  }
  return hex;
}

std::string BytesOfHex(std::string_view hex, std::string_view what) {
  if (hex.size() % 2 != 0)
    throw EKwCryptError(std::string(what) + " is not hexadecimal text: odd number of digits");
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]);
    int lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0)
      throw EKwCryptError(std::string(what) +
                          " is not hexadecimal text: invalid character at position " +
                          std::to_string((hi < 0 ? i : i + 1) + 1));
    bytes.push_back(static_cast<char>((hi << 4) | lo));
  }
  return bytes;
}

TDESCrypt::TDESCrypt(std::string_view keyText, std::string_view ivHex) {
  if (ivHex.size() != 2 * kBlockBytes)
    throw EKwCryptError("The initialisation vector must be 16 hexadecimal digits, not " +
                        std::to_string(ivHex.size()) + " characters");
  std::string iv = BytesOfHex(ivHex, "The initialisation vector");
  std::copy(iv.begin(), iv.end(), FIV.begin());
  OPENSSL_cleanse(iv.data(), iv.size());
  SetKey(keyText);
}

TDESCrypt::~TDESCrypt() {
  OPENSSL_cleanse(FKey.data(), FKey.size());
  OPENSSL_cleanse(FIV.data(), FIV.size());
}

void TDESCrypt::SetKey(std::string_view keyText) {
  if (keyText.empty()) throw EKwCryptError("No value passed into SetKey");
  if (keyText.size() < kKeyBytes)
    throw EKwCryptError("The key must have at least 16 characters, not " +
                        std::to_string(keyText.size()));
  TMutexLock lock(FCS);
  std::copy_n(keyText.begin(), kKeyBytes, FKey.begin());
}

std::string TDESCrypt::EncStr(std::string_view plain) const {
  std::string padded(plain);
  // Blank padding: the block cipher needs whole blocks, and readers trim.
  padded.append((kBlockBytes - padded.size() % kBlockBytes) % kBlockBytes, ' ');
  std::string out = Run(padded, true);
  std::string hex = HexOfBytes(out);
  OPENSSL_cleanse(padded.data(), padded.size());
  return hex;
}

std::string TDESCrypt::DecStr(std::string_view hex) const {
  std::string bytes = BytesOfHex(hex, "Enciphered text");
  if (bytes.size() % kBlockBytes != 0)
    throw EKwCryptError("Enciphered text is not a whole number of 8-byte blocks (" +
                        std::to_string(hex.size()) + " hexadecimal digits)");
  return Run(bytes, false);
}

std::string TDESCrypt::Run(std::string_view input, bool encipher) const {
  if (input.empty()) return {};
  if (input.size() > static_cast<std::size_t>(INT_MAX) - kBlockBytes)
    throw EKwCryptError("Text too long for the cipher");
  TKey key;
  {
    TMutexLock lock(FCS);
    key = FKey;
  }
  std::unique_ptr<EVP_CIPHER_CTX, TCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw EKwCryptError(OpenSSLError("creating the cipher context"));
  const int ok =
      EVP_CipherInit_ex2(ctx.get(), DesEdeCbc(), key.data(), FIV.data(), encipher ? 1 : 0, nullptr);
  OPENSSL_cleanse(key.data(), key.size());
  if (ok != 1) throw EKwCryptError(OpenSSLError("setting up the cipher"));
  // The input is whole blocks already (blank padding), so OpenSSL's own
  // padding stays off in both directions.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

  std::string out(input.size() + kBlockBytes, '\0');
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1)
    throw EKwCryptError(OpenSSLError(encipher ? "enciphering" : "deciphering"));
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written,
                         &tail) != 1)
    throw EKwCryptError(OpenSSLError(encipher ? "enciphering" : "deciphering"));
  out.resize(static_cast<std::size_t>(written + tail));
  return out;
}
