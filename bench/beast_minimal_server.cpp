// A minimal HTTP/1.1 server on Boost.Beast, the yardstick of the HTTP layer's
// benchmark (bench/http_layer_bench.sh): every request is answered with a
// 404 of a fixed short body. "inline" answers on the I/O thread that read the
// request; "pool" hands each request to a worker pool and posts its answer
// back to the connection's strand, as a server whose handlers block must;
// "worker" hands each request to a worker that writes the answer and starts
// the next read itself (one hand-off per request).
//
//   beast_minimal_server PORT inline|pool|worker [IO_THREADS] [WORKERS]
//   (IO_THREADS default: one per CPU the process may use; WORKERS: 4 per CPU)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/uCpuBudget.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

net::thread_pool* gWorkers = nullptr;
bool gWorkerWrites = false;

class TSession : public std::enable_shared_from_this<TSession> {
 public:
  explicit TSession(tcp::socket socket) : FStream(std::move(socket)) {}
  void Read() {
    FRequest = {};
    http::async_read(FStream, FBuffer, FRequest,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       if (gWorkers == nullptr) return self->Answer();
                       if (gWorkerWrites) {
                         net::post(*gWorkers, [self] { self->AnswerOnWorker(); });
                         return;
                       }
                       net::post(*gWorkers, [self] {
                         net::post(self->FStream.get_executor(), [self] { self->Answer(); });
                       });
                     });
  }

 private:
  // The worker writes the answer itself (the connection has no other
  // operation pending) and starts the next read: one hand-off per request.
  void AnswerOnWorker() {
    Prepare();
    beast::error_code ec;
    http::write(FStream.socket(), FAnswer, ec);
    if (!ec && FAnswer.keep_alive()) Read();
  }

  void Prepare() {
    FAnswer = {};
    FAnswer.version(11);
    FAnswer.result(http::status::not_found);
    FAnswer.set(http::field::server, "minimal");
    FAnswer.set(http::field::content_type, "text/html; charset=utf-8");
    FAnswer.keep_alive(FRequest.keep_alive());
    FAnswer.body() = "Resource not found";
    FAnswer.prepare_payload();
  }

  void Answer() {
    Prepare();
    http::async_write(FStream, FAnswer,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (!ec && self->FAnswer.keep_alive()) self->Read();
                      });
  }

  beast::tcp_stream FStream;
  beast::flat_buffer FBuffer;
  http::request<http::string_body> FRequest;
  http::response<http::string_body> FAnswer;
};

// One I/O context per thread, connections dealt out in turn, as VorandLite's
// listener does.
std::vector<std::unique_ptr<net::io_context>> gContexts;
std::size_t gNext = 0;

void Accept(tcp::acceptor& acceptor) {
  auto& io = *gContexts[gNext++ % gContexts.size()];
  acceptor.async_accept(net::make_strand(io), [&](beast::error_code ec, tcp::socket socket) {
    if (!ec) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<TSession>(std::move(socket))->Read();
    }
    Accept(acceptor);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: beast_minimal_server PORT inline|pool|worker [IO_THREADS] [WORKERS]\n");
    return 2;
  }
  const auto port = static_cast<unsigned short>(std::atoi(argv[1]));
  const bool pool = std::string(argv[2]) == "pool" || std::string(argv[2]) == "worker";
  gWorkerWrites = std::string(argv[2]) == "worker";
  const std::size_t cpus = UsableCpuCount();
  const std::size_t ioThreads = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : cpus;
  const std::size_t workers = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 4 * cpus;
  std::unique_ptr<net::thread_pool> workerPool;
  if (pool) {
    workerPool = std::make_unique<net::thread_pool>(workers);
    gWorkers = workerPool.get();
  }
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  for (std::size_t i = 0; i < std::max<std::size_t>(ioThreads, 1); ++i) {
    gContexts.push_back(std::make_unique<net::io_context>(1));
    guards.emplace_back(gContexts.back()->get_executor());
  }
  tcp::acceptor acceptor(*gContexts.front(), {net::ip::make_address("127.0.0.1"), port});
  Accept(acceptor);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < gContexts.size(); ++i)
    threads.emplace_back([io = gContexts[i].get()] { io->run(); });
  gContexts.front()->run();
}
