#pragma once
// The server's settings: the data directory, the enciphered configuration
// file "Vorand.cfg" and the values read from it.
//
// The file is the upper-case hexadecimal text of a TDESCrypt encipherment
// (configuration key and vector from the deployment secrets) of an XML
// document "<CONFIG>...</CONFIG>". The document must begin with its root
// element: its first node is taken as the root, so an XML declaration or a
// comment in front of the root leaves every section unread. With a child
// "FORMAT" the file is sectioned (USERS, DEVICES, EFTPROCESSORS,
// EFTASSIGNMENTS, FLAGS, MESSAGING, DATABASE, SMTP, PORTS, CUSTOMIZATIONS, ADMIN,
// SESSIONS; names in any letter case); without it the root's children are users and
// nothing else is read. Attribute names are matched exactly.
//
// Lifecycle: the settings start at their built-in defaults, are read once by
// the service preparation before the HTTP listener opens, and are read-only
// afterwards, so request threads read them without a lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "common/uKwExcept.h"
#include "server/config/uKwXMLAttributes.h"
#include "server/config/uVorandFiles.h"
#include "server/config/uVorandSecrets.h"
#include "server/config/uVorandUsers.h"

class TKwLogger;

// ---- Settings -------------------------------------------------------------
// Field defaults are the built-in defaults. Where an attribute's default is
// "current", a missing attribute keeps the value the field already has.

struct TVorandDevice {   // a child of "DEVICES"
  std::string DeviceID;  // "deviceid"
  bool Active = true;    // "active"
};

struct TVorandEFTConfig {  // a child of "EFTPROCESSORS"
  bool Active = true;      // "active"
  std::string Name;        // "name"
  std::string Host;        // "host"
  int Port = 80;           // "port"
  std::string Path = "/";  // "path"
  std::string MerchantID;  // "merchantid"
  std::string Password;    // "password"
  int CallbackPort = 0;    // "callbackport"
  bool Tokenized = false;  // "tokenized"
};

struct TVorandEFTAssignments {  // "EFTASSIGNMENTS" (missing attributes give empty texts)
  std::string CC, DC, GC, Chk;  // "cc", "dc", "gc", "chk"
};

struct TVorandFlags {  // "FLAGS" (every attribute defaults to current)
  // Applied to the server logger on every load of a sectioned file; a file
  // without it re-applies the logger's level at load time.
  int LoggingLevel = 1;
  int PromoLoggingLevel = 0;
  int DefaultSbsNo = 1;
  int DefaultStoreNo = 1;
  std::string ECMDir, ECMProcInDir, ECMUsername, ECMPassword;
};

struct TVorandEndPoint {  // a child of MESSAGING's "ENDPOINTS"
  std::string SbsNo;      // "SBSNO"
  std::string StoreNo;    // "STORENO"
  std::string Hostname;   // "HOSTNAME"
  int Port = 7403;        // "PORT"
  std::string Username;   // "USERNAME"
  std::string Password;   // "PASSWORD"
  bool Active = false;    // "ACTIVE"
  // The messaging manager's key: SBSNO, ":", STORENO.
  std::string Key() const { return SbsNo + ":" + StoreNo; }
};

struct TVorandMessaging {  // "MESSAGING", read only when present
  std::string Username;    // "USERNAME" (read only when MESSAGING has child nodes)
  std::string Password;    // "PASSWORD" (same)
  std::vector<TVorandEndPoint> EndPoints;
};

struct TVorandDatabase {            // "DATABASE", read only when present (defaults: current)
  std::string Service = "RPROODS";  // "Service": database service of every session
  std::string Username = "custom";  // "Username": account of the resource sessions
  std::string Password;             // "Password"
  std::string ReportUsername = "reportuser";  // "ReportUsername": the employee check's account
  std::string ReportPassword;                 // "ReportPassword"
};

struct TVorandSMTP {  // "SMTP", read only when present
  std::string Host, Username, Password, DefaultFromAddr, DefaultFromName;  // current
  int Port = 587;                                                          // "Port", current
  bool UseTLS = true;                                                      // "UseTLS", default true
};

struct TVorandPorts {       // "PORTS", read only when present; a value that is not
  int RESTServerPort = 80;  // an integer keeps the current one
  int ScriptServerPort = 21501;
  int MessageServerPort = 21502;
  // What a client may hold of the REST port (an invalid value is reported
  // and the default kept):
  // "MaxConnectionsPerAddress": connections from one client address, 1 to
  // 1000000;
  int MaxConnectionsPerAddress = 1000;
  // "UnlimitedAddresses": IPv4 addresses, separated by commas, exempt from
  // that limit and the reserve (a load balancer in front);
  std::vector<std::string> UnlimitedAddresses;
  // "BodyTimeoutSec" and "BodyMinBytesPerSec": a request body must have
  // arrived BodyTimeoutSec (1 to 3600) after its header, plus a second for
  // every BodyMinBytesPerSec bytes (1 to 1073741824) received.
  int BodyTimeoutSec = 10;
  int BodyMinBytesPerSec = 32 * 1024;
  // "CorsOrigins": origins whose browser pages may call the REST port
  // (preflights answered, the answers readable), separated by blanks or ",";
  // none by default (no CORS at all).
  std::vector<std::string> CorsOrigins;
};

// "ADMIN": the admin listener (health, readiness, metrics, API description).
// Off unless the section is present; with it, "Port" (1 to 65535) and
// "Address" (an IPv4 address) are read, and an invalid value stops the start.
struct TVorandAdmin {
  bool Enabled = false;               // the section is present
  int Port = 9180;                    // "Port"
  std::string Address = "127.0.0.1";  // "Address": loopback unless told otherwise
  // "CorsOrigins": origins ("https://docs.example.com", "http://localhost:8081")
  // whose pages may read /openapi.json, separated by blanks or ","; none by
  // default.
  std::vector<std::string> CorsOrigins;
};

struct TVorandCustomizations {  // "CUSTOMIZATIONS", read only when present
  // Booleans default to false when missing.
  bool CFItemConsolidation = false, CFInvoiceTypeValidation = false, CFAutoReturnInvoice = false,
       CFAskReasonForInvoiceDiscard = false, CFHomeDelivery = false, CFPromoItems = false,
       CFPrintDesigns = false, CFShoePairValidation = false, CFStoreCreditCard = false;
  int CFInvoiceItemLimit = 2147483647;  // current
  // Texts: current.
  std::string CFHDFlagFieldName, CFHDFlagFieldValue, CFHDDeliveryDateFieldName, CFHDDateFormat,
      CFHDStartWith, CFHDEndWith, CFPromoFlagFieldName, CFPromoFlagFieldValues,
      CFPrintReturnDesignName, CFPrintReturnPrinterName, CFPrintExchangeDesignName,
      CFPrintExchangePrinterName, CFPrintDoubleFieldName, CFPrintDoubleValue,
      CFPrintDoubleDesignName, CFPrintDoublePrinterName;
};

// "SESSIONS", read only when present (missing attributes keep the current
// value). Where the session table lives and how long an unused session lasts.
struct TVorandSessionsConfig {
  // "Store": "memory" (any letter case), or the address of a Redis server,
  // "redis://[[user]:password@]host[:port][/db]" (server/config/uRedisAddress.h),
  // shared by every server configured with it and the same secrets. Anything
  // else is invalid. The text may hold a password: never quote it.
  std::string Store = "memory";
  // "IdleMinutes": a session unused for this long ends; 0 keeps it until its
  // logout. 0 to kMaxIdleMinutes.
  int IdleMinutes = 0;
  static constexpr int kMaxIdleMinutes = 525600;  // a year

  bool UsesRedis() const;  // Store names a Redis server
};

struct TVorandSettings {
  bool Sectioned = false;          // the last file read had "FORMAT"
  std::string FormatVersion;       // FORMAT's "version" (read, not used)
  std::vector<TVorandUser> Users;  // in file order, duplicates kept; not consulted by logins
  std::vector<TVorandDevice> Devices;
  std::vector<TVorandEFTConfig> EFTProcessors;
  TVorandEFTAssignments EFTAssignments;
  TVorandFlags Flags;
  TVorandMessaging Messaging;
  TVorandDatabase Database;
  TVorandSMTP SMTP;
  TVorandPorts Ports;
  TVorandCustomizations Customizations;
  TVorandAdmin Admin;
  TVorandSessionsConfig Sessions;
};

// ---- Reading --------------------------------------------------------------

struct TConfigReadOptions {
  // Receives the "LoggingLevel" (SetLogLevel) and the exc line of a failing
  // user element. Null: neither (the check tool).
  TKwLogger* Logger = nullptr;
  // Null: an invalid value raises EVorandConfigError. Otherwise every
  // invalid value is recorded here and its default used.
  std::vector<std::string>* Problems = nullptr;
  // When set: whether a file was read (false: it was missing or empty and
  // the built-in defaults apply).
  bool* FileRead = nullptr;
};

// Reads the data directory's configuration file (ConfigFilePath(subFolder))
// on top of `current` and returns the result; logs to and sets the level of
// `logger`. A missing or empty file gives `current` and one level-0 line
// saying so. Raises EVorandSecretsError when the configuration key or vector
// is missing, EVorandConfigError when the file cannot be read, deciphered
// (bad hexadecimal text; no "</CONFIG>", as with a wrong key) or parsed, or
// holds an invalid attribute value (the message names the file and the
// element). fileRead, when given, tells whether a file was read. Service
// thread.
TVorandSettings LoadConfig(const TVorandSecrets& secrets, const TVorandSettings& current,
                           TKwLogger& logger, std::string_view subFolder = {},
                           bool* fileRead = nullptr);
// The same for a file at any path.
TVorandSettings LoadConfigFile(const std::string& path, const TVorandSecrets& secrets,
                               const TVorandSettings& current, const TConfigReadOptions& options);

// The XML text of an existing, non-empty file: deciphered, trimmed, cut after
// the first "</CONFIG>". Raises as LoadConfigFile; `path` names the file in
// messages. fileText is the file's content.
std::string ConfigXmlOfFileText(std::string_view fileText, const TDESCrypt& crypt,
                                const std::string& path);
// The file's deciphered text, trimmed but not cut (the administrator's
// view). Raises EVorandConfigError when the file is missing or undecipherable.
std::string DecipherConfigFile(const std::string& path, const TVorandSecrets& secrets);

// Parses XML text (cut already) and reads the settings on top of `current`.
// Raises EVorandConfigError when the text is not well-formed XML.
TVorandSettings ReadConfigText(std::string_view xmlText, const TVorandSettings& current,
                               const std::string& path, const TConfigReadOptions& options);
// Reads a parsed document (root = the document's first node).
TVorandSettings ReadConfigDocument(const pugi::xml_document& doc, const TVorandSettings& current,
                                   const TConfigReadOptions& options);

// ---- Section readers (sectioned layout; a null node reads as absent) ------------

std::vector<TVorandUser> ReadUsersSection(const pugi::xml_node& usersNode,
                                          const TConfigReadOptions& options);
std::vector<TVorandDevice> ReadDevicesSection(const pugi::xml_node& node,
                                              const TXMLAttrReader& reader);
std::vector<TVorandEFTConfig> ReadEFTProcessorsSection(const pugi::xml_node& node,
                                                       const TXMLAttrReader& reader);
TVorandEFTAssignments ReadEFTAssignmentsSection(const pugi::xml_node& node,
                                                const TXMLAttrReader& reader);
TVorandFlags ReadFlagsSection(const pugi::xml_node& node, const TVorandFlags& current,
                              const TXMLAttrReader& reader);
TVorandMessaging ReadMessagingSection(const pugi::xml_node& node, const TXMLAttrReader& reader);
TVorandDatabase ReadDatabaseSection(const pugi::xml_node& node, const TVorandDatabase& current,
                                    const TXMLAttrReader& reader);
TVorandSMTP ReadSMTPSection(const pugi::xml_node& node, const TVorandSMTP& current,
                            const TXMLAttrReader& reader);
TVorandPorts ReadPortsSection(const pugi::xml_node& node, const TVorandPorts& current,
                              const TXMLAttrReader& reader);
TVorandAdmin ReadAdminSection(const pugi::xml_node& node, const TXMLAttrReader& reader);
TVorandCustomizations ReadCustomizationsSection(const pugi::xml_node& node,
                                                const TVorandCustomizations& current,
                                                const TXMLAttrReader& reader);
// Reports (see TXMLAttrReader) a Store that is neither "memory" nor a valid
// Redis address, and an IdleMinutes that is not an integer from 0 to
// kMaxIdleMinutes; the messages never quote the Store text.
TVorandSessionsConfig ReadSessionsSection(const pugi::xml_node& node,
                                          const TVorandSessionsConfig& current,
                                          const TXMLAttrReader& reader);

// ---- Writing (administrator tool, demo set-up; the server never writes) ----------

// Upper-case hexadecimal text of xmlText enciphered with the configuration
// key. Raises EVorandSecretsError when key or vector is missing.
std::string EncipherConfigText(std::string_view xmlText, const TVorandSecrets& secrets);
// Checks xmlText (well-formed, ends its root with "</CONFIG>", every
// attribute value valid) and writes its encipherment to path (mode 0600 for
// a new file, the old mode for a replaced one) through a temporary file
// renamed into place. Raises EVorandConfigError listing the problems instead
// of writing a file the server would refuse.
void EncipherConfigFile(std::string_view xmlText, const std::string& path,
                        const TVorandSecrets& secrets);

// What CheckConfigText found: invalid values (which stop the server) and
// notes (which do not, but usually are mistakes).
struct TConfigCheck {
  TVorandSettings Settings;
  std::vector<std::string> Problems;
  std::vector<std::string> Notes;
  bool Ok() const { return Problems.empty(); }
};
// Checks an XML text as the server would read it (cut after "</CONFIG>"),
// listing every invalid value instead of stopping at the first. Never raises
// for content problems.
TConfigCheck CheckConfigText(std::string_view xmlText);
