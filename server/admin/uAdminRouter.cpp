#include "server/admin/uAdminRouter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

enum class TAdminRoute { Health, Ready, Metrics, OpenApi };

struct TRouteEntry {
  std::string_view Path;
  TAdminRoute Route;
};

constexpr std::array<TRouteEntry, 4> kRoutes = {{
    {"/health", TAdminRoute::Health},
    {"/ready", TAdminRoute::Ready},
    {"/metrics", TAdminRoute::Metrics},
    {"/openapi.json", TAdminRoute::OpenApi},
}};

void Text(THttpAnswer& answer, int status, std::string body, const char* type) {
  answer.SetResponseNo(status);
  answer.ContentText = std::move(body);
  answer.ContentType = type;
  answer.ContentLength = -1;
  answer.TextBody = true;
}

constexpr const char* kPlain = "text/plain; charset=utf-8";

void Answer(const TAdminRoutes& routes, TAdminRoute route, const THttpRequestFacts& request,
            THttpAnswer& answer) {
  switch (route) {
    case TAdminRoute::Health:
      Text(answer, 200, "ok\n", kPlain);
      return;
    case TAdminRoute::Ready: {
      const TReadiness r = routes.Ready ? routes.Ready() : TReadiness{true, "ready"};
      Text(answer, r.Ready ? 200 : 503, r.Reason + "\n", kPlain);
      if (!r.Ready) answer.ResponseText = r.Reason;
      return;
    }
    case TAdminRoute::Metrics:
      Text(answer, 200, routes.Metrics ? routes.Metrics() : std::string(), kMetricsContentType);
      return;
    case TAdminRoute::OpenApi:
      Text(answer, 200, routes.OpenApi, "application/json");
      if (!routes.OpenApiOrigins.empty()) {
        answer.SetHeader("Vary", "Origin");
        const std::optional<std::string_view> origin = request.Header("Origin");
        if (origin && std::find(routes.OpenApiOrigins.begin(), routes.OpenApiOrigins.end(),
                                *origin) != routes.OpenApiOrigins.end())
          answer.SetHeader("Access-Control-Allow-Origin", std::string(*origin));
      }
      return;
  }
}

}  // namespace

void AnswerAdminRequest(const TAdminRoutes& routes, const THttpRequestFacts& request,
                        THttpAnswer& answer) {
  answer.SetHeader("Cache-Control", "no-store");
  for (const TRouteEntry& entry : kRoutes) {
    if (entry.Path != request.Document) continue;
    if (request.Command != "GET" && request.Command != "HEAD") {
      Text(answer, 405, "Method not allowed\n", kPlain);
      answer.SetHeader("Allow", "GET, HEAD");
      return;
    }
    try {
      Answer(routes, entry.Route, request, answer);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      Text(answer, 500, std::string("The admin route failed: ") + e.what() + "\n", kPlain);
    }
    return;
  }
  Text(answer, 404, "Not found\n", kPlain);
}
