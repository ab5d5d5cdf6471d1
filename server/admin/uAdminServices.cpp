#include "server/admin/uAdminServices.h"

#include "db/uDbEnvironment.h"
#include "server/admin/uCountingDbDriver.h"
#include "server/admin/uOpenApiDocument.h"

namespace {

TReadinessProbe::TLogonCheck ResourceLogon(TDbEnvironment& db, const TVorandDatabase& database) {
  return [&db, database] {
    // Connected and let go again: the logon is what is probed.
    db.Connect(database.Service, database.Username, database.Password);
  };
}

}  // namespace

TAdminServices::TAdminServices(TAdminDependencies dependencies)
    : FDeps(std::move(dependencies)),
      FMetrics(FDeps.Sources),
      FProbe(ResourceLogon(FDeps.Db, FDeps.Database), FDeps.LogDir),
      FListener(FDeps.Settings,
                TAdminRoutes{
                    .Ready = [this] { return FProbe.Check(); },
                    .Metrics = [this] { return FMetrics.Render(); },
                    .OpenApi = BuildOpenApiDocument(FDeps.Factory, FDeps.Version,
                                                    TOpenApiServer{FDeps.RestPort, FDeps.RestTls}),
                    .OpenApiOrigins = FDeps.Settings.CorsOrigins,
                }) {}

TAdminServices::~TAdminServices() { Stop(); }

std::shared_ptr<TDbDriver> TAdminServices::WrapDriver(std::shared_ptr<TDbDriver> inner) {
  return NewCountingDbDriver(std::move(inner), FMetrics.DbErrors());
}

void TAdminServices::Start() { FListener.Start(); }

void TAdminServices::Stop() noexcept { FListener.Stop(); }
