#include "http/uHttpTlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <array>
#include <filesystem>

#include "http/uHttpListener.h"

namespace {

std::string LastTlsError() {
  std::array<char, 256> buf{};
  ERR_error_string_n(ERR_get_error(), buf.data(), buf.size());
  return std::string(buf.data());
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
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
    throw EHttpListenerError(where + "the certificate \"" + certFile +
                             "\" cannot be loaded: " + LastTlsError());
  if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    throw EHttpListenerError(where + "the private key \"" + keyFile +
                             "\" cannot be loaded: " + LastTlsError());
  if (SSL_CTX_check_private_key(ctx) != 1)
    throw EHttpListenerError(where + "the private key \"" + keyFile +
                             "\" does not match the certificate");
  return context;
}
