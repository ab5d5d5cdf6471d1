#include "uOciDoubleServer.h"

#include <filesystem>

#include "support/uOciDouble.h"

TOciDoubleServer::TOciDoubleServer(TServerOptions options, const std::string& library,
                                   const std::string& faults) {
  FDatabase = (FFolder.Path() / "demo.db").string();
  options.Environment.emplace_back("VORAND_OCI_LIBRARY",
                                   library.empty() ? TOciDouble::BuiltPath() : library);
  options.Environment.emplace_back("VORAND_OCI_DOUBLE_SERVICES",
                                   std::string(kService) + "=" + FDatabase);
  options.Environment.emplace_back("VORAND_OCI_POOL_MAX", "4");
  if (!faults.empty()) options.Environment.emplace_back("VORAND_OCI_DOUBLE_FAULTS", faults);
  // The configuration names the Oracle identifier instead of the file.
  options.EditConfig = [](std::string& xml) {
    const std::string file = "Service=\"VorandDemo.db\"";
    for (auto at = xml.find(file); at != std::string::npos; at = xml.find(file, at)) {
      xml.replace(at, file.size(), std::string("Service=\"") + kService + "\"");
    }
  };
  FServer = std::make_unique<TServerFixture>(std::move(options));
}

TOciDoubleServer::~TOciDoubleServer() { FServer.reset(); }

bool TOciDoubleServer::Prepare() {
  if (!FServer->MakeDataDir()) {
    FError = FServer->Error();
    return false;
  }
  // The demo's file moves behind the double.
  std::error_code ec;
  const std::string demo = FServer->DataDir() + "/VorandDemo.db";
  if (!std::filesystem::exists(FDatabase)) {
    std::filesystem::copy_file(demo, FDatabase, ec);
    if (!ec) std::filesystem::remove(demo, ec);
    if (ec) {
      FError = "cannot move the demo database: " + ec.message();
      return false;
    }
  }
  return true;
}

bool TOciDoubleServer::Start() {
  if (!Prepare()) return false;
  if (!FServer->Start()) {
    FError = FServer->Error();
    return false;
  }
  return true;
}
