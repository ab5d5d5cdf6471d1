#pragma once
// THTTPWindowsServerTemplate: the service host. It owns the HTTP(S) listener
// and forwards every listener event to the attached server logic; both the
// systemd service and the console host drive it through InitService,
// PrepareService, StartupHTTPServer, ShutdownHTTPServer and CleanupService, in
// that order.
//
// Threads: the lifecycle operations run on the service thread (or the console
// host's main thread); the Dispatch operations run on connection threads.

#include <cstdint>
#include <memory>
#include <string>

#include "http/uHttpListener.h"

class TKwLogger;
#include "server/host/uHTTPWindowsServerLogic.h"
#include "server/host/uHostSettings.h"

class THTTPWindowsServerTemplate {
 public:
  // ServiceCreate: name and display name. logger (the server's, which must
  // outlive the host) takes the listener's failures and notices.
  explicit THTTPWindowsServerTemplate(TKwLogger& logger);
  virtual ~THTTPWindowsServerTemplate();
  THTTPWindowsServerTemplate(const THTTPWindowsServerTemplate&) = delete;
  THTTPWindowsServerTemplate& operator=(const THTTPWindowsServerTemplate&) = delete;

  TKwLogger& Logger() const { return FLogger; }

  // Not owned; set once, right after the host is created.
  THTTPWindowsServerLogic* ServerLogic() const { return FServerLogic; }
  void SetServerLogic(THTTPWindowsServerLogic* logic) { FServerLogic = logic; }

  // The names, port and listener settings; the logic is given this record
  // (not the host) and its preparation fills it.
  THostSettings& Settings() { return FSettings; }

  // The listener port, 1 to 65535 (StartupHTTPServer refuses others).
  std::int32_t PortNum() const { return FSettings.PortNum; }
  void SetPortNum(std::int32_t value) { FSettings.PortNum = value; }

  const std::string& Name() const { return FSettings.Name; }
  void SetName(std::string name) { FSettings.Name = std::move(name); }
  const std::string& DisplayName() const { return FSettings.DisplayName; }

  // The listener's settings (TLS, bind address, limits). The port is taken
  // from PortNum at start-up.
  THttpListenerOptions& ListenerOptions() { return FSettings.ListenerOptions; }

  // ---- Slots, in order ----------------------------------------------------
  virtual void DispatchCommandGet(const THttpRequestFacts& request, THttpAnswer& answer);
  virtual void DispatchCommandError(const THttpRequestFacts& request, THttpAnswer& answer,
                                    const std::exception& error);
  virtual void DispatchCommandOther(const THttpRequestFacts& request, THttpAnswer& answer);
  virtual void ApplyClassValues();
  virtual void CleanupService();
  virtual void InitService();
  virtual void PrepareService();
  // Starts the listener unless it is active. Raises EHttpListenerError (a
  // port outside 1 to 65535, TLS files, port in use, no permission).
  virtual void StartupHTTPServer();
  // Stops the listener; requests in flight finish first (bounded). Never
  // raises.
  virtual void ShutdownHTTPServer();

  bool ListenerActive() const { return FListener && FListener->Active(); }
  // The port the listener is bound to; 0 when it is not active.
  int BoundPort() const { return FListener ? FListener->BoundPort() : 0; }

 private:
  // Routes a request to DispatchCommandGet or DispatchCommandOther and turns
  // an escaped failure into DispatchCommandError plus a 500 answer.
  void OnRequest(const THttpRequestFacts& request, THttpAnswer& answer) noexcept;

  TKwLogger& FLogger;
  THTTPWindowsServerLogic* FServerLogic = nullptr;
  THostSettings FSettings;
  std::unique_ptr<THttpListener> FListener;
};
