#include "http/uHttpTlsContext.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "http/uHttpListenerError.h"

namespace {

constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

std::string LastTlsError() {
  std::array<char, 256> buf{};
  ERR_error_string_n(ERR_get_error(), buf.data(), buf.size());
  return std::string(buf.data());
}

// The private key's PEM text. The file must be readable by its owner only;
// the mode is checked on the opened descriptor, so the file checked is the
// file read.
std::string ReadPrivateKeyFile(const std::string& keyFile, const std::string& where) {
  const int fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EHttpListenerError(where + "the private key \"" + keyFile +
                             "\" cannot be opened: " + std::strerror(errno));
  std::string text;
  try {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
      throw EHttpListenerError(where + "the private key \"" + keyFile +
                               "\" cannot be inspected: " + std::strerror(errno));
    if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
      throw EHttpListenerError(where + "the private key \"" + keyFile +
                               "\" is readable by group or others; allow the owner only "
                               "(chmod 600)");
    std::array<char, 4096> buf{};
    for (;;) {
      const ssize_t n = ::read(fd, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0)
        throw EHttpListenerError(where + "the private key \"" + keyFile +
                                 "\" cannot be read: " + std::strerror(errno));
      if (n == 0) break;
      text.append(buf.data(), static_cast<std::size_t>(n));
    }
    OPENSSL_cleanse(buf.data(), buf.size());
  } catch (...) {
    ::close(fd);
    OPENSSL_cleanse(text.data(), text.size());
    throw;
  }
  ::close(fd);
  return text;
}

// Loads the private key from its PEM text into ctx; false when it is no key.
bool UsePrivateKeyText(SSL_CTX* ctx, const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return false;
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return false;
  const bool used = SSL_CTX_use_PrivateKey(ctx, key) == 1;
  EVP_PKEY_free(key);
  return used;
}

}  // namespace

boost::asio::ssl::context MakeTlsServerContext(const std::string& certFile,
                                               const std::string& keyFile,
                                               const std::string& where) {
  for (const auto* file : {&certFile, &keyFile})
    if (!std::filesystem::exists(*file))
      throw EHttpListenerError(where + "the TLS file \"" + *file + "\" was not found");
  boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
  SSL_CTX* ctx = context.native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(
      ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  // TLS 1.2 offers forward secrecy and authenticated encryption only (ECDHE
  // key exchange, AES-GCM or ChaCha20-Poly1305); TLS 1.3 keeps OpenSSL's
  // suites, which are all of that kind.
  if (SSL_CTX_set_cipher_list(ctx, kTls12Ciphers) != 1)
    throw EHttpListenerError(where + "the TLS 1.2 cipher list is refused: " + LastTlsError());
  SSL_CTX_set1_groups_list(ctx, "X25519:prime256v1:secp384r1");
  // A connection between reads holds no read or write buffer: idle and
  // stalled connections cost little memory.
  SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
    throw EHttpListenerError(where + "the certificate \"" + certFile +
                             "\" cannot be loaded: " + LastTlsError());
  std::string pem = ReadPrivateKeyFile(keyFile, where);
  const bool used = UsePrivateKeyText(ctx, pem);
  OPENSSL_cleanse(pem.data(), pem.size());
  if (!used)
    throw EHttpListenerError(where + "the private key \"" + keyFile +
                             "\" cannot be loaded: " + LastTlsError());
  if (SSL_CTX_check_private_key(ctx) != 1)
    throw EHttpListenerError(where + "the private key \"" + keyFile +
                             "\" does not match the certificate");
  return context;
}
