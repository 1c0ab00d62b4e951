#pragma once
// Downloading pictures from http, https and ftp addresses into a stream,
// over libcurl. The address is taken apart by our own rules (user name,
// password and port inside it), the request asks past every cache, and
// https checks the server's certificate against the system's store.
// Redirects are followed to http and https addresses only.

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/model/PxTypes.h"
#include "platform/rtl/Streams.h"

namespace vindral {

// The largest download in bytes; a longer body stops the transfer and fails
// it. 256 MiB at start-up.
extern int64_t MaxDownloadSize;

// The parts of an address.
struct TPxURLParts {
  int Scheme = 0;  // 1 http, 2 https, 3 ftp
  std::string User, Password;
  std::string Host;
  int Port = 0;
  std::string Path;  // with its leading "/"
};
// False for another scheme, no "/" after the server, or a user name with
// "@" but without ":". A port that is not a number is 80.
bool ParseDownloadURL(const std::string& URL, TPxURLParts& Parts);

// How a transfer ended.
struct TPxDownloadResult {
  bool Reached = false;   // the reading stage began
  bool Complete = false;  // the whole body arrived
  bool Aborted = false;   // stopped by the abort flag
  long Status = 0;        // the HTTP status, 0 for ftp
  std::string ContentType;
  std::string Error;  // libcurl's text when it failed
};

// Binds the client library once per process; FreeURLSupport releases it.
void InitURLSupport();
void FreeURLSupport();
bool URLSupportBound();

// Appends the resource's bytes to Stream. OnProgress gets Round(size x 100 /
// length) after each block when the length is known; the flag behind Abort
// stops the transfer between blocks, and so does Cancelled when it answers
// True (asked also while the server keeps silent).
TPxDownloadResult DownloadURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                              const std::string& ProxyUser, const std::string& ProxyPassword,
                              const TPxProgressEvent& OnProgress, TObject* Sender, bool* Abort,
                              const std::function<bool()>& Cancelled = {});
// The same with the plain answer: True when the transfer ran and the server
// did not answer with an error status (400 or above). ContentType: for http
// the part of the content type after its "/", for ftp the file's extension
// in lower case (at most 10 characters).
bool DownloadFromURL(const std::string& URL, TStream& Stream, const std::string& ProxyAddress,
                     const std::string& ProxyUser, const std::string& ProxyPassword, const TPxProgressEvent& OnProgress,
                     TObject* Sender, bool* Abort, std::string& ContentType);

}  // namespace vindral
