#pragma once
// The TLS server context of the listener: TLS 1.2 and 1.3 only, OpenSSL's
// default cipher suites, the certificate chain and private key from PEM files.

#include <string>

#include <boost/asio/ssl/context.hpp>

// Raises EHttpListenerError (message prefixed with `where`) when a file is
// missing, cannot be loaded, the key file is readable by group or others
// (it must be the owner's only, mode 0600 or 0400), or the key does not
// match the certificate.
boost::asio::ssl::context MakeTlsServerContext(const std::string& certFile,
                                               const std::string& keyFile,
                                               const std::string& where);
