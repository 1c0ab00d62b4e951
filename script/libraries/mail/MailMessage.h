#pragma once
// Mail messages: composing one to send (MIME through GMime: the text as its
// best encoding, attachments in base64, "X-Mailer" "Kelvor") and decoding a
// fetched one into its header fields, text parts and attachments.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vindral {

struct TOutgoingMail {
  // Address lists: "," or ";" between addresses, each "Name <addr>" or addr.
  std::string From, Sender, ReplyTo, To, CarbonCopy, BlindCarbonCopy, Subject;
  std::optional<double> Date;  // local date-time; none for the moment of sending
  std::vector<std::string> BodyLines;
  std::vector<std::string> Attachments;  // files; missing ones are skipped
};

struct TComposedMail {
  std::string Data;  // the message with CR LF line ends
  std::string MailFrom;
  std::vector<std::string> Recipients;  // To, then copies, then blind copies
};

// False with a German reason when an attachment cannot be read or no
// recipient is given.
bool ComposeMail(const TOutgoingMail& AMail, TComposedMail& AOut, std::string& AError);

// The bare addresses of an address list.
std::vector<std::string> MailAddresses(const std::string& AList);

struct TMailPart {
  bool Attachment = false;  // has a file name or is marked as one
  bool Text = false;        // a text part that is no attachment
  std::string FileName;     // cleaned (CleanAttachmentName)
  std::string Content;      // decoded bytes; for a text part UTF-8 text
};

class TMailMessage {
 public:
  // Decodes the raw message; False when it is no message at all.
  bool Parse(const std::string& ARaw);
  void Clear() { *this = TMailMessage(); }

  std::string From, Sender, Subject;
  double Date = 0;                                                // local; 0 when there is none
  std::vector<std::pair<std::string, std::string>> Headers;       // every field
  std::vector<std::pair<std::string, std::string>> ExtraHeaders;  // fields without a getter of their own
  std::vector<TMailPart> Parts;                                   // leaves of the MIME tree in order
};

// The last component of a name from outside, without "..", control
// characters or "/" and "\"; "Anhang" when nothing is left.
std::string CleanAttachmentName(const std::string& AName);
// Writes the bytes as Folder/Name without following a link there: a new file
// takes the name only when complete.
bool SaveIntoFolder(const std::string& AFolder, const std::string& AName, const std::string& ABytes);
bool SaveAsFile(const std::string& APath, const std::string& ABytes);

}  // namespace vindral
