#pragma once
// One client connection: reads requests (header limits while reading, then
// the body within the body budget), hands each to a worker, and writes the
// answers back in order on the connection's strand. Idle and slow
// connections hold no thread.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "http/uHttpConnections.h"

// Starts serving an accepted socket (whose executor is a strand of its own).
void StartPlainSession(boost::asio::ip::tcp::socket socket, THttpServerContext& context);
void StartTlsSession(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                     THttpServerContext& context);
