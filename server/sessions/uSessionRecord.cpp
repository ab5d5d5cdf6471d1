#include "server/sessions/uSessionRecord.h"

#include <cstdint>

#include "common/uKwExcept.h"
#include "server/sessions/uVorandAuthentication.h"

namespace {

constexpr unsigned char kVersion = 1;
constexpr unsigned char kActive = 1;
constexpr unsigned char kTiePermissions = 2;

void PutText(std::string& out, const std::string& text) {
  if (text.size() > 0xffff) throw EKwException("A session's name is too long to be stored");
  out += static_cast<char>(text.size() >> 8);
  out += static_cast<char>(text.size() & 0xff);
  out += text;
}

class TReader {
 public:
  explicit TReader(std::string_view text) : FText(text) {}
  bool Byte(unsigned char& value) {
    if (FText.empty()) return false;
    value = static_cast<unsigned char>(FText.front());
    FText.remove_prefix(1);
    return true;
  }
  bool Text(std::string& value) {
    unsigned char high = 0;
    unsigned char low = 0;
    if (!Byte(high) || !Byte(low)) return false;
    const std::size_t size = high * 256u + low;
    if (FText.size() < size) return false;
    value.assign(FText.substr(0, size));
    FText.remove_prefix(size);
    return true;
  }
  bool AtEnd() const { return FText.empty(); }

 private:
  std::string_view FText;
};

}  // namespace

std::string EncodeSessionRecord(const TVorandAuthentication& session) {
  const TVorandUser& user = session.User();
  std::string out;
  out += static_cast<char>(kVersion);
  out += static_cast<char>((user.Active ? kActive : 0) |
                           (user.TiePermissionsToRProUser ? kTiePermissions : 0));
  const auto id = static_cast<std::uint32_t>(user.EmployeeID);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((id >> shift) & 0xff);
  PutText(out, user.Username);
  PutText(out, user.EmployeeName);
  return out;
}

std::shared_ptr<TVorandAuthentication> DecodeSessionRecord(std::string_view text) {
  TReader reader(text);
  unsigned char version = 0;
  unsigned char flags = 0;
  if (!reader.Byte(version) || version != kVersion || !reader.Byte(flags)) return nullptr;
  std::uint32_t id = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char b = 0;
    if (!reader.Byte(b)) return nullptr;
    id = (id << 8) | b;
  }
  auto user = std::make_unique<TVorandUser>();
  if (!reader.Text(user->Username) || !reader.Text(user->EmployeeName) || !reader.AtEnd())
    return nullptr;
  user->Active = (flags & kActive) != 0;
  user->TiePermissionsToRProUser = (flags & kTiePermissions) != 0;
  user->EmployeeID = static_cast<std::int32_t>(id);
  return std::make_shared<TVorandAuthentication>(std::move(user));
}
