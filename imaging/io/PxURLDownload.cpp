/*
 * Fetches an http, https or ftp address into a stream through libcurl. DownloadURL splits the
 * address with ParseDownloadURL, checks the host with PlainHost, makes sure libcurl is set up and
 * runs one blocking transfer. Meanwhile libcurl calls WriteBlock for arriving data and CheckCancel
 * for cancelling; both share a TTransfer on DownloadURL's stack, whose flags go into the result
 * afterwards. DownloadFromURL reduces that result to a yes or no and a content type. The global
 * set-up happens once under a lock and lasts until FreeURLSupport.
 */
#include "imaging/io/PxURLDownload.h"

#include <curl/curl.h>

#include <cmath>
#include <cstring>
#include <mutex>

#include "imaging/model/PxSystemHelpers.h"

namespace vindral {

// 256 MiB, and changeable at run time. WriteBlock reads it for each block, while libcurl keeps the
// value it was given when the transfer was set up.
int64_t MaxDownloadSize = int64_t{256} << 20;

namespace {

// Guards gBound together with libcurl's global init and cleanup calls, so that two threads cannot
// both run the set-up.
std::mutex gBindLock;
bool gBound = false;

bool AllDigits(const std::string& S) {
  // Nine digits at most, so that std::stoi on the text cannot overflow an int.
  if (S.empty() || S.size() > 9) return false;
  for (char C : S)
    if (C < '0' || C > '9') return false;
  return true;
}

// What the libcurl callbacks need and what they report back. The pointers are borrowed and have to
// stay valid until curl_easy_perform returns.
struct TTransfer {
  TStream* Stream = nullptr;
  CURL* Curl = nullptr;
  const TPxProgressEvent* OnProgress = nullptr;
  TObject* Sender = nullptr;
  bool* Abort = nullptr;
  const std::function<bool()>* Cancelled = nullptr;
  int64_t Received = 0;
  bool Aborted = false;
  bool TooLarge = false;
};

bool Stopped(TTransfer& T) {
  // A yes from Cancelled is stored in the caller's Abort flag, so it holds for later checks and
  // the caller can see it.
  if (T.Cancelled && *T.Cancelled && (*T.Cancelled)() && T.Abort) *T.Abort = true;
  return T.Abort && *T.Abort;
}

// libcurl also calls this while no data arrives, so a cancel takes effect during connecting or a
// stall. A nonzero return ends the transfer.
int CheckCancel(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  TTransfer& T = *static_cast<TTransfer*>(User);
  if (!Stopped(T)) return 0;
  T.Aborted = true;
  return 1;
}

size_t WriteBlock(char* Data, size_t Size, size_t Count, void* User) {
  TTransfer& T = *static_cast<TTransfer*>(User);
  const size_t N = Size * Count;
  if (Stopped(T)) {
    T.Aborted = true;
    return 0;  // libcurl stops the transfer
  }
  // Tested before the write, so the stream does not receive a block that would cross the limit.
  // The flag lets DownloadURL name the cause, which libcurl would report as a plain write error.
  if (T.Received + static_cast<int64_t>(N) > MaxDownloadSize) {
    T.TooLarge = true;
    return 0;
  }
  // A stream that raises here must not unwind through libcurl's frames.
  try {
    T.Stream->WriteBuffer(Data, static_cast<int64_t>(N));
  } catch (...) {
    return 0;
  }
  T.Received += static_cast<int64_t>(N);
  curl_off_t Length = -1;
  curl_easy_getinfo(T.Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
  // Without an announced length libcurl gives -1, and no percentage can be formed.
  if (Length > 0 && T.OnProgress && *T.OnProgress) {
    try {
      (*T.OnProgress)(T.Sender, static_cast<int>(std::nearbyint(T.Stream->Size() * 100.0 / Length)));
    } catch (...) {
      return 0;
    }
  }
  if (Stopped(T)) {
    // Set during the report: the transfer ends after this block.
    T.Aborted = true;
    return 0;
  }
  return N;
}

// The host goes into the address libcurl parses again: a character that
// would end or re-divide the authority there ("x@host", "host#x") would
// send the request somewhere other than the host named.
bool PlainHost(const std::string& Host) {
  if (Host.empty()) return false;
  // Control characters and spaces are refused too. The zero byte has to be caught by the first
  // test, because strchr would find it as the end of its list. Brackets are in the list, so a
  // bracketed IPv6 address does not pass.
  for (unsigned char C : Host)
    if (C <= ' ' || C == 0x7F || std::strchr("@/\\?#[]%", C)) return false;
  return true;
}

std::string AfterSlash(const char* ContentType) {
  if (!ContentType) return {};
  // "image/jpeg" gives "jpeg"; parameters after the subtype stay in the text.
  const std::string S = ContentType;
  const size_t P = S.find('/');
  return P == std::string::npos ? std::string() : S.substr(P + 1);
}

// FTP sends no content type, so the file extension, cut to 10 characters, takes its place.
std::string FtpContentType(const std::string& Path) {
  std::string Ext = ExtractFileExtLower(Path, false);
  if (Ext.size() > 10) Ext.resize(10);
  return Ext;
}

}  // namespace

bool ParseDownloadURL(const std::string& URL, TPxURLParts& Parts) {
  Parts = {};
  Parts.Scheme = GetURLTypeW(URL);
  static constexpr size_t kPrefix[] = {0, 7, 8, 6};
  if (Parts.Scheme < 1 || Parts.Scheme > 3) return false;
  const std::string Rest = URL.substr(kPrefix[Parts.Scheme]);
  const size_t Slash = Rest.find('/');
  // A slash after the server is required: an address that ends with the host name is refused.
  // Splitting here first also keeps an "@" in the path from being taken for the end of a login.
  if (Slash == std::string::npos) return false;
  std::string Server = Rest.substr(0, Slash);
  Parts.Path = Rest.substr(Slash);
  const size_t At = Server.find('@');
  if (At != std::string::npos) {
    const size_t Colon = Server.find(':');
    if (Colon == std::string::npos) return false;
    Parts.User = Server.substr(0, Colon);
    // The password runs to the first "@"; a ":" after it belongs to the port.
    Parts.Password = Colon < At ? Server.substr(Colon + 1, At - Colon - 1) : std::string();
    // From "u:p@h:2121/a.png" this leaves "h:2121", with user "u", password "p" and path "/a.png"
    // already taken.
    Server = Server.substr(At + 1);
  }
  const size_t Colon = Server.find(':');
  if (Colon != std::string::npos) {
    const std::string PortText = Server.substr(Colon + 1);
    Parts.Port = AllDigits(PortText) ? std::stoi(PortText) : 80;
    Parts.Host = Server.substr(0, Colon);
  } else {
    Parts.Host = Server;
    Parts.Port = Parts.Scheme == 1 ? 80 : Parts.Scheme == 2 ? 443 : 21;
  }
  return true;
}

void InitURLSupport() {
  std::lock_guard<std::mutex> Guard(gBindLock);
  if (gBound) return;
  // After a failure gBound stays false, so the next call tries again.
  gBound = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

// To be called when no transfer is running: the lock is not held during one, and libcurl's global
// cleanup must come after its handles are closed.
void FreeURLSupport() {
  std::lock_guard<std::mutex> Guard(gBindLock);
  if (!gBound) return;
  curl_global_cleanup();
  gBound = false;
}

bool URLSupportBound() {
  std::lock_guard<std::mutex> Guard(gBindLock);
  return gBound;
}

TPxDownloadResult DownloadURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                              const std::string& ProxyUser, const std::string& ProxyPassword,
                              const TPxProgressEvent& OnProgress, TObject* Sender, bool* Abort,
                              const std::function<bool()>& Cancelled) {
  TPxDownloadResult R;
  TPxURLParts Parts;
  if (!ParseDownloadURL(URL, Parts) || !PlainHost(Parts.Host)) {
    R.Error = "bad address";
    return R;
  }
  if (!URLSupportBound()) InitURLSupport();
  if (!URLSupportBound()) {
    R.Error = "no URL support";
    return R;
  }
  CURL* Curl = curl_easy_init();
  if (!Curl) {
    R.Error = "no session";
    return R;
  }
  static constexpr const char* kScheme[] = {"", "http", "https", "ftp"};
  // The login is left out of the rebuilt address and handed to libcurl as separate options, so its
  // characters need no escaping. The port is written out even when it is the default.
  const std::string Target =
      std::string(kScheme[Parts.Scheme]) + "://" + Parts.Host + ":" + std::to_string(Parts.Port) + Parts.Path;

  TTransfer T;
  T.Stream = &Stream;
  T.Curl = Curl;
  T.OnProgress = &OnProgress;
  T.Sender = Sender;
  T.Abort = Abort;
  T.Cancelled = &Cancelled;
  curl_slist* Headers = nullptr;
  curl_easy_setopt(Curl, CURLOPT_URL, Target.c_str());
  curl_easy_setopt(Curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, WriteBlock);
  curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &T);
  curl_easy_setopt(Curl, CURLOPT_XFERINFOFUNCTION, CheckCancel);
  curl_easy_setopt(Curl, CURLOPT_XFERINFODATA, &T);
  // libcurl calls the progress function, and with it CheckCancel, only when this is switched off.
  curl_easy_setopt(Curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(Curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stalls for a minute ends the transfer rather than the program's patience.
  curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(Curl, CURLOPT_LOW_SPEED_TIME, 60L);
  // Lets libcurl refuse a file whose announced length is over the limit; the count in WriteBlock
  // also covers replies that announce none.
  curl_easy_setopt(Curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxDownloadSize));
  curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(Curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ProxyAddress.empty()) {
    curl_easy_setopt(Curl, CURLOPT_PROXY, "");  // direct, whatever the environment says
    if (!Parts.User.empty() || !Parts.Password.empty()) {
      curl_easy_setopt(Curl, CURLOPT_USERNAME, Parts.User.c_str());
      curl_easy_setopt(Curl, CURLOPT_PASSWORD, Parts.Password.c_str());
    }
  } else {
    curl_easy_setopt(Curl, CURLOPT_PROXY, ProxyAddress.c_str());
    if (!ProxyUser.empty() || !ProxyPassword.empty()) {
      curl_easy_setopt(Curl, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
      curl_easy_setopt(Curl, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
    }
  }
  if (Parts.Scheme != 3) {
    curl_easy_setopt(Curl, CURLOPT_USERAGENT, "Mozilla/4.*");
    curl_easy_setopt(Curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(Curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(Curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(Curl, CURLOPT_MAXREDIRS, 10L);
    // A redirect may switch between http and https but cannot lead to ftp, although the first
    // address may use it.
    curl_easy_setopt(Curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // A status of 400 or more makes the transfer fail, so the server's error page does not end up
    // in the stream as if it were the file.
    curl_easy_setopt(Curl, CURLOPT_FAILONERROR, 1L);
    // Past every cache on the way, as a reload does.
    Headers = curl_slist_append(Headers, "Cache-Control: no-cache");
    Headers = curl_slist_append(Headers, "Pragma: no-cache");
    // libcurl keeps the pointer and does not copy the list, so it can be freed only after the
    // transfer.
    curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, Headers);
  } else {
    curl_easy_setopt(Curl, CURLOPT_TRANSFERTEXT, 0L);
  }

  const CURLcode Code = curl_easy_perform(Curl);
  long Status = 0;
  curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Status);
  // FTP reply codes are hidden as 0: a 550 would otherwise read like an HTTP error in the test for
  // values below 400.
  R.Status = Parts.Scheme == 3 ? 0 : Status;
  if (Parts.Scheme == 3) {
    R.ContentType = FtpContentType(Parts.Path);
  } else {
    char* Type = nullptr;
    curl_easy_getinfo(Curl, CURLINFO_CONTENT_TYPE, &Type);
    // Copied here because the text belongs to the handle and is gone after curl_easy_cleanup.
    R.ContentType = AfterSlash(Type);
  }
  R.Aborted = T.Aborted;
  R.Complete = Code == CURLE_OK;
  // Reached means that the server answered, not that everything arrived: a 404 gives Reached
  // without Complete, a refused connection gives neither.
  R.Reached = Code == CURLE_OK || T.Received > 0 || (Parts.Scheme != 3 && Status > 0);
  if (Code != CURLE_OK) R.Error = T.TooLarge ? "download size limit exceeded" : curl_easy_strerror(Code);
  curl_slist_free_all(Headers);
  curl_easy_cleanup(Curl);
  return R;
}

bool DownloadFromURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                     const std::string& ProxyUser, const std::string& ProxyPassword, const TPxProgressEvent& OnProgress,
                     TObject* Sender, bool* Abort, std::string& ContentType) {
  const TPxDownloadResult R =
      DownloadURL(URL, Stream, ProxyAddress, ProxyUser, ProxyPassword, OnProgress, Sender, Abort);
  ContentType = R.ContentType;
  // A transfer that breaks off after some data still returns true if its status is below 400;
  // callers that need the whole file have to look at Complete from DownloadURL.
  return R.Reached && R.Status < 400;
}

}  // namespace vindral
