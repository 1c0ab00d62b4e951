#pragma once
// Sends a composed message over SMTP; every wait for the
// server ends after the mail time-out (MailTimeoutSeconds).

#include <cstdint>
#include <string>

#include "script/libraries/mail/MailMessage.h"

namespace vindral {

// False with the reason when the server did not take the message.
bool SendComposedMail(const std::string& AHost, int32_t APort, const TComposedMail& AMail, std::string& AError);

}  // namespace vindral
