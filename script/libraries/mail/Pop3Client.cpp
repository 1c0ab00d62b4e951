/*
 * Speaks POP3 as separate commands over a socket that libcurl opens. Connect makes the connection,
 * hands its Receive to a TPop3Reader and logs in; after that a command goes out through Send and
 * its status line comes back through the reader. The private struct keeps the libcurl handle and
 * the reader, with its unread bytes, together for one connection. After a positive reply to a
 * command with a multi-line answer, ReadListing must follow before the next command, or the
 * remaining lines would be taken for its status.
 */
#include "script/libraries/mail/Pop3Client.h"

#include <curl/curl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "foundation/settings/SettingsStore.h"

namespace vindral {

// Zero or a negative setting falls back to 60 seconds, so a deadline built from it always lies
// ahead.
int MailTimeoutSeconds() {
  const int ASeconds = SettingsReadInteger("Vindral\\Mail", "Timeout", 60);
  return ASeconds > 0 ? ASeconds : 60;
}

// Collects one line across as many buffers as it takes and leaves the rest in FBuffer for the next
// call. A connection that ends in the middle of a line raises, so a partial line is never
// returned.
std::string TPop3Reader::ReadLine() {
  std::string ALine;
  for (;;) {
    if (FPos >= FBuffer.size()) {
      FBuffer.resize(16 * 1024);
      const size_t N = FSource(FBuffer.data(), FBuffer.size());
      FBuffer.resize(N);
      FPos = 0;
      if (N == 0) throw EMailError("EIdConnClosedGracefully", "Die Verbindung wurde vom Server geschlossen.");
    }
    const size_t AEnd = FBuffer.find('\n', FPos);
    const size_t AStop = AEnd == std::string::npos ? FBuffer.size() : AEnd;
    ALine.append(FBuffer, FPos, AStop - FPos);
    FPos = AEnd == std::string::npos ? FBuffer.size() : AEnd + 1;
    // The length is checked after each piece, so a server that sends no line end is stopped soon
    // after 64 KB instead of filling the memory.
    if (ALine.size() > kMaxLine) throw EMailError("EIdReadLnMaxLineLengthExceeded", "Die Antwortzeile ist zu lang.");
    if (AEnd != std::string::npos) break;
  }
  // The CR is removed from the finished line, so it does not matter if CR and LF arrived in
  // different buffers.
  if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
  return ALine;
}

// "+OK 2 320" gives True and "2 320"; a bare "+OK" gives True and an empty text. Any other first
// word means the two sides are out of step, so it raises; the quoted line is cut to 200
// characters.
bool TPop3Reader::ReadStatus(std::string& Text) {
  const std::string ALine = ReadLine();
  const size_t ABlank = ALine.find(' ');
  const std::string AWord = ALine.substr(0, ABlank);
  Text = ABlank == std::string::npos ? std::string() : ALine.substr(ABlank + 1);
  if (AWord == "+OK") return true;
  if (AWord == "-ERR") return false;
  throw EMailError("EIdReplyPOP3Error", "Unerwartete Antwort des Servers: " + ALine.substr(0, 200));
}

std::vector<std::string> TPop3Reader::ReadListing() {
  std::vector<std::string> ALines;
  size_t ATotal = 0;
  for (;;) {
    std::string ALine = ReadLine();
    // The end mark is tested before the extra dot is removed. Otherwise a content line ".", which
    // the server sends as "..", would end the listing early.
    if (ALine == ".") break;
    if (!ALine.empty() && ALine[0] == '.') ALine.erase(0, 1);
    // The 2 stands for the CR LF that ReadLine removed, so the limit applies to the size as sent.
    ATotal += ALine.size() + 2;
    if (ATotal > kMaxListing)
      throw EMailError("EIdReadLnMaxLineLengthExceeded", "Die Antwort des Servers ist zu groß.");
    ALines.push_back(std::move(ALine));
  }
  return ALines;
}

struct TPop3Client::TPrivate {
  CURL* Curl = nullptr;
  std::unique_ptr<TPop3Reader> Reader;
};

TPop3Client::TPop3Client() : F(std::make_unique<TPrivate>()) {}

// Closes the socket without QUIT. By the POP3 standard the server then drops its delete marks, so
// deletions need a Disconnect.
TPop3Client::~TPop3Client() {
  if (F->Curl) curl_easy_cleanup(F->Curl);
}

bool TPop3Client::Connected() const {
  if (!F->Curl) return false;
  curl_socket_t S = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(F->Curl, CURLINFO_ACTIVESOCKET, &S) != CURLE_OK || S == CURL_SOCKET_BAD) return false;
  // A server that hung up leaves a socket that reads as ended.
  char C;
  // Peeks without waiting and without taking the byte, which a later read still needs. Waiting
  // data or "nothing yet" means connected, a result of 0 means the server closed.
  const ssize_t N = ::recv(S, &C, 1, MSG_PEEK | MSG_DONTWAIT);
  return N > 0 || (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

std::string TPop3Client::Hide(const std::string& AText) const {
  // A server may echo what it got; the password must not reach a message.
  std::string S = AText;
  if (Password.empty()) return S;
  // The search goes on behind the inserted stars. With a password of "*" it would otherwise find
  // its own replacement again and never end.
  for (size_t P = S.find(Password); P != std::string::npos; P = S.find(Password, P + 3))
    S.replace(P, Password.size(), "***");
  return S;
}

void TPop3Client::Connect(int TimeoutMs) {
  if (F->Curl) Disconnect();
  CURL* C = curl_easy_init();
  if (!C) throw EMailError("EIdSocketError", "Keine Verbindung möglich.");
  // Only the connection is libcurl's: its own POP3 handling would read the
  // greeting and log in by itself, while scripts give each command. A bare
  // connection of the "http" scheme does nothing but connect.
  const std::string AUrl = "http://" + Host + ":" + std::to_string(Port) + "/";
  curl_easy_setopt(C, CURLOPT_URL, AUrl.c_str());
  curl_easy_setopt(C, CURLOPT_CONNECT_ONLY, 1L);
  // Keeps proxy settings of the environment from being used for this connection.
  curl_easy_setopt(C, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
  // A value of 0 leaves libcurl's own default connect time-out in force.
  curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, long(TimeoutMs > 0 ? TimeoutMs : 0));
  const CURLcode R = curl_easy_perform(C);
  if (R != CURLE_OK) {
    curl_easy_cleanup(C);
    throw EMailError("EIdSocketError", std::string("Keine Verbindung zu ") + Host + ": " + curl_easy_strerror(R));
  }
  F->Curl = C;
  // The reader calls back into this object, which cannot be copied, so the captured pointer stays
  // valid as long as the reader does.
  F->Reader = std::make_unique<TPop3Reader>([this](char* B, size_t N) { return Receive(B, N); });
  try {
    std::string AText;
    // The server speaks first: its greeting has to be read before USER, or every later reply would
    // be one command behind.
    if (!F->Reader->ReadStatus(AText)) throw EMailError("EIdReplyPOP3Error", AText);
    CommandOk("USER " + Username);
    CommandOk("PASS " + Password);
  } catch (...) {
    curl_easy_cleanup(F->Curl);
    F->Curl = nullptr;
    throw;
  }
}

// QUIT makes the server carry out the deletions. If it fails, the handle and the reader are
// released all the same; without a connection nothing happens.
void TPop3Client::Disconnect() {
  if (!F->Curl) return;
  try {
    std::string AText;
    Command("QUIT", AText);
  } catch (const EMailError&) {
    // The connection ends anyway.
  }
  if (F->Curl) curl_easy_cleanup(F->Curl);
  F->Curl = nullptr;
  F->Reader.reset();
}

void TPop3Client::Send(const std::string& ALine) {
  if (!F->Curl) throw EMailError("EIdNotConnected", "Nicht verbunden.");
  const std::string AData = ALine + "\r\n";
  size_t ADone = 0;
  // One deadline covers the complete line, however many pieces it takes.
  const auto ADeadline = std::chrono::steady_clock::now() + std::chrono::seconds(MailTimeoutSeconds());
  while (ADone < AData.size()) {
    size_t ASent = 0;
    const CURLcode R = curl_easy_send(F->Curl, AData.data() + ADone, AData.size() - ADone, &ASent);
    // The socket is full: wait up to 100 ms until it can be written, then try again.
    if (R == CURLE_AGAIN) {
      curl_socket_t S = CURL_SOCKET_BAD;
      curl_easy_getinfo(F->Curl, CURLINFO_ACTIVESOCKET, &S);
      pollfd P{int(S), POLLOUT, 0};
      ::poll(&P, 1, 100);
      if (std::chrono::steady_clock::now() > ADeadline)
        throw EMailError("EIdReadTimeout", "Zeitüberschreitung beim Senden.");
      continue;
    }
    if (R != CURLE_OK) throw EMailError("EIdSocketError", curl_easy_strerror(R));
    ADone += ASent;
  }
}

// Gives what has arrived, at least one byte, or 0 when the server has closed. The deadline starts
// anew with each call, so it limits the silence between pieces and not the time for a long
// listing.
size_t TPop3Client::Receive(char* Buf, size_t Size) {
  const auto ADeadline = std::chrono::steady_clock::now() + std::chrono::seconds(MailTimeoutSeconds());
  for (;;) {
    size_t AGot = 0;
    // Reading is tried before waiting, as data may already be there. The wait below lasts at most
    // a second at a time, after which the deadline is checked again.
    const CURLcode R = curl_easy_recv(F->Curl, Buf, Size, &AGot);
    if (R == CURLE_OK) return AGot;
    if (R != CURLE_AGAIN) throw EMailError("EIdSocketError", curl_easy_strerror(R));
    const auto ALeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - std::chrono::steady_clock::now());
    if (ALeft.count() <= 0) throw EMailError("EIdReadTimeout", "Zeitüberschreitung: Der Server antwortet nicht.");
    curl_socket_t S = CURL_SOCKET_BAD;
    curl_easy_getinfo(F->Curl, CURLINFO_ACTIVESOCKET, &S);
    pollfd P{int(S), POLLIN, 0};
    ::poll(&P, 1, int(std::min<long long>(ALeft.count(), 1000)));
  }
}

// Both the reply and the text of an error pass through Hide, since either may quote the line just
// sent. The class name of the error is kept.
bool TPop3Client::Command(const std::string& ALine, std::string& Text) {
  Send(ALine);
  try {
    const bool AOk = F->Reader->ReadStatus(Text);
    Text = Hide(Text);
    return AOk;
  } catch (const EMailError& E) {
    throw EMailError(E.ClassName(), Hide(E.what()));
  }
}

// An empty negative reply becomes "-ERR", so the error has a text in any case.
std::string TPop3Client::CommandOk(const std::string& ALine) {
  std::string AText;
  if (!Command(ALine, AText)) throw EMailError("EIdReplyPOP3Error", AText.empty() ? "-ERR" : AText);
  return AText;
}

std::vector<std::string> TPop3Client::ReadListing() {
  if (!F->Reader) throw EMailError("EIdNotConnected", "Nicht verbunden.");
  return F->Reader->ReadListing();
}

}  // namespace vindral
