// Unit QHWeb: sending mail over SMTP and reading a mailbox over POP3.

#include <sys/stat.h>

#include <functional>

#include "foundation/text/StringLists.h"
#include "script/engine/vsFormat.h"
#include "script/engine/vsHostErrors.h"
#include "script/libraries/mail/MailMessage.h"
#include "script/libraries/mail/Pop3Client.h"
#include "script/libraries/mail/SmtpClient.h"
#include "script/libraries/mail/vsQHWebLib.h"
#include "script/libraries/qhlib/vsQHLibIntern.h"

namespace vindral::maillib {

namespace {

using namespace qhlib;

// One script object: the connection and the message fetched last. HeaderLoaded opens the getters
// for header fields, MessageLoaded those for text and attachments. Retrieve sets both and
// RetrieveHeader just the first, so the getters give empty results until a message has been
// fetched.
struct TPOP3 {
  TPop3Client Client;
  TMailMessage LastMessage;
  bool HeaderLoaded = false;
  bool MessageLoaded = false;
};

// Adds the arguments that SendMail and SendMailEx have in common; the caller must have set From,
// Sender and the other fields before. Scripts get a plain False for each failure, whether in
// composing, sending or an exception, and the reason in AError goes no further.
bool Send(TOutgoingMail& AMail, TProgramInfo& I) {
  if (TStringListData* L = StringListArg(I, "Body")) AMail.BodyLines = LinesOf(*L);
  if (TStringListData* L = StringListArg(I, "Attachments")) AMail.Attachments = LinesOf(*L);
  AMail.To = Str(I, "To");
  AMail.Subject = Str(I, "Subject");
  try {
    TComposedMail AComposed;
    std::string AError;
    return ComposeMail(AMail, AComposed, AError) && SendComposedMail(Str(I, "Host"), Int(I, "Port"), AComposed, AError);
  } catch (const std::exception&) {
    return false;
  }
}

// Follows links, so a link to a folder counts as a folder. An empty path is none.
bool IsFolder(const std::string& APath) {
  struct stat S {};
  return !APath.empty() && ::stat(APath.c_str(), &S) == 0 && S_ISDIR(S.st_mode);
}

// Raises for text that is no integer, so a malformed server reply does not pass as 0.
int32_t Number(const std::string& AText) {
  int32_t N = 0;
  if (!TryStrToInt(AText, N))
    throw EHostError("EConvertError", Format("'%s' ist kein gültiger Integerwert", AText.c_str()));
  return N;
}

// The argument is read as an integer and turned back into text, so nothing but a number can get
// into the command line.
std::string MsgNum(TProgramInfo& I) {
  return std::to_string(Int(I, "MsgNum"));
}

// Puts back the CR LF that the reader took off, as TMailMessage::Parse expects the raw message.
std::string JoinLines(const std::vector<std::string>& ALines) {
  std::string S;
  for (const std::string& L : ALines) S += L + "\r\n";
  return S;
}

// Adds one "Name=Value" line per field behind the lines already in the list. Fields that occur
// several times give several lines.
void AppendHeaders(TStringListData& L, const std::vector<std::pair<std::string, std::string>>& AFields) {
  std::vector<std::string> ALines = LinesOf(L);
  for (const auto& [N, V] : AFields) ALines.push_back(N + "=" + V);
  SetLines(L, ALines);
}

using THandler = std::function<void(TProgramInfo&, TPOP3&)>;

}  // namespace

// Registers the unit's functions and the class TPOP3. The handlers run later, when a script calls
// them, and fetch their arguments by name, so a name in a declaration must match the one in Str,
// Int or StringListArg.
void DeclareWeb(TvsUnit& U) {
  const TvsParam AHost{"Host", "String"}, APort{"Port", "Integer"}, AUser{"Username", "String"},
      AFrom{"From", "String"}, ATo{"To", "String"}, ASubject{"Subject", "String"}, ABody{"Body", "TStringList"},
      AAttach{"Attachments", "TStringList"};
  U.AddFunction("SendMail", {AHost, APort, AUser, AFrom, ATo, ASubject, ABody, AAttach}, "Boolean",
                [](TProgramInfo& I) {
                  TOutgoingMail M;
                  M.From = Str(I, "From");
                  // The simple form has no sender of its own, so both header fields name the same
                  // mailbox.
                  M.Sender = M.From;
                  Result(I, Variant(Send(M, I)));
                });
  U.AddFunction("SendMailEx",
                {AHost,
                 APort,
                 AUser,
                 {"Date", "DateTime"},
                 AFrom,
                 {"FromName", "String"},
                 {"ReplyTo", "String"},
                 ATo,
                 {"CarbonCopy", "String"},
                 {"BlindCarbonCopy", "String"},
                 ASubject,
                 ABody,
                 AAttach},
                "Boolean", [](TProgramInfo& I) {
                  TOutgoingMail M;
                  M.From = Str(I, "From");
                  M.Sender = Str(I, "FromName");
                  // A display name alone names no mailbox, and the header
                  // would be dropped: it names the sender's own address.
                  if (!M.Sender.empty() && MailAddresses(M.Sender).empty()) {
                    const std::vector<std::string> AFrom = MailAddresses(M.From);
                    // With "Office" as FromName the field becomes "Office" in quotes, followed by
                    // the first address of From in angle brackets. If From has no address either,
                    // the name stays as it is.
                    if (!AFrom.empty()) M.Sender = "\"" + M.Sender + "\" <" + AFrom.front() + ">";
                  }
                  M.ReplyTo = Str(I, "ReplyTo");
                  M.CarbonCopy = Str(I, "CarbonCopy");
                  M.BlindCarbonCopy = Str(I, "BlindCarbonCopy");
                  const double ADate = I.GetValue("Date").ToDateTime();
                  // A date of 0 counts as not given, and ComposeMail then uses the current time.
                  if (ADate != 0) M.Date = ADate;
                  Result(I, Variant(Send(M, I)));
                });

  TvsClass& C = U.AddClass("TPOP3");
  C.AddConstructor("Create", {}, [](TProgramInfo&, TExternalObject& E) { E = TExternalObject::Owned(new TPOP3); });
  C.AddDestructor(
      "Destroy", [](TProgramInfo&, TExternalObject& E) { E.Reset(); }, 0);
  // Wraps a handler so that it gets the TPOP3 behind the script object, and turns EMailError into
  // the host's exception under the same class name, which a script can then tell apart. H is
  // captured by value because it outlives this function; C is used only while registering.
  const auto Method = [&C](const char* AName, const std::vector<TvsParam>& AParams, const char* AResult, THandler H) {
    C.AddMethod(AName, AParams, AResult, [H](TProgramInfo& I, TExternalObject& E) {
      TPOP3& P = E.Ref<TPOP3>();
      try {
        H(I, P);
      } catch (const EMailError& X) {
        throw EHostError(X.ClassName(), X.what());
      }
    });
  };
  const TvsParam AMsgNum{"MsgNum", "Integer"}, AList{"List", "TStringList"};
  Method("CheckMessages", {}, "Integer", [](TProgramInfo& I, TPOP3& P) {
    // The reply holds count and size: "2 320" gives 2. Without a blank the whole text is
    // converted, and an empty text counts as no messages.
    const std::string AText = P.Client.CommandOk("STAT");
    Result(I, Variant(AText.empty() ? 0 : Number(AText.substr(0, AText.find(' ')))));
  });
  Method("Connect", {{"Timeout", "Integer"}}, "",
         [](TProgramInfo& I, TPOP3& P) { P.Client.Connect(Int(I, "Timeout")); });
  Method("Connected", {}, "Boolean", [](TProgramInfo& I, TPOP3& P) { Result(I, Variant(P.Client.Connected())); });
  // The server only marks the message; it removes it when Disconnect sends QUIT, and Reset takes
  // the marks back. A refusal raises, so the result is True or there is none.
  Method("Delete", {AMsgNum}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    P.Client.CommandOk("DELE " + MsgNum(I));
    Result(I, Variant(true));
  });
  Method("Disconnect", {}, "", [](TProgramInfo&, TPOP3& P) { P.Client.Disconnect(); });
  Method("GetAttachmentAllNames", {AList}, "", [](TProgramInfo& I, TPOP3& P) {
    TStringListData* L = StringListArg(I, "List");
    // Without a loaded message the list keeps its lines; otherwise its content is replaced, even
    // by nothing.
    if (!P.MessageLoaded || !L) return;
    std::vector<std::string> ANames;
    for (const TMailPart& M : P.LastMessage.Parts)
      if (M.Attachment) ANames.push_back(M.FileName);
    SetLines(*L, ANames);
  });
  Method("GetAttachmentName", {{"Index", "Integer"}}, "String", [](TProgramInfo& I, TPOP3& P) {
    // Index counts all parts of the message from 0, text parts included, not just attachments.
    // With a text at 0 and a PDF at 1, the PDF's name is found under 1, while 0, a negative index
    // or one past the end gives an empty string.
    const int32_t N = Int(I, "Index");
    const auto& AParts = P.LastMessage.Parts;
    const bool AOk = P.MessageLoaded && N >= 0 && size_t(N) < AParts.size() && AParts[size_t(N)].Attachment;
    ResultStr(I, AOk ? AParts[size_t(N)].FileName : std::string());
  });
  Method("GetAttachmentsCount", {}, "Integer", [](TProgramInfo& I, TPOP3& P) {
    int32_t N = 0;
    if (P.MessageLoaded)
      for (const TMailPart& M : P.LastMessage.Parts) N += M.Attachment;
    Result(I, Variant(N));
  });
  // Joins the lines of all text parts in order and replaces the list. A mail with both a plain and
  // an HTML version therefore gives the two one after the other.
  Method("GetBody", {AList}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    TStringListData* L = StringListArg(I, "List");
    if (!L || !P.MessageLoaded) return Result(I, Variant(false));
    std::vector<std::string> ALines;
    for (const TMailPart& M : P.LastMessage.Parts)
      if (M.Text)
        for (std::string& S : TextLines(M.Content)) ALines.push_back(std::move(S));
    SetLines(*L, ALines);
    Result(I, Variant(true));
  });
  // 0 stands both for no header loaded and for a message without a date.
  Method("GetDate", {}, "DateTime",
         [](TProgramInfo& I, TPOP3& P) { ResultDate(I, P.HeaderLoaded ? P.LastMessage.Date : 0); });
  Method("GetExtraHeader", {AList}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    TStringListData* L = StringListArg(I, "List");
    if (!L || !P.HeaderLoaded) return Result(I, Variant(false));
    // Unlike GetBody this adds to the list, so a script that uses one list again has to clear it
    // first.
    AppendHeaders(*L, P.LastMessage.ExtraHeaders);
    Result(I, Variant(true));
  });
  Method("GetFrom", {}, "String",
         [](TProgramInfo& I, TPOP3& P) { ResultStr(I, P.HeaderLoaded ? P.LastMessage.From : std::string()); });
  Method("GetHeader", {AList}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    TStringListData* L = StringListArg(I, "List");
    if (!L || !P.HeaderLoaded) return Result(I, Variant(false));
    AppendHeaders(*L, P.LastMessage.Headers);
    Result(I, Variant(true));
  });
  Method("GetSender", {}, "String",
         [](TProgramInfo& I, TPOP3& P) { ResultStr(I, P.HeaderLoaded ? P.LastMessage.Sender : std::string()); });
  Method("GetSubject", {}, "String",
         [](TProgramInfo& I, TPOP3& P) { ResultStr(I, P.HeaderLoaded ? P.LastMessage.Subject : std::string()); });
  // NOOP changes nothing on the server, but any command restarts its idle timer.
  Method("KeepAlive", {}, "", [](TProgramInfo&, TPOP3& P) { P.Client.CommandOk("NOOP"); });
  // Takes back the delete marks set in this session.
  Method("Reset", {}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    P.Client.CommandOk("RSET");
    Result(I, Variant(true));
  });
  Method("Retrieve", {AMsgNum}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    // The old message goes first, so if the command or the listing raises, the getters show
    // nothing instead of the previous mail.
    P.LastMessage.Clear();
    P.MessageLoaded = P.HeaderLoaded = false;
    std::string AText;
    const bool AOk = P.Client.Command("RETR " + MsgNum(I), AText);
    // The listing is read only after a positive reply; a negative one has none, and waiting for it
    // would end in a time-out. For a message number the server does not know, the script gets
    // False and no exception.
    if (AOk) P.LastMessage.Parse(JoinLines(P.Client.ReadListing()));
    P.MessageLoaded = P.HeaderLoaded = AOk;
    Result(I, Variant(AOk));
  });
  // "TOP 3 0" asks for the header of message 3 and no body lines. MessageLoaded stays False, so
  // the body and attachment getters remain closed. A refused command raises here, whereas Retrieve
  // returns False.
  Method("RetrieveHeader", {AMsgNum}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    P.LastMessage.Clear();
    P.MessageLoaded = false;
    P.Client.CommandOk("TOP " + MsgNum(I) + " 0");
    P.LastMessage.Parse(JoinLines(P.Client.ReadListing()));
    P.HeaderLoaded = true;
    Result(I, Variant(true));
  });
  Method("RetrieveMailBoxSize", {}, "Integer", [](TProgramInfo& I, TPOP3& P) {
    try {
      P.Client.CommandOk("LIST");
      // The sum is kept in 64 bits, since several large messages together can exceed the script's
      // integer.
      int64_t ASum = 0;
      for (const std::string& L : P.Client.ReadListing()) {
        int32_t N = 0;
        const size_t ABlank = L.find(' ');
        // A line holds number and size: "1 1200" and "2 300" add up to 1500. Lines that do not
        // have this form are skipped.
        if (ABlank != std::string::npos && TryStrToInt(L.substr(ABlank + 1), N)) ASum += N;
      }
      // A sum of 3000000000 is reported as 2147483647, the largest value the result can hold.
      Result(I, Variant(int32_t(std::min<int64_t>(ASum, INT32_MAX))));
    } catch (const std::exception&) {
      // Any failure, also a lost connection, gives -1, which a script can tell from an empty
      // mailbox with 0.
      Result(I, Variant(int32_t(-1)));
    }
  });
  Method("RetrieveMsgSize", {AMsgNum}, "Integer", [](TProgramInfo& I, TPOP3& P) {
    // With a message number LIST answers in the status line itself, so no listing is read: "3
    // 1500" gives 1500. A reply without a readable size gives -1, a negative one raises.
    const std::string AText = P.Client.CommandOk("LIST " + MsgNum(I));
    const size_t ABlank = AText.find(' ');
    int32_t N = -1;
    if (ABlank == std::string::npos || !TryStrToInt(AText.substr(ABlank + 1), N)) N = -1;
    Result(I, Variant(N));
  });
  // Appends the message as sent, undecoded, one list entry per line, and leaves LastMessage and
  // its flags alone. Without a list no command is sent.
  Method("RetrieveRaw", {AMsgNum, {"Dest", "TStringList"}}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    TStringListData* L = StringListArg(I, "Dest");
    if (!L) return Result(I, Variant(false));
    std::string AText;
    const bool AOk = P.Client.Command("RETR " + MsgNum(I), AText);
    if (AOk) {
      std::vector<std::string> ALines = LinesOf(*L);
      for (std::string& S : P.Client.ReadListing()) ALines.push_back(std::move(S));
      SetLines(*L, ALines);
    }
    Result(I, Variant(AOk));
  });
  // Index counts as in GetAttachmentName. If Path is a folder, the file gets the cleaned name from
  // the mail; otherwise Path is the complete name of the file to write. A part that is no
  // attachment gives False.
  Method("SaveAttachment", {{"Index", "Integer"}, {"Path", "String"}}, "Boolean", [](TProgramInfo& I, TPOP3& P) {
    const int32_t N = Int(I, "Index");
    const std::string APath = Str(I, "Path");
    const auto& AParts = P.LastMessage.Parts;
    bool AOk = false;
    try {
      if (P.MessageLoaded && N >= 0 && size_t(N) < AParts.size() && AParts[size_t(N)].Attachment) {
        const TMailPart& M = AParts[size_t(N)];
        AOk = IsFolder(APath) ? SaveIntoFolder(APath, M.FileName, M.Content) : SaveAsFile(APath, M.Content);
      }
    } catch (const std::exception&) {
      AOk = false;
    }
    Result(I, Variant(AOk));
  });
  Method("SaveAttachmentsAll", {{"Path", "String"}}, "Integer", [](TProgramInfo& I, TPOP3& P) {
    const std::string APath = Str(I, "Path");
    int32_t ACount = 0;
    if (P.MessageLoaded && IsFolder(APath))
      for (const TMailPart& M : P.LastMessage.Parts) {
        if (!M.Attachment) continue;
        // Stops at the first file that cannot be written, so the result is the number saved up to
        // there. Files already written stay.
        if (!SaveIntoFolder(APath, M.FileName, M.Content)) break;
        ++ACount;
      }
    Result(I, Variant(ACount));
  });
  // These pairs serve the properties declared at the end, which refer to them by name; renaming a
  // method means changing its property too.
  Method("ReadHost", {}, "String", [](TProgramInfo& I, TPOP3& P) { ResultStr(I, P.Client.Host); });
  Method("WriteHost", {{"Value", "String"}}, "", [](TProgramInfo& I, TPOP3& P) { P.Client.Host = Str(I, "Value"); });
  Method("ReadPassword", {}, "String", [](TProgramInfo& I, TPOP3& P) { ResultStr(I, P.Client.Password); });
  Method("WritePassword", {{"Value", "String"}}, "",
         [](TProgramInfo& I, TPOP3& P) { P.Client.Password = Str(I, "Value"); });
  Method("ReadPort", {}, "Integer", [](TProgramInfo& I, TPOP3& P) { Result(I, Variant(P.Client.Port)); });
  // Host, port, user name and password are read while Connect runs, so a change has no effect on a
  // login already made.
  Method("WritePort", {{"Value", "Integer"}}, "", [](TProgramInfo& I, TPOP3& P) { P.Client.Port = Int(I, "Value"); });
  Method("ReadUsername", {}, "String", [](TProgramInfo& I, TPOP3& P) { ResultStr(I, P.Client.Username); });
  Method("WriteUsername", {{"Value", "String"}}, "",
         [](TProgramInfo& I, TPOP3& P) { P.Client.Username = Str(I, "Value"); });
  // Ties each property to its reader and writer, so that a script can use "Host" like a field.
  C.AddProperty("Host", "String", "ReadHost", "WriteHost");
  C.AddProperty("Password", "String", "ReadPassword", "WritePassword");
  C.AddProperty("Port", "Integer", "ReadPort", "WritePort");
  C.AddProperty("Username", "String", "ReadUsername", "WriteUsername");
}

}  // namespace vindral::maillib
