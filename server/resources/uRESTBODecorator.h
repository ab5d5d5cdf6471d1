#pragma once
// The script processor of script-backed reads and the decorator that
// supplies it. This server configures no decorator; the interface is what a
// processor must offer so that RunReadScript can drive it.

#include <memory>
#include <string>
#include <string_view>

class TVorandAuthentication;  // server/sessions/uVorandAuthentication.h

// A script processor: runs one read script and reports its outcome in the
// user variables "RESPONSECODE" and "RESPONSEBODY". Used by one thread.
class TVorandScriptLanguageCommon {
 public:
  virtual ~TVorandScriptLanguageCommon() = default;
  virtual void SetAuthentication(TVorandAuthentication* authentication) = 0;
  virtual void SetIncludeUnAliasedAttributes(bool value) = 0;
  virtual void SetScriptVar(std::string_view name, std::string_view value) = 0;
  virtual std::string ScriptVar(std::string_view name) const = 0;
  virtual void SetScript(std::string_view script) = 0;
  virtual void OpenScript() = 0;
  // Runs the script; raises on a script error (EHTTPResponseException
  // descendants carry their status).
  virtual void Execute(bool resetAllValues) = 0;
  virtual std::string ErrorMessage() const = 0;
  virtual int ResponseCode() const = 0;
};

// Supplies script processors. Owned by the resource object it is set on.
class TRESTBODecorator {
 public:
  virtual ~TRESTBODecorator() = default;
  // A new processor, owned by the caller.
  virtual std::unique_ptr<TVorandScriptLanguageCommon> CreateProcessor() = 0;
};
