/*
 * Delivers one composed message by walking an SMTP dialogue step by step over a fresh socket.
 * SendComposedMail connects, reads the greeting, introduces itself and then sends envelope and
 * text, going on only while the reply codes fit. Each step passes through Command, which pairs one
 * sent line with one reply, so replies stay matched to their commands. Received bytes collect in a
 * buffer that outlives a single read, since one packet may hold several lines or part of one.
 */
#include "script/libraries/mail/SmtpClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "script/libraries/mail/Pop3Client.h"

namespace vindral {

namespace {

// One SMTP conversation on a socket of its own; every wait for the server
// ends after the mail time-out.
class TSmtpConversation {
 public:
  explicit TSmtpConversation(int ATimeoutSeconds) : FTimeoutMs(ATimeoutSeconds * 1000) {}
  ~TSmtpConversation() {
    if (FFd >= 0) ::close(FFd);
  }

  bool Connect(const std::string& AHost, int32_t APort, std::string& AError) {
    addrinfo AHints{};
    AHints.ai_family = AF_UNSPEC;
    AHints.ai_socktype = SOCK_STREAM;
    addrinfo* AList = nullptr;
    if (::getaddrinfo(AHost.c_str(), std::to_string(APort).c_str(), &AHints, &AList) != 0 || !AList) {
      AError = "Host nicht gefunden: " + AHost;
      return false;
    }
    // Tries the resolved addresses in order until one connects. The time-out counts for each
    // address anew, so a host with several dead addresses can take a multiple of it.
    for (addrinfo* A = AList; A && FFd < 0; A = A->ai_next) {
      const int Fd = ::socket(A->ai_family, A->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, A->ai_protocol);
      if (Fd < 0) continue;
      int AResult = ::connect(Fd, A->ai_addr, A->ai_addrlen);
      // The socket is non-blocking, so a pending connect reports EINPROGRESS. Becoming writable
      // only says that the attempt has ended; SO_ERROR tells whether it succeeded.
      if (AResult != 0 && errno == EINPROGRESS) {
        pollfd P{Fd, POLLOUT, 0};
        int AErr = 0;
        socklen_t ALen = sizeof AErr;
        AResult =
            ::poll(&P, 1, FTimeoutMs) == 1 && ::getsockopt(Fd, SOL_SOCKET, SO_ERROR, &AErr, &ALen) == 0 && AErr == 0
                ? 0
                : -1;
      }
      if (AResult == 0)
        FFd = Fd;
      else
        ::close(Fd);
    }
    ::freeaddrinfo(AList);
    if (FFd < 0) AError = "Verbindung zu " + AHost + " nicht möglich";
    return FFd >= 0;
  }

  // The code of the server's next reply (its last line when it has several),
  // 0 when the connection ended or the time ran out.
  int Reply() {
    for (;;) {
      const std::string ALine = ReadLine();
      // ReadLine gives an empty string on time-out, a closed connection or an overlong line, and
      // all of these end here as code 0.
      if (ALine.size() < 3) return 0;
      const int ACode = std::atoi(ALine.substr(0, 3).c_str());
      // A dash after the code marks a reply that continues: "250-SIZE" is skipped and "250 HELP"
      // returns 250.
      if (ALine.size() > 3 && ALine[3] == '-') continue;
      return ACode;
    }
  }

  bool Send(std::string_view AData) {
    // One deadline covers the whole block, however many partial sends it takes.
    const auto ADeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMs);
    while (!AData.empty()) {
      // MSG_NOSIGNAL makes a connection closed by the server an error return instead of a SIGPIPE
      // that would end the process.
      const ssize_t N = ::send(FFd, AData.data(), AData.size(), MSG_NOSIGNAL);
      if (N > 0) {
        AData.remove_prefix(size_t(N));
        continue;
      }
      if (N < 0 && errno == EINTR) continue;
      if (N < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd P{FFd, POLLOUT, 0};
      if (::poll(&P, 1, RemainingMs(ADeadline)) != 1) return false;
    }
    return true;
  }

  int Command(const std::string& ALine) { return Send(ALine + "\r\n") ? Reply() : 0; }

 private:
  // Never negative, because poll takes a negative time as waiting without end.
  static int RemainingMs(std::chrono::steady_clock::time_point ADeadline) {
    const auto ALeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(ADeadline - std::chrono::steady_clock::now()).count();
    return ALeft > 0 ? int(std::min<long long>(ALeft, INT_MAX)) : 0;
  }

  std::string ReadLine() {
    const auto ADeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FTimeoutMs);
    for (;;) {
      const size_t AEnd = FBuffer.find('\n');
      if (AEnd != std::string::npos) {
        std::string ALine = FBuffer.substr(0, AEnd);
        // Whatever follows the line end stays in the buffer for the next call.
        FBuffer.erase(0, AEnd + 1);
        if (!ALine.empty() && ALine.back() == '\r') ALine.pop_back();
        return ALine;
      }
      // Bounds the memory a server can fill by sending no line end.
      if (FBuffer.size() > TPop3Reader::kMaxLine) return std::string();
      pollfd P{FFd, POLLIN, 0};
      if (::poll(&P, 1, RemainingMs(ADeadline)) != 1) return std::string();
      char ABuf[4096];
      const ssize_t N = ::recv(FFd, ABuf, sizeof ABuf, 0);
      if (N < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (N <= 0) return std::string();
      FBuffer.append(ABuf, size_t(N));
    }
  }

  int FTimeoutMs;
  int FFd = -1;
  std::string FBuffer;
};

// The message as DATA carries it: lines that begin with a dot get another,
// and the text ends with a line end before the closing ".".
std::string DotStuffed(const std::string& AData) {
  std::string AOut;
  AOut.reserve(AData.size() + 64);
  // The start of the text counts as a line start, so "." as the first character is doubled too.
  // "a\r\n.b" becomes "a\r\n..b\r\n".
  bool ALineStart = true;
  for (const char C : AData) {
    if (ALineStart && C == '.') AOut += '.';
    AOut += C;
    ALineStart = C == '\n';
  }
  if (!AOut.empty() && AOut.back() != '\n') AOut += "\r\n";
  return AOut;
}

std::string LocalHostName() {
  char AName[256] = {};
  // The last byte of the zeroed array is kept out of the call, so even a cut name stays
  // terminated.
  if (::gethostname(AName, sizeof AName - 1) != 0 || !AName[0]) return "localhost";
  return AName;
}

}  // namespace

bool SendComposedMail(const std::string& AHost, int32_t APort, const TComposedMail& AMail, std::string& AError) {
  TSmtpConversation S(MailTimeoutSeconds());
  if (!S.Connect(AHost, APort, AError)) return false;
  const auto AFail = [&](const std::string& AStep, int ACode) {
    AError = "Der Server hat " + AStep + " abgelehnt (" + std::to_string(ACode) + ")";
    return false;
  };
  const int AGreeting = S.Reply();
  if (AGreeting / 100 != 2) return AFail("die Verbindung", AGreeting);
  const std::string AName = LocalHostName();
  int ACode = S.Command("EHLO " + AName);
  // Servers without the extended greeting refuse EHLO, so the plain HELO follows.
  if (ACode != 250) ACode = S.Command("HELO " + AName);
  if (ACode != 250) return AFail("die Begrüßung", ACode);
  // The lambda gathers every early exit of the transfer in one place, so QUIT is sent after a
  // refusal as well as after success.
  const bool ASent = [&] {
    if ((ACode = S.Command("RSET")) != 250) return AFail("RSET", ACode);
    if ((ACode = S.Command("MAIL FROM:<" + AMail.MailFrom + ">")) != 250) return AFail("den Absender", ACode);
    for (const std::string& R : AMail.Recipients) {
      ACode = S.Command("RCPT TO:<" + R + ">");
      // 251 also accepts the recipient: the server will forward the mail. A single refused
      // recipient stops the whole message before DATA.
      if (ACode != 250 && ACode != 251) return AFail("den Empfänger " + R, ACode);
    }
    if ((ACode = S.Command("DATA")) != 354) return AFail("DATA", ACode);
    if (!S.Send(DotStuffed(AMail.Data))) return AFail("die Nachricht", 0);
    // The server takes the message with 250, or 251 when it forwards it.
    ACode = S.Command(".");
    if (ACode != 250 && ACode != 251) return AFail("die Nachricht", ACode);
    return true;
  }();
  S.Command("QUIT");
  return ASent;
}

}  // namespace vindral
