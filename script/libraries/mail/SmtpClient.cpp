#include "script/libraries/mail/SmtpClient.h"

#include <curl/curl.h>

#include <cstring>

#include "script/libraries/mail/Pop3Client.h"

namespace vindral {

namespace {

struct TUpload {
  const std::string* Data;
  size_t Pos = 0;
};

size_t ReadUpload(char* Buf, size_t Size, size_t Count, void* User) {
  auto* U = static_cast<TUpload*>(User);
  const size_t N = std::min(Size * Count, U->Data->size() - U->Pos);
  std::memcpy(Buf, U->Data->data() + U->Pos, N);
  U->Pos += N;
  return N;
}

}  // namespace

bool SendComposedMail(const std::string& AHost, int32_t APort, const TComposedMail& AMail, std::string& AError) {
  CURL* C = curl_easy_init();
  if (!C) return false;
  const std::string AUrl = "smtp://" + AHost + ":" + std::to_string(APort);
  const std::string AFrom = "<" + AMail.MailFrom + ">";
  curl_slist* ARcpt = nullptr;
  for (const std::string& R : AMail.Recipients) ARcpt = curl_slist_append(ARcpt, ("<" + R + ">").c_str());
  TUpload AUpload{&AMail.Data};
  const long ATimeout = MailTimeoutSeconds();
  curl_easy_setopt(C, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(C, CURLOPT_MAIL_FROM, AFrom.c_str());
  curl_easy_setopt(C, CURLOPT_MAIL_RCPT, ARcpt);
  curl_easy_setopt(C, CURLOPT_READFUNCTION, ReadUpload);
  curl_easy_setopt(C, CURLOPT_READDATA, &AUpload);
  curl_easy_setopt(C, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT, ATimeout);
  // A server that stops answering ends the send instead of hanging the program.
  curl_easy_setopt(C, CURLOPT_SERVER_RESPONSE_TIMEOUT, ATimeout);
  curl_easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(C, CURLOPT_LOW_SPEED_TIME, ATimeout);
  const CURLcode R = curl_easy_perform(C);
  if (R != CURLE_OK) AError = curl_easy_strerror(R);
  curl_slist_free_all(ARcpt);
  curl_easy_cleanup(C);
  return R == CURLE_OK;
}

}  // namespace vindral
