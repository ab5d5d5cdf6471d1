// The script path of reads that are not answered from SQL: the read script
// for a script processor, and its run. This server configures no processor,
// so a read that reaches RunReadScript logs its script and fails (500).

#include <string>

#include "common/uKwCommon.h"
#include "common/uKwLogging.h"
#include "common/uVorandExceptions.h"
#include "server/resources/uAbstractRESTBO.h"
#include "server/resources/uRESTBODecorator.h"

namespace {

// Appends one script line with its line end.
void Line(std::string& script, std::string_view text) {
  script.append(text);
  script.append("\r\n");
}

// A name or value as it stands between double quotes in a script line: each
// double quote inside preceded by a backslash.
std::string Quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '"') result += '\\';
    result += c;
  }
  return result;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Subsidiary-number attributes get ", FALSE" in their filter line.
bool IsSubsidiaryNumberAttribute(std::string_view name) {
  std::string probe = ".";
  for (char c : name) probe += AsciiUpper(c);
  probe += '.';
  return std::string_view(".SBSNO.SBS_NO.SBS NO.SUBSIDIARY NUMBER.").find(probe) !=
         std::string_view::npos;
}

const std::string kRule(61, '=');
const std::string kResponseRule(60, '=');

}  // namespace

void TAbstractRESTBO::AppendCreateBOScript(std::string& script) {
  Line(script, "SET BOHandle = CreateBO( " + std::to_string(FBOType) + " )");
}

void TAbstractRESTBO::AppendCloseBOScript(std::string& script) {
  Line(script, "SET rstat = Close( BOHandle )");
  Line(script, "SET rstat = ClearIncluded( BOHandle )");
}

bool TAbstractRESTBO::AppendLocateKeyScript(std::string& script) {
  // Raises EAbstractError for a class that names no key attribute.
  const std::string key = KeyAttributeName();
  if (key.empty()) return false;
  for (const TFilterDescription& f : FFilters) {
    if (f.Op == TFilterOp::EQ && SameText(f.AttributeName, key)) {
      Line(script, "  SET rstat = Locate( BOHandle, \"" + Quoted(f.AttributeName) + "\", \"" +
                       Quoted(f.Value) + "\" )");
      return true;
    }
  }
  return false;
}

std::string TAbstractRESTBO::BuildReadScript() {
  std::string s;
  // 1. The object, its filters.
  AppendCreateBOScript(s);
  Line(s, "SET rstat = ClearIncluded( BOHandle )");
  for (const TFilterDescription& f : FFilters) {
    std::string line = "SET rstat = SetFilter( BOHandle, \"" + Quoted(f.AttributeName) + "\", " +
                       std::to_string(f.OpCode()) + ", \"" + Quoted(f.Value) + "\"";
    if (IsSubsidiaryNumberAttribute(f.AttributeName)) line += ", FALSE";
    line += " )";
    Line(s, line);
  }
  // 2. The requested attributes, aliased by position.
  std::string include = "SET rstat = IncludeWithAlias( BOHandle, ";
  for (std::size_t i = 0; i < FAttributes.size(); ++i) {
    if (i > 0) include += ',';
    include.append("\"")
        .append(Quoted(FAttributes[i]))
        .append("=ATT")
        .append(std::to_string(i))
        .append("\"");
  }
  include += ")";
  Line(s, include);
  // 3., 4. Open, start the body.
  Line(s, "SET rstat = Open( BOHandle )");
  Line(s, "IF rstat = \"SUCCESS\" THEN");
  Line(s, "  SET RESPONSEBODY = \"" + CollectionOpenText() + "\"");
  if (FFormat == atJSON) Line(s, "  SET first = \"TRUE\"");
  if (FFormat == atCSV) Line(s, "  SET RESPONSEBODY = RESPONSEBODY + FIELDS + CHR(13) + CHR(10)");
  // 5. One located row, or the paged loop.
  const bool located = AppendLocateKeyScript(s);
  if (located) {
    Line(s, "  IF rstat = \"SUCCESS\" THEN");
  } else {
    Line(s, "  SET rstat = EOF( BOHandle )");
    Line(s, "  SET rowcnt = 1");
    if (FStart > 1) {
      Line(s, "  WHILE rstat = \"FALSE\" DO");
      Line(s, "    SET rstat = Next( BOHandle )");
      Line(s, "    SET rstat = EOF( BOHandle )");
      Line(s, "    IF rstat = \"FALSE\" THEN");
      Line(s, "      SET rowcnt = rowcnt + 1");
      Line(s, "      IF rowcnt = " + std::to_string(FStart) + " THEN");
      Line(s, "        SET rstat = \"TRUE\"");
      Line(s, "      ENDIF");
      Line(s, "    ENDIF");
      Line(s, "  ENDWHILE");
      Line(s, "  SET rowcnt = 1");
      Line(s, "  SET rstat = EOF( BOHandle )");
    }
    Line(s, "  WHILE rstat = \"FALSE\" DO");
  }
  // 6.-8. One row.
  if (FFormat == atJSON) {
    Line(s, "    IF first = \"TRUE\" THEN");
    Line(s, "      SET first = \"FALSE\"");
    Line(s, "    ELSE");
    Line(s, "      SET RESPONSEBODY = RESPONSEBODY + \",\"");
    Line(s, "    ENDIF");
  }
  Line(s, "    SET FIELDS = GetIncludedAttributesXMLWithIDs( BOHandle, \"" +
              std::string(FormatName(FFormat)) + "\" )");
  if (FFormat == atCSV) {
    Line(s, "    SET RESPONSEBODY = RESPONSEBODY + FIELDS + CHR(13) + CHR(10)");
  } else {
    Line(s, "    SET RESPONSEBODY = RESPONSEBODY + \"" + RowOpenText(false) + "\" + FIELDS + \"" +
                RowCloseText() + "\"");
  }
  // 9. Next row, limit.
  if (located) {
    Line(s, "  ENDIF");
  } else {
    Line(s, "    SET rstat = Next( BOHandle )");
    Line(s, "    SET rstat = EOF( BOHandle )");
    Line(s, "    SET rowcnt = rowcnt + 1");
    if (FLimit > 0) {
      // 64 bits: FLimit + 1 must not overflow for the largest limit.
      Line(s, "    IF rowcnt = " + std::to_string(static_cast<std::int64_t>(FLimit) + 1) + " THEN");
      Line(s, "      SET rstat = \"TRUE\"");
      Line(s, "    ENDIF");
    }
    Line(s, "  ENDWHILE");
  }
  // 10., 11. Close the body and the objects; report an open failure.
  Line(s, "  SET RESPONSEBODY = RESPONSEBODY + \"" + CollectionCloseText() + "\"");
  Line(s, "ELSE");
  Line(s, "  SET errmsg = \"Unable to open BO.  Open status = \" + rstat");
  Line(s, "ENDIF");
  Line(s, "SET rstat = ClearIncluded( BOHandle )");
  AppendCloseBOScript(s);
  Line(s, "IF errmsg = \"\" THEN");
  Line(s, "ELSE");
  Line(s, "  SET RESPONSECODE = \"400\"");
  Line(s, "  SET RESPONSEBODY = errmsg");
  Line(s, "ENDIF");
  return s;
}

void TAbstractRESTBO::RunReadScript(THttpAnswer& response) {
  TKwLogger& logger = Logger();
  const std::string script = BuildReadScript();
  if (logger.LogLevel() >= 9) {
    logger.log(9, "REST Server script:\r" + kRule + "\r" + script + "\r" + kRule + "\r", kLogInfo);
  }
  if (!FDecorator) {
    // No processor in this server: the read cannot be answered.
    throw EServerError("No script processor is configured");
  }

  std::unique_ptr<TVorandScriptLanguageCommon> processor = FDecorator->CreateProcessor();
  processor->SetAuthentication(FAuthentication);
  processor->SetIncludeUnAliasedAttributes(false);
  processor->SetScriptVar("RESPONSECODE", "200");
  logger.log(9, "     Setting script property on processor...");
  processor->SetScript(script);
  logger.log(9, "     Processing...");
  processor->OpenScript();

  // The run's outcome; errors of the script become its status.
  int code = 200;
  std::string message;
  try {
    processor->Execute(true);
  } catch (const EHTTPResponseException& e) {
    code = e.HTTPCode();
    message = e.Message();
  } catch (const std::exception& e) {
    code = 500;
    message = e.what();
  }

  std::string body;
  if (code != 200) {
    response.SetResponseNo(code);
    body = message;
  } else if (!processor->ErrorMessage().empty()) {
    int rc = processor->ResponseCode();
    if (rc < 201) rc = 500;
    response.SetResponseNo(rc);
    body = "Error processing request";
    logger.log(0, "Error in processor, returning " + std::to_string(rc));
  } else {
    const std::int32_t status = ParseInt32(processor->ScriptVar("RESPONSECODE")).value_or(200);
    response.SetResponseNo(status);
    body = UnescapeQuotes(processor->ScriptVar("RESPONSEBODY")) + "\r\r";
    if (logger.LogLevel() >= 9) {
      logger.log(9, "     Processing complete.");
      logger.log(9, kResponseRule);
      logger.log(9, "Response:");
      logger.log(9, kResponseRule);
      logger.log(9, body);
      logger.log(9, "Transmitting response...");
      logger.log(9, kResponseRule);
    }
  }
  response.ContentText = std::move(body);
  response.ContentLength = static_cast<std::int64_t>(response.ContentText.size());
}
