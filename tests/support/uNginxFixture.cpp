#include "uNginxFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "uChildProcess.h"
#include "uServerFixture.h"
#include "uTestFiles.h"

std::string TNginxFixture::Binary() { return FindProgram("nginx"); }

std::string TNginxFixture::ConfigText(const std::vector<int>& upstreamPorts, int port,
                                      const std::string& folder) {
  std::ostringstream c;
  c << "daemon off;\n"
    << "master_process off;\n"
    << "pid " << folder << "/nginx.pid;\n"
    << "error_log " << folder << "/error.log warn;\n"
    << "events { worker_connections 256; }\n"
    << "http {\n"
    << "  access_log off;\n"
    << "  client_body_temp_path " << folder << "/body;\n"
    << "  proxy_temp_path " << folder << "/proxy;\n"
    << "  fastcgi_temp_path " << folder << "/fastcgi;\n"
    << "  uwsgi_temp_path " << folder << "/uwsgi;\n"
    << "  scgi_temp_path " << folder << "/scgi;\n"
    << "  upstream vorand {\n";
  for (int p : upstreamPorts) c << "    server 127.0.0.1:" << p << " max_fails=0;\n";
  c << "    keepalive 16;\n"
    << "  }\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << port << ";\n"
    << "    location / {\n"
    << "      proxy_pass http://vorand;\n"
    << "      proxy_http_version 1.1;\n"
    << "      proxy_set_header Connection \"\";\n"
    << "      proxy_set_header X-Forwarded-For $remote_addr;\n"
    << "      proxy_set_header X-Forwarded-Proto $scheme;\n"
    << "      proxy_next_upstream error;\n"
    << "      add_header X-Upstream $upstream_addr always;\n"
    << "    }\n"
    << "  }\n"
    << "}\n";
  return c.str();
}

TNginxFixture::TNginxFixture(std::vector<int> upstreamPorts)
    : FUpstreams(std::move(upstreamPorts)),
      FPort(FreeLoopbackPort()),
      FFolder(MakeTempFolder("vorand-nginx")) {}

TNginxFixture::~TNginxFixture() {
  Stop();
  std::error_code ec;
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ec);
}

bool TNginxFixture::Start() {
  if (FPid > 0) return true;
  const std::string binary = Binary();
  if (binary.empty() || FFolder.empty()) {
    FError = "nginx is not installed, or no temporary folder";
    return false;
  }
  const std::string conf = FFolder + "/nginx.conf";
  std::ofstream(conf) << ConfigText(FUpstreams, FPort, FFolder);
  FPid = SpawnChild({binary, "-p", FFolder, "-c", conf, "-e", FFolder + "/error.log"},
                    FFolder + "/nginx.out");
  if (WaitUntilListening(FPid, FPort, std::chrono::seconds(10))) return true;
  FError = "nginx did not start: " + ReadFileBytes(FFolder + "/error.log") +
           ReadFileBytes(FFolder + "/nginx.out");
  StopChild(FPid);
  return false;
}

void TNginxFixture::Stop() { StopChild(FPid); }

std::unique_ptr<httplib::Client> TNginxFixture::NewClient() const {
  auto client = std::make_unique<httplib::Client>("http://127.0.0.1:" + std::to_string(FPort));
  client->set_connection_timeout(5, 0);
  client->set_read_timeout(30, 0);
  client->set_keep_alive(true);
  return client;
}
