#pragma once
// A POP3 client over a libcurl connection: the commands one by one, as a
// script gives them. Replies are read line by line through TPop3Reader,
// which bounds every line and every listing, and every read waits at most
// the mail time-out (setting "Vindral\Mail" "Timeout", seconds, default 60).
// Errors are EMailError with the server's reply or the socket's failure;
// the password never appears in one.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vindral {

class EMailError : public std::runtime_error {
 public:
  EMailError(std::string AClassName, const std::string& AMessage)
      : std::runtime_error(AMessage), FClassName(std::move(AClassName)) {}
  const std::string& ClassName() const { return FClassName; }

 private:
  std::string FClassName;
};

// Seconds a mail read waits for the server.
int MailTimeoutSeconds();

// Splits the bytes of a server into reply lines. Source fills a buffer and
// gives the count, 0 at the end of the connection; it throws on a time-out.
class TPop3Reader {
 public:
  using TSource = std::function<size_t(char* Buf, size_t Size)>;
  static constexpr size_t kMaxLine = 64 * 1024;
  static constexpr size_t kMaxListing = 256u * 1024 * 1024;
  explicit TPop3Reader(TSource ASource) : FSource(std::move(ASource)) {}
  // One line without its CR LF (a bare LF ends one as well).
  std::string ReadLine();
  // A status line: True for "+OK"; Text is what follows the status word.
  bool ReadStatus(std::string& Text);
  // The lines of a listing up to the line ".", with leading dots unstuffed.
  std::vector<std::string> ReadListing();

 private:
  TSource FSource;
  std::string FBuffer;
  size_t FPos = 0;
};

class TPop3Client {
 public:
  TPop3Client();
  ~TPop3Client();
  TPop3Client(const TPop3Client&) = delete;
  TPop3Client& operator=(const TPop3Client&) = delete;

  std::string Host, Username, Password;
  int32_t Port = 110;

  void Connect(int TimeoutMs);
  bool Connected() const;
  void Disconnect();
  // Sends a command; the status of its reply and the reply's text.
  bool Command(const std::string& ALine, std::string& Text);
  // As Command, but a negative reply raises.
  std::string CommandOk(const std::string& ALine);
  std::vector<std::string> ReadListing();

 private:
  std::string Hide(const std::string& AText) const;
  void Send(const std::string& ALine);
  size_t Receive(char* Buf, size_t Size);
  struct TPrivate;
  std::unique_ptr<TPrivate> F;
};

}  // namespace vindral
