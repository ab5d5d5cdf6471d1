// The readers of the configuration file's sections (declared in uVorandConfig.h).

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "server/config/uRedisAddress.h"
#include "server/config/uVorandConfig.h"

namespace {

template <class TSection>
struct TTextField {
  const char* Name;
  std::string TSection::*Field;
};

template <class TSection>
struct TBoolField {
  const char* Name;
  bool TSection::*Field;
};

constexpr TTextField<TVorandFlags> kFlagTexts[] = {
    {"ECMDir", &TVorandFlags::ECMDir},
    {"ECMProcInDir", &TVorandFlags::ECMProcInDir},
    {"ECMUsername", &TVorandFlags::ECMUsername},
    {"ECMPassword", &TVorandFlags::ECMPassword},
};
static_assert(std::size(kFlagTexts) == 4);

constexpr TTextField<TVorandSMTP> kSMTPTexts[] = {
    {"Host", &TVorandSMTP::Host},
    {"Username", &TVorandSMTP::Username},
    {"Password", &TVorandSMTP::Password},
    {"DefaultFromAddr", &TVorandSMTP::DefaultFromAddr},
    {"DefaultFromName", &TVorandSMTP::DefaultFromName},
};
static_assert(std::size(kSMTPTexts) == 5);

constexpr TTextField<TVorandDatabase> kDatabaseTexts[] = {
    {"Service", &TVorandDatabase::Service},
    {"Username", &TVorandDatabase::Username},
    {"Password", &TVorandDatabase::Password},
    {"ReportUsername", &TVorandDatabase::ReportUsername},
    {"ReportPassword", &TVorandDatabase::ReportPassword},
};
static_assert(std::size(kDatabaseTexts) == 5);

using TCustom = TVorandCustomizations;
constexpr TBoolField<TCustom> kCustomBools[] = {
    {"CFItemConsolidation", &TCustom::CFItemConsolidation},
    {"CFInvoiceTypeValidation", &TCustom::CFInvoiceTypeValidation},
    {"CFAutoReturnInvoice", &TCustom::CFAutoReturnInvoice},
    {"CFAskReasonForInvoiceDiscard", &TCustom::CFAskReasonForInvoiceDiscard},
    {"CFHomeDelivery", &TCustom::CFHomeDelivery},
    {"CFPromoItems", &TCustom::CFPromoItems},
    {"CFPrintDesigns", &TCustom::CFPrintDesigns},
    {"CFShoePairValidation", &TCustom::CFShoePairValidation},
    {"CFStoreCreditCard", &TCustom::CFStoreCreditCard},
};
static_assert(std::size(kCustomBools) == 9);

constexpr TTextField<TCustom> kCustomTexts[] = {
    {"CFHDFlagFieldName", &TCustom::CFHDFlagFieldName},
    {"CFHDFlagFieldValue", &TCustom::CFHDFlagFieldValue},
    {"CFHDDeliveryDateFieldName", &TCustom::CFHDDeliveryDateFieldName},
    {"CFHDDateFormat", &TCustom::CFHDDateFormat},
    {"CFHDStartWith", &TCustom::CFHDStartWith},
    {"CFHDEndWith", &TCustom::CFHDEndWith},
    {"CFPromoFlagFieldName", &TCustom::CFPromoFlagFieldName},
    {"CFPromoFlagFieldValues", &TCustom::CFPromoFlagFieldValues},
    {"CFPrintReturnDesignName", &TCustom::CFPrintReturnDesignName},
    {"CFPrintReturnPrinterName", &TCustom::CFPrintReturnPrinterName},
    {"CFPrintExchangeDesignName", &TCustom::CFPrintExchangeDesignName},
    {"CFPrintExchangePrinterName", &TCustom::CFPrintExchangePrinterName},
    {"CFPrintDoubleFieldName", &TCustom::CFPrintDoubleFieldName},
    {"CFPrintDoubleValue", &TCustom::CFPrintDoubleValue},
    {"CFPrintDoubleDesignName", &TCustom::CFPrintDoubleDesignName},
    {"CFPrintDoublePrinterName", &TCustom::CFPrintDoublePrinterName},
};
static_assert(std::size(kCustomTexts) == 16);

// Texts whose default is the current value.
template <class TSection, std::size_t N>
void ReadTexts(const pugi::xml_node& node, const TTextField<TSection> (&fields)[N],
               TSection& section, const TXMLAttrReader& reader) {
  for (const auto& f : fields) section.*f.Field = reader.Text(node, f.Name, section.*f.Field);
}

// A port attribute: read as text with the default "none"; a text that is not
// an integer keeps the current value.
int ReadPort(const pugi::xml_node& node, const char* name, int current,
             const TXMLAttrReader& reader) {
  const std::string text = reader.Text(node, name, "none");
  return ParseInt32(text).value_or(current);
}

// An integer attribute within lo..hi; outside it is reported and current kept.
int ReadBoundedInt(const pugi::xml_node& node, const char* name, int current, int lo, int hi,
                   const TXMLAttrReader& reader) {
  const int value = reader.Int(node, name, current);
  if (value >= lo && value <= hi) return value;
  reader.Report(std::string("Invalid value found in ") + name + ": \"" + std::to_string(value) +
                    "\" (" + std::to_string(lo) + " to " + std::to_string(hi) + ")",
                node);
  return current;
}

}  // namespace

std::vector<TVorandUser> ReadUsersSection(const pugi::xml_node& usersNode,
                                          const TConfigReadOptions& options) {
  const TXMLAttrReader reader =
      options.Problems ? TXMLAttrReader(*options.Problems) : TXMLAttrReader();
  std::vector<TVorandUser> users;
  for (pugi::xml_node child = usersNode.first_child(); child; child = child.next_sibling()) {
    TVorandUser user;
    try {
      user.ReadFromNode(child, reader);
    } catch (const std::exception& e) {
      if (options.Logger != nullptr)
        options.Logger->exc(e, std::string(TVorandUser::ClassName()) + ".ReadFromNode");
      throw;
    }
    users.push_back(std::move(user));
  }
  return users;
}

std::vector<TVorandDevice> ReadDevicesSection(const pugi::xml_node& node,
                                              const TXMLAttrReader& reader) {
  std::vector<TVorandDevice> devices;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    TVorandDevice device;
    device.DeviceID = reader.Text(child, "deviceid", "");
    device.Active = reader.Bool(child, "active", true);
    devices.push_back(std::move(device));
  }
  return devices;
}

std::vector<TVorandEFTConfig> ReadEFTProcessorsSection(const pugi::xml_node& node,
                                                       const TXMLAttrReader& reader) {
  std::vector<TVorandEFTConfig> processors;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    TVorandEFTConfig eft;
    eft.Active = reader.Bool(child, "active", true);
    eft.Name = reader.Text(child, "name", "");
    eft.Host = reader.Text(child, "host", "");
    eft.Port = reader.Int(child, "port", 80);
    eft.Path = reader.Text(child, "path", "/");
    eft.MerchantID = reader.Text(child, "merchantid", "");
    eft.Password = reader.Text(child, "password", "");
    eft.CallbackPort = reader.Int(child, "callbackport", 0);
    eft.Tokenized = reader.Bool(child, "tokenized", false);
    processors.push_back(std::move(eft));
  }
  return processors;
}

TVorandEFTAssignments ReadEFTAssignmentsSection(const pugi::xml_node& node,
                                                const TXMLAttrReader& reader) {
  TVorandEFTAssignments a;
  a.CC = reader.Text(node, "cc", "");
  a.DC = reader.Text(node, "dc", "");
  a.GC = reader.Text(node, "gc", "");
  a.Chk = reader.Text(node, "chk", "");
  return a;
}

TVorandFlags ReadFlagsSection(const pugi::xml_node& node, const TVorandFlags& current,
                              const TXMLAttrReader& reader) {
  TVorandFlags flags = current;
  flags.LoggingLevel = reader.Int(node, "LoggingLevel", current.LoggingLevel);
  flags.PromoLoggingLevel = reader.Int(node, "PromoLoggingLevel", current.PromoLoggingLevel);
  flags.DefaultSbsNo = reader.Int(node, "DefaultSbsNo", current.DefaultSbsNo);
  flags.DefaultStoreNo = reader.Int(node, "DefaultStoreNo", current.DefaultStoreNo);
  ReadTexts(node, kFlagTexts, flags, reader);
  return flags;
}

TVorandMessaging ReadMessagingSection(const pugi::xml_node& node, const TXMLAttrReader& reader) {
  TVorandMessaging messaging;
  if (node.first_child()) {
    messaging.Username = reader.Text(node, "USERNAME", "");
    messaging.Password = reader.Text(node, "PASSWORD", "");
  }
  const pugi::xml_node endPoints = FindChildNode(node, "ENDPOINTS");
  for (pugi::xml_node child = endPoints.first_child(); child; child = child.next_sibling()) {
    TVorandEndPoint ep;
    ep.SbsNo = reader.Text(child, "SBSNO", "");
    ep.StoreNo = reader.Text(child, "STORENO", "");
    ep.Hostname = reader.Text(child, "HOSTNAME", "");
    ep.Port = reader.Int(child, "PORT", 7403);
    ep.Username = reader.Text(child, "USERNAME", "");
    ep.Password = reader.Text(child, "PASSWORD", "");
    ep.Active = reader.Bool(child, "ACTIVE", false);
    messaging.EndPoints.push_back(std::move(ep));
  }
  return messaging;
}

TVorandDatabase ReadDatabaseSection(const pugi::xml_node& node, const TVorandDatabase& current,
                                    const TXMLAttrReader& reader) {
  TVorandDatabase db = current;
  ReadTexts(node, kDatabaseTexts, db, reader);
  return db;
}

TVorandSMTP ReadSMTPSection(const pugi::xml_node& node, const TVorandSMTP& current,
                            const TXMLAttrReader& reader) {
  TVorandSMTP smtp = current;
  ReadTexts(node, kSMTPTexts, smtp, reader);
  smtp.Port = reader.Int(node, "Port", current.Port);
  smtp.UseTLS = reader.Bool(node, "UseTLS", true);
  return smtp;
}

namespace {

// An origin as browsers send it: scheme, host and an optional port, nothing
// after them.
bool IsOrigin(std::string_view text) {
  std::string_view rest;
  if (text.rfind("http://", 0) == 0)
    rest = text.substr(7);
  else if (text.rfind("https://", 0) == 0)
    rest = text.substr(8);
  else
    return false;
  if (rest.empty()) return false;
  for (const char c : rest) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                    c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> ReadOrigins(const std::string& text, const pugi::xml_node& node,
                                     const TXMLAttrReader& reader) {
  std::vector<std::string> origins;
  std::string item;
  const auto flush = [&] {
    if (item.empty()) return;
    if (IsOrigin(item))
      origins.push_back(item);
    else
      reader.Report("Invalid origin found in CorsOrigins: \"" + item +
                        "\" (scheme://host[:port], for example https://docs.example.com)",
                    node);
    item.clear();
  };
  for (const char c : text) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c)))
      flush();
    else
      item += c;
  }
  flush();
  return origins;
}

}  // namespace

TVorandPorts ReadPortsSection(const pugi::xml_node& node, const TVorandPorts& current,
                              const TXMLAttrReader& reader) {
  TVorandPorts ports = current;
  ports.RESTServerPort = ReadPort(node, "RESTServerPort", current.RESTServerPort, reader);
  ports.ScriptServerPort = ReadPort(node, "ScriptServerPort", current.ScriptServerPort, reader);
  ports.MessageServerPort = ReadPort(node, "MessageServerPort", current.MessageServerPort, reader);
  ports.MaxConnectionsPerAddress = ReadBoundedInt(
      node, "MaxConnectionsPerAddress", current.MaxConnectionsPerAddress, 1, 1000000, reader);
  ports.BodyTimeoutSec =
      ReadBoundedInt(node, "BodyTimeoutSec", current.BodyTimeoutSec, 1, 3600, reader);
  ports.BodyMinBytesPerSec =
      ReadBoundedInt(node, "BodyMinBytesPerSec", current.BodyMinBytesPerSec, 1, 1073741824, reader);
  if (node.attribute("UnlimitedAddresses")) {
    ports.UnlimitedAddresses.clear();
    const std::string list = reader.Text(node, "UnlimitedAddresses", "");
    std::size_t at = 0;
    while (at <= list.size()) {
      const std::size_t comma = std::min(list.find(',', at), list.size());
      const std::string address(TrimBlanks(list.substr(at, comma - at)));
      at = comma + 1;
      if (address.empty()) continue;
      in_addr parsed{};
      if (::inet_pton(AF_INET, address.c_str(), &parsed) == 1)
        ports.UnlimitedAddresses.push_back(address);
      else
        reader.Report("Invalid IPv4 address found in UnlimitedAddresses: \"" + address + "\"",
                      node);
    }
  }
  ports.CorsOrigins = ReadOrigins(reader.Text(node, "CorsOrigins", ""), node, reader);
  return ports;
}

TVorandAdmin ReadAdminSection(const pugi::xml_node& node, const TXMLAttrReader& reader) {
  TVorandAdmin admin;
  admin.Enabled = static_cast<bool>(node);
  if (!node) return admin;
  admin.Port = reader.Int(node, "Port", admin.Port);
  if (admin.Port < 1 || admin.Port > 65535) {
    reader.Report(
        "Invalid port value found in Port: \"" + std::to_string(admin.Port) + "\" (1 to 65535)",
        node);
    admin.Port = TVorandAdmin{}.Port;
  }
  const std::string address = reader.Text(node, "Address", admin.Address);
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) == 1)
    admin.Address = address;
  else
    reader.Report("Invalid IPv4 address found in Address: \"" + address + "\"", node);
  admin.CorsOrigins = ReadOrigins(reader.Text(node, "CorsOrigins", ""), node, reader);
  return admin;
}

TVorandCustomizations ReadCustomizationsSection(const pugi::xml_node& node,
                                                const TVorandCustomizations& current,
                                                const TXMLAttrReader& reader) {
  TVorandCustomizations c = current;
  for (const auto& f : kCustomBools) c.*f.Field = reader.Bool(node, f.Name, false);
  c.CFInvoiceItemLimit = reader.Int(node, "CFInvoiceItemLimit", current.CFInvoiceItemLimit);
  ReadTexts(node, kCustomTexts, c, reader);
  return c;
}

bool TVorandSessionsConfig::UsesRedis() const { return IsRedisStoreText(Store); }

TVorandSessionsConfig ReadSessionsSection(const pugi::xml_node& node,
                                          const TVorandSessionsConfig& current,
                                          const TXMLAttrReader& reader) {
  TVorandSessionsConfig sessions = current;
  const std::string store = reader.Text(node, "Store", current.Store);
  // The text may hold a password: the message describes it, never quotes it.
  if (SameText(store, "memory"))
    sessions.Store = "memory";
  else if (ParseRedisAddress(store))
    sessions.Store = store;
  else
    reader.Report(
        "Invalid Store value in SESSIONS: neither \"memory\" nor an address of the form "
        "redis://[[user]:password@]host[:port][/db]",
        node);
  const int idle = reader.Int(node, "IdleMinutes", current.IdleMinutes);
  if (idle >= 0 && idle <= TVorandSessionsConfig::kMaxIdleMinutes)
    sessions.IdleMinutes = idle;
  else
    reader.Report("Invalid IdleMinutes value in SESSIONS: \"" + std::to_string(idle) + "\" (0 to " +
                      std::to_string(TVorandSessionsConfig::kMaxIdleMinutes) + ")",
                  node);
  return sessions;
}

TVorandSettings ReadConfigDocument(const pugi::xml_document& doc, const TVorandSettings& current,
                                   const TConfigReadOptions& options) {
  const TXMLAttrReader reader =
      options.Problems ? TXMLAttrReader(*options.Problems) : TXMLAttrReader();
  TVorandSettings s = current;
  // The first node is the root whatever it is; a declaration or comment in
  // front of the root element therefore leaves every section unread.
  const pugi::xml_node root = doc.first_child();
  const pugi::xml_node format = FindChildNode(root, "FORMAT");
  s.Sectioned = static_cast<bool>(format);
  s.FormatVersion = reader.Text(format, "version", "");
  s.Users = ReadUsersSection(s.Sectioned ? FindChildNode(root, "USERS") : root, options);
  if (!s.Sectioned) return s;

  s.Devices = ReadDevicesSection(FindChildNode(root, "DEVICES"), reader);
  s.EFTProcessors = ReadEFTProcessorsSection(FindChildNode(root, "EFTPROCESSORS"), reader);
  s.EFTAssignments = ReadEFTAssignmentsSection(FindChildNode(root, "EFTASSIGNMENTS"), reader);

  // The log level is the logger's own: the file's value (or, without one, the
  // level the logger has now) is applied at once, even without "FLAGS".
  if (options.Logger != nullptr) s.Flags.LoggingLevel = options.Logger->LogLevel();
  s.Flags = ReadFlagsSection(FindChildNode(root, "FLAGS"), s.Flags, reader);
  if (options.Logger != nullptr) options.Logger->SetLogLevel(s.Flags.LoggingLevel);

  if (pugi::xml_node n = FindChildNode(root, "MESSAGING"))
    s.Messaging = ReadMessagingSection(n, reader);
  if (pugi::xml_node n = FindChildNode(root, "DATABASE"))
    s.Database = ReadDatabaseSection(n, s.Database, reader);
  if (pugi::xml_node n = FindChildNode(root, "SMTP")) s.SMTP = ReadSMTPSection(n, s.SMTP, reader);
  if (pugi::xml_node n = FindChildNode(root, "PORTS"))
    s.Ports = ReadPortsSection(n, s.Ports, reader);
  if (pugi::xml_node n = FindChildNode(root, "CUSTOMIZATIONS"))
    s.Customizations = ReadCustomizationsSection(n, s.Customizations, reader);
  s.Admin = ReadAdminSection(FindChildNode(root, "ADMIN"), reader);
  if (pugi::xml_node n = FindChildNode(root, "SESSIONS"))
    s.Sessions = ReadSessionsSection(n, s.Sessions, reader);
  return s;
}
