#include "server/sessions/uSessionSeal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

#include "server/config/uKwCrypto.h"
#include "server/config/uVorandSecrets.h"

namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::string_view kSalt = "VorandLite session store v1";
constexpr std::string_view kNameInfo = "session entry name";
constexpr std::string_view kSealInfo = "session record seal";

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

struct TPkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

template <std::size_t N>
void DeriveKey(std::string_view material, std::string_view info,
               std::array<unsigned char, N>& key) {
  std::unique_ptr<EVP_PKEY_CTX, TPkeyCtxFree> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  std::size_t length = key.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_hkdf_md(ctx.get(), EVP_sha256()) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_salt(ctx.get(), Bytes(kSalt), static_cast<int>(kSalt.size())) <= 0 ||
      EVP_PKEY_CTX_set1_hkdf_key(ctx.get(), Bytes(material), static_cast<int>(material.size())) <=
          0 ||
      EVP_PKEY_CTX_add1_hkdf_info(ctx.get(), Bytes(info), static_cast<int>(info.size())) <= 0 ||
      EVP_PKEY_derive(ctx.get(), key.data(), &length) <= 0 || length != key.size())
    throw EKwCryptError("The session store's keys cannot be derived");
}

std::string KeyMaterial(const TVorandSecrets& secrets) {
  // Each part with its length, so that no two sets of secrets give one text.
  std::string material;
  for (TVorandSecret s :
       {TVorandSecret::TokenKey, TVorandSecret::PasswordKey, TVorandSecret::CryptIV}) {
    const std::string& value = secrets.Get(s);
    material += std::to_string(value.size()) + ":" + value + ";";
  }
  return material;
}

}  // namespace

TSessionSeal::TSessionSeal(const TVorandSecrets& secrets) {
  std::string material = KeyMaterial(secrets);
  DeriveKey(material, kNameInfo, FNameKey);
  DeriveKey(material, kSealInfo, FSealKey);
  OPENSSL_cleanse(material.data(), material.size());
}

TSessionSeal::TSessionSeal(std::string_view keyMaterial) {
  DeriveKey(keyMaterial, kNameInfo, FNameKey);
  DeriveKey(keyMaterial, kSealInfo, FSealKey);
}

TSessionSeal::~TSessionSeal() {
  OPENSSL_cleanse(FNameKey.data(), FNameKey.size());
  OPENSSL_cleanse(FSealKey.data(), FSealKey.size());
}

std::string TSessionSeal::KeyName(std::string_view tokenKey) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), FNameKey.data(), static_cast<int>(FNameKey.size()), Bytes(tokenKey),
            tokenKey.size(), digest, &length))
    throw EKwCryptError("The session entry's name cannot be computed");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  name.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name;
}

std::string TSessionSeal::Seal(std::string_view plain, std::string_view context) const {
  std::string sealed(kNonceSize + plain.size() + kTagSize, '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  if (RAND_bytes(out, static_cast<int>(kNonceSize)) != 1)
    throw EKwCryptError("The random generator failed");
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int final = 0;
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, FSealKey.data(), out) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(context),
                        static_cast<int>(context.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out + kNonceSize, &length, Bytes(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + kNonceSize + length, &final) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out + kNonceSize + plain.size()) != 1)
    throw EKwCryptError("A session record cannot be sealed");
  return sealed;
}

std::optional<std::string> TSessionSeal::Open(std::string_view sealed,
                                              std::string_view context) const {
  if (sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  const std::size_t size = sealed.size() - kNonceSize - kTagSize;
  const unsigned char* in = Bytes(sealed);
  std::string plain(size, '\0');
  auto* out = reinterpret_cast<unsigned char*>(plain.data());
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int final = 0;
  // The tag is only read by the call, but OpenSSL takes it as writable.
  unsigned char tag[kTagSize];
  std::copy(in + kNonceSize + size, in + sealed.size(), tag);
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, FSealKey.data(), in) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(context),
                        static_cast<int>(context.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out, &length, in + kNonceSize, static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out + length, &final) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}
