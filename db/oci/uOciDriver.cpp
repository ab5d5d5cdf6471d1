#include "db/oci/uOciDriver.h"

#include "db/uDbError.h"

namespace {

class TOciDriver final : public TDbDriver {
 public:
  std::unique_ptr<TDbConnection> Connect(const TDbLogon& logon) override {
    throw EDatabaseError(DbErrorCode::kClientUnavailable,
                         "Oracle client support is not available in this build (service \"" +
                             logon.Location +
                             "\"); name an embedded database file (see README, section Database)");
  }
  std::string_view Name() const noexcept override { return "oracle"; }
};

}  // namespace

std::unique_ptr<TDbDriver> NewOciDriver() { return std::make_unique<TOciDriver>(); }
