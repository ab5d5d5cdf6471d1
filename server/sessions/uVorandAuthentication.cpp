#include "server/sessions/uVorandAuthentication.h"

#include "common/uKwExcept.h"

TVorandAuthentication::TVorandAuthentication(std::unique_ptr<TVorandUser> AUser)
    : FUser(std::move(AUser)) {
  if (!FUser) throw EKwException("TVorandAuthentication needs a user");
}
