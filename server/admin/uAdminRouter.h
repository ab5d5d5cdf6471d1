#pragma once
// The admin port's routes: GET (and HEAD) of /health, /ready, /metrics and
// /openapi.json. Nothing else: another path answers 404, another verb on a
// known path 405 with "Allow: GET, HEAD". No tokens, no resource names: the
// admin port shares nothing with the REST port's road.
//
// Threads: AnswerAdminRequest from any thread; the routes' functions must be
// safe for concurrent callers.

#include <functional>
#include <string>
#include <vector>

#include "http/uHttpTypes.h"
#include "server/admin/uReadinessProbe.h"

struct TAdminRoutes {
  std::function<TReadiness()> Ready;     // GET /ready
  std::function<std::string()> Metrics;  // GET /metrics: the text format
  std::string OpenApi;                   // GET /openapi.json, built at start-up
  // Origins whose browsers may read /openapi.json (a documentation page on
  // another port or host): the request's Origin, when listed, is answered in
  // Access-Control-Allow-Origin. Empty: no such header.
  std::vector<std::string> OpenApiOrigins;
};

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Fills answer for request. Never raises but std::bad_alloc (a route that
// raises answers 500).
void AnswerAdminRequest(const TAdminRoutes& routes, const THttpRequestFacts& request,
                        THttpAnswer& answer);
