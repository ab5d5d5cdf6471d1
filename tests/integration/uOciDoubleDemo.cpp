#include "integration/uOciDoubleDemo.h"

#include <filesystem>
#include <stdexcept>

#include <stdlib.h>

#include "integration/uIntegrationKit.h"
#include "support/uOciDouble.h"

TOciDoubleDemo::TOciDoubleDemo() : TOciDoubleDemo(DemoServerOptions()) {}

TOciDoubleDemo::TOciDoubleDemo(TServerOptions options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorand-oci-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  FFolder = pattern;
  FDatabase = FFolder + "/demo.db";
  options.Environment.emplace_back("VORAND_OCI_LIBRARY", TOciDouble::BuiltPath());
  options.Environment.emplace_back("VORAND_OCI_DOUBLE_SERVICES",
                                   std::string(kOciDoubleDemoService) + "=" + FDatabase);
  options.Environment.emplace_back("VORAND_OCI_POOL_MAX", "4");
  FServer = std::make_unique<TServerFixture>(options);
}

TOciDoubleDemo::~TOciDoubleDemo() {
  FServer.reset();
  std::error_code ignored;
  std::filesystem::remove_all(FFolder, ignored);
}

bool TOciDoubleDemo::Prepare() {
  if (!FServer->MakeDataDir()) {
    FError = FServer->Error();
    return false;
  }
  std::error_code failed;
  std::filesystem::copy_file(FServer->DataDir() + "/VorandDemo.db", FDatabase, failed);
  if (!failed) std::filesystem::remove(FServer->DataDir() + "/VorandDemo.db", failed);
  if (failed) {
    FError = "moving the demo database: " + failed.message();
    return false;
  }
  const std::string config = FServer->Root() + "/config.xml";
  const std::string tool = FServer->BinaryDir() + "/vorand-config";
  const std::string steps[] = {
      "'" + tool + "' decipher > '" + config + "'",
      "sed -i 's/Service=\"VorandDemo.db\"/Service=\"" + std::string(kOciDoubleDemoService) +
          "\"/' '" + config + "'",
      "'" + tool + "' encipher '" + config + "'",
  };
  for (const std::string& step : steps) {
    std::string output;
    if (FServer->RunCommand(step, &output) != 0) {
      FError = step + ": " + output;
      return false;
    }
  }
  std::filesystem::remove(config, failed);
  return true;
}
