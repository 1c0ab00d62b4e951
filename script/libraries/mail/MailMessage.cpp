/*
 * Turns form data into a MIME message for sending, takes a received message apart, and stores its
 * attachments on disk. ComposeMail gathers the envelope addresses first, then builds header, body
 * and attachments as GMime objects and writes them out as one string. Parse goes the other way: it
 * copies header fields out of the GMime tree, and CollectParts flattens the body into Parts. GMime
 * objects are reference counted and live no longer than the function that makes them, so what
 * leaves here is plain strings. Both ways of saving a file end in WriteReplacing, which fills a
 * temporary file and renames it.
 */
#include "script/libraries/mail/MailMessage.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "foundation/files/Paths.h"
#include "foundation/text/DateTime.h"

namespace vindral {

namespace {

// GMime must be set up before its first use, and once per process. MailAddresses, ComposeMail and
// Parse are the ways into the library here, so each calls this first; a new entry point has to do
// the same.
void InitGMime() {
  static std::once_flag AOnce;
  std::call_once(AOnce, [] { g_mime_init(); });
}

// Holds one reference to a GObject and gives it back when the scope ends, which covers the early
// returns of ComposeMail.
template <class T>
struct TUnref {
  T* P;
  explicit TUnref(T* AP) : P(AP) {}
  ~TUnref() {
    if (P) g_object_unref(P);
  }
  // A copy would give the same reference back twice.
  TUnref(const TUnref&) = delete;
  TUnref& operator=(const TUnref&) = delete;
};

// GMime separates addresses by commas, while scripts may also write semicolons: "a; b" becomes "a,
// b".
std::string Semicolons(std::string S) {
  std::replace(S.begin(), S.end(), ';', ',');
  return S;
}

// Parses an address list; null when it holds none.
InternetAddressList* ParseList(const std::string& AText) {
  // Text of blanks and separators alone, such as " ; ", never reaches the parser. A list that is
  // returned belongs to the caller, who must unref it.
  if (AText.find_first_not_of(" \t,;") == std::string::npos) return nullptr;
  return internet_address_list_parse(nullptr, Semicolons(AText).c_str());
}

// Appends to Out in list order and keeps duplicates. A group has no address itself, so its members
// are collected by recursion; a null list adds nothing.
void CollectAddresses(InternetAddressList* L, std::vector<std::string>& Out) {
  for (int I = 0; L && I < internet_address_list_length(L); ++I) {
    InternetAddress* A = internet_address_list_get_address(L, I);
    if (INTERNET_ADDRESS_IS_MAILBOX(A)) {
      if (const char* S = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(A))) Out.emplace_back(S);
    } else if (INTERNET_ADDRESS_IS_GROUP(A)) {
      CollectAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(A)), Out);
    }
  }
}

void AppendList(GMimeMessage* M, GMimeAddressType AType, const std::string& AText) {
  if (InternetAddressList* L = ParseList(AText)) {
    // The message's list takes its own references to the addresses, so the parsed list can be
    // released straight after. Text without addresses leaves the header field empty.
    internet_address_list_append(g_mime_message_get_addresses(M, AType), L);
    g_object_unref(L);
  }
}

std::string ListText(InternetAddressList* L) {
  if (!L || internet_address_list_length(L) == 0) return {};
  // FALSE asks for readable text instead of the encoded header form. The string is allocated by
  // GLib and has to go back through g_free; the list itself stays with its message.
  char* S = internet_address_list_to_string(L, nullptr, FALSE);
  std::string Out = S ? S : "";
  g_free(S);
  return Out;
}

GDateTime* LocalDate(double ADate) {
  const DateTimeFields D = DecodeDateTime(ADate);
  // GLib takes seconds with a fraction: 5 seconds and 250 milliseconds become 5.25. The result is
  // null for a date GLib does not accept, and otherwise belongs to the caller.
  return g_date_time_new_local(D.Year, D.Month, D.Day, D.Hour, D.Minute, D.Second + D.MilliSecond / 1000.0);
}

// Converts the sender's time zone to that of this computer before splitting the date into fields.
// The argument stays with its message; only the converted copy is released here. A failed
// conversion gives 0, the value that stands for no date.
double ToLocalDateTime(GDateTime* ADate) {
  GDateTime* L = g_date_time_to_local(ADate);
  if (!L) return 0;
  DateTimeFields D;
  D.Year = g_date_time_get_year(L);
  D.Month = g_date_time_get_month(L);
  D.Day = g_date_time_get_day_of_month(L);
  D.Hour = g_date_time_get_hour(L);
  D.Minute = g_date_time_get_minute(L);
  D.Second = g_date_time_get_second(L);
  g_date_time_unref(L);
  return EncodeDateTime(D);
}

// Writing the wrapper to a stream undoes the transfer encoding, so base64 content comes out as the
// original bytes. The byte array belongs to the stream, hence the copy before the stream is
// released.
std::string BytesOf(GMimeDataWrapper* W) {
  if (!W) return {};
  GMimeStream* S = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(W, S);
  GByteArray* A = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(S));
  std::string Out(reinterpret_cast<const char*>(A->data), A->len);
  g_object_unref(S);
  return Out;
}

// Walks the tree depth first and appends the leaves; a multipart adds no entry of its own. A
// "mixed" holding an "alternative" of plain and HTML text plus a PDF gives entries 0, 1 and 2. The
// script methods address attachments by these positions, so the order matters.
void CollectParts(GMimeObject* O, std::vector<TMailPart>& AParts, int ADepth) {
  // A message nested deeper than any real mail is not walked further.
  if (!O || ADepth > 64) return;
  if (GMIME_IS_MULTIPART(O)) {
    GMimeMultipart* M = GMIME_MULTIPART(O);
    for (int I = 0; I < g_mime_multipart_get_count(M); ++I)
      CollectParts(g_mime_multipart_get_part(M, I), AParts, ADepth + 1);
    return;
  }
  TMailPart P;
  if (GMIME_IS_MESSAGE_PART(O)) {
    // An enclosed message is kept whole as one attachment and not opened, so its own text and
    // files do not mix with those of the outer mail.
    P.Attachment = true;
    const char* AName = g_mime_object_get_content_disposition_parameter(O, "filename");
    P.FileName = CleanAttachmentName(AName ? AName : "Nachricht.eml");
    if (GMimeMessage* M = g_mime_message_part_get_message(GMIME_MESSAGE_PART(O))) {
      char* S = g_mime_object_to_string(GMIME_OBJECT(M), nullptr);
      P.Content = S ? S : "";
      g_free(S);
    }
    AParts.push_back(std::move(P));
    return;
  }
  if (!GMIME_IS_PART(O)) return;
  GMimePart* Part = GMIME_PART(O);
  const char* AName = g_mime_part_get_filename(Part);
  // A file name alone makes an attachment, even if the part is marked for inline display. An
  // inline image without a name is neither attachment nor text, but still takes its place in
  // Parts.
  P.Attachment = AName != nullptr || g_mime_part_is_attachment(Part);
  GMimeContentType* T = g_mime_object_get_content_type(O);
  P.Text = !P.Attachment && T && g_mime_content_type_is_type(T, "text", "*");
  if (P.Attachment) P.FileName = CleanAttachmentName(AName ? AName : "");
  // The text part getter also converts the character set to UTF-8. Everything else keeps its
  // decoded bytes unchanged.
  if (P.Text && GMIME_IS_TEXT_PART(O)) {
    char* S = g_mime_text_part_get_text(GMIME_TEXT_PART(O));
    P.Content = S ? S : "";
    g_free(S);
  } else {
    P.Content = BytesOf(g_mime_part_get_content(Part));
  }
  AParts.push_back(std::move(P));
}

// Header field names are case-insensitive, so "SUBJECT" matches "Subject". The ASCII comparison
// keeps the result independent of the locale.
bool IsPropertyHeader(const std::string& AName) {
  static const char* const kOwn[] = {"From",         "Sender",       "Subject",      "Date",
                                     "To",           "Cc",           "Bcc",          "Reply-To",
                                     "Message-ID",   "Content-Type", "MIME-Version", "Content-Transfer-Encoding",
                                     "Organization", "References",   "In-Reply-To",  "Disposition-Notification-To"};
  return std::any_of(std::begin(kOwn), std::end(kOwn),
                     [&](const char* K) { return g_ascii_strcasecmp(K, AName.c_str()) == 0; });
}

std::string FileBytes(const std::string& APath, bool& AOk) {
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  // A file that cannot be opened sets the fail state of In. An empty file sets it on S instead, so
  // it counts as read and gives an empty string.
  AOk = In.good() || In.eof();
  return S.str();
}

}  // namespace

std::vector<std::string> MailAddresses(const std::string& AList) {
  InitGMime();
  std::vector<std::string> Out;
  if (InternetAddressList* L = ParseList(AList)) {
    CollectAddresses(L, Out);
    g_object_unref(L);
  }
  return Out;
}

bool ComposeMail(const TOutgoingMail& AMail, TComposedMail& AOut, std::string& AError) {
  InitGMime();
  AOut = TComposedMail();
  const std::vector<std::string> AFrom = MailAddresses(AMail.From);
  // The envelope sender is the first address of From, or empty when From holds none; the Sender
  // field has no influence on it.
  AOut.MailFrom = AFrom.empty() ? std::string() : AFrom.front();
  for (const std::string* L : {&AMail.To, &AMail.CarbonCopy, &AMail.BlindCarbonCopy})
    for (const std::string& A : MailAddresses(*L)) AOut.Recipients.push_back(A);
  // This check comes before any GMime object is made, so there is nothing to release. An address
  // given both in To and as a copy is listed twice.
  if (AOut.Recipients.empty()) {
    AError = "Kein Empfänger angegeben.";
    return false;
  }
  TUnref<GMimeMessage> M(g_mime_message_new(TRUE));
  AppendList(M.P, GMIME_ADDRESS_TYPE_FROM, AMail.From);
  AppendList(M.P, GMIME_ADDRESS_TYPE_SENDER, AMail.Sender);
  AppendList(M.P, GMIME_ADDRESS_TYPE_REPLY_TO, AMail.ReplyTo);
  AppendList(M.P, GMIME_ADDRESS_TYPE_TO, AMail.To);
  AppendList(M.P, GMIME_ADDRESS_TYPE_CC, AMail.CarbonCopy);
  // Blind copies go only to the envelope, never into the header.
  g_mime_message_set_subject(M.P, AMail.Subject.c_str(), "utf-8");
  // The date is optional at two points: without one in AMail the current time is used, and if GLib
  // rejects the given one the field is not set here.
  GDateTime* ADate = AMail.Date ? LocalDate(*AMail.Date) : g_date_time_new_now_local();
  if (ADate) {
    g_mime_message_set_date(M.P, ADate);
    g_date_time_unref(ADate);
  }
  char* AId = g_mime_utils_generate_message_id(nullptr);
  g_mime_message_set_message_id(M.P, AId);
  g_free(AId);
  g_mime_object_set_header(GMIME_OBJECT(M.P), "X-Mailer", "Kelvor", nullptr);

  std::string AText;
  // The last line gets its line end too: "a" and "b" become "a", CR LF, "b", CR LF.
  for (const std::string& L : AMail.BodyLines) AText += L + "\r\n";
  GMimeTextPart* ABody = g_mime_text_part_new_with_subtype("plain");
  g_mime_text_part_set_text(ABody, AText.c_str());
  // GMime looks at the text to choose the encoding, so the text must be set before this call. The
  // 7-bit limit makes a body with umlauts go out as quoted-printable or base64.
  g_mime_part_set_content_encoding(
      GMIME_PART(ABody), g_mime_part_get_best_content_encoding(GMIME_PART(ABody), GMIME_ENCODING_CONSTRAINT_7BIT));
  // These parts are still owned here until the multipart takes them over, so a return from inside
  // the loop has to release each of them and the body.
  std::vector<GMimePart*> AFiles;
  for (const std::string& APath : AMail.Attachments) {
    struct stat S {};
    // A missing path or a folder is passed over without a message, whereas a regular file that
    // cannot be read stops the whole mail.
    if (::stat(APath.c_str(), &S) != 0 || !S_ISREG(S.st_mode)) continue;
    bool AOk = false;
    const std::string ABytes = FileBytes(APath, AOk);
    if (!AOk) {
      for (GMimePart* P : AFiles) g_object_unref(P);
      g_object_unref(ABody);
      AError = "Der Anhang " + APath + " kann nicht gelesen werden.";
      return false;
    }
    // The memory stream copies the bytes, which it must, as ABytes ends with this pass of the
    // loop. Stream, wrapper and part each hold the one before, so the local references can go at
    // once.
    GMimeStream* AStream = g_mime_stream_mem_new_with_buffer(ABytes.data(), ABytes.size());
    GMimeDataWrapper* W = g_mime_data_wrapper_new_with_stream(AStream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_object_unref(AStream);
    GMimePart* P = g_mime_part_new_with_type("application", "octet-stream");
    g_mime_part_set_content(P, W);
    g_object_unref(W);
    g_mime_part_set_filename(P, ExtractFileName(APath).c_str());
    g_mime_part_set_content_encoding(P, GMIME_CONTENT_ENCODING_BASE64);
    AFiles.push_back(P);
  }
  // Without attachments the text itself is the root of the message; otherwise a "mixed" multipart
  // takes the text first and then the files in the order given.
  if (AFiles.empty()) {
    g_mime_message_set_mime_part(M.P, GMIME_OBJECT(ABody));
  } else {
    GMimeMultipart* AMixed = g_mime_multipart_new_with_subtype("mixed");
    g_mime_multipart_add(AMixed, GMIME_OBJECT(ABody));
    for (GMimePart* P : AFiles) {
      g_mime_multipart_add(AMixed, GMIME_OBJECT(P));
      // The multipart holds its own reference by now, so this one is given up.
      g_object_unref(P);
    }
    g_mime_message_set_mime_part(M.P, GMIME_OBJECT(AMixed));
    g_object_unref(AMixed);
  }
  g_object_unref(ABody);
  GMimeFormatOptions* O = g_mime_format_options_clone(nullptr);
  // Mail is sent with CR LF line ends, so the format is set explicitly instead of relying on
  // GMime's default.
  g_mime_format_options_set_newline_format(O, GMIME_NEWLINE_FORMAT_DOS);
  char* S = g_mime_object_to_string(GMIME_OBJECT(M.P), O);
  g_mime_format_options_free(O);
  AOut.Data = S ? S : "";
  g_free(S);
  return true;
}

// Clears the object first, so after a False it is empty and does not show the previous message.
// The values read from M are borrowed and copied into strings; M is released only after the last
// of them.
bool TMailMessage::Parse(const std::string& ARaw) {
  InitGMime();
  Clear();
  GMimeStream* S = g_mime_stream_mem_new_with_buffer(ARaw.data(), ARaw.size());
  GMimeParser* P = g_mime_parser_new_with_stream(S);
  g_object_unref(S);
  GMimeMessage* M = g_mime_parser_construct_message(P, nullptr);
  g_object_unref(P);
  if (!M) return false;
  From = ListText(g_mime_message_get_from(M));
  Sender = ListText(g_mime_message_get_sender(M));
  if (const char* ASubject = g_mime_message_get_subject(M)) Subject = ASubject;
  if (GDateTime* D = g_mime_message_get_date(M)) Date = ToLocalDateTime(D);
  GMimeHeaderList* H = g_mime_object_get_header_list(GMIME_OBJECT(M));
  for (int I = 0; H && I < g_mime_header_list_get_count(H); ++I) {
    GMimeHeader* AField = g_mime_header_list_get_header_at(H, I);
    const char* AName = g_mime_header_get_name(AField);
    const char* AValue = g_mime_header_get_value(AField);
    if (!AName) continue;
    Headers.emplace_back(AName, AValue ? AValue : "");
    // Repeated fields such as "Received" stay separate entries in their order. Headers gets each
    // named field, ExtraHeaders just those not in the list of IsPropertyHeader.
    if (!IsPropertyHeader(AName)) ExtraHeaders.push_back(Headers.back());
  }
  CollectParts(g_mime_message_get_mime_part(M), Parts, 0);
  g_object_unref(M);
  return true;
}

// Cuts at the last slash of either kind first, then removes characters: "C:\tmp\a.txt" becomes
// "a.txt", and "x...y" becomes "x.y". A name that ends in a slash leaves nothing and becomes
// "Anhang".
std::string CleanAttachmentName(const std::string& AName) {
  std::string S = AName;
  const size_t ASlash = S.find_last_of("/\\");
  if (ASlash != std::string::npos) S = S.substr(ASlash + 1);
  // The cast matters: the bytes of UTF-8 letters are negative where char is signed and would count
  // as control characters.
  S.erase(std::remove_if(S.begin(), S.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7F; }),
          S.end());
  for (size_t P = S.find(".."); P != std::string::npos; P = S.find("..")) S.erase(P, 2);
  if (S.empty() || S == ".") return "Anhang";
  return S;
}

namespace {

// AName is used as it stands, so callers must pass a single path component. The temporary file
// lies in the same folder because a rename works only within one file system, and every call goes
// through the folder's descriptor, so both names mean the same folder throughout.
bool WriteReplacing(int AFolder, const std::string& AName, const std::string& ABytes) {
  static std::mt19937 ARandom{std::random_device{}()};
  std::string ATemp;
  int Fd = -1;
  for (int ATry = 0; ATry < 100 && Fd < 0; ++ATry) {
    ATemp = ".vmail" + std::to_string(ARandom());
    Fd = ::openat(AFolder, ATemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Another name is tried only if this one is taken, at most 100 times; other errors, such as
    // missing rights, would not go away.
    if (Fd < 0 && errno != EEXIST) return false;
  }
  if (Fd < 0) return false;
  bool AOk = true;
  // One write may store just a part of the bytes, so the loop goes on from ADone. An interrupted
  // call is repeated, and a result of 0 counts as a failure, which keeps the loop from running
  // forever.
  for (size_t ADone = 0; AOk && ADone < ABytes.size();) {
    const ssize_t W = ::write(Fd, ABytes.data() + ADone, ABytes.size() - ADone);
    if (W < 0 && errno == EINTR) continue;
    AOk = W > 0;
    if (AOk) ADone += size_t(W);
  }
  // The mask can be read only by setting it, so it is put back at once. The file was created with
  // 0600; now it gets the usual rights, for instance 0644 with a mask of 022.
  const mode_t AMask = ::umask(0);
  ::umask(AMask);
  ::fchmod(Fd, 0666 & ~AMask);
  // The close stands first so that it also runs after a failed write. Its own result counts too,
  // since some file systems report a write error only there.
  AOk = ::close(Fd) == 0 && AOk;
  // The new file takes the name; a link of that name is replaced, not followed.
  AOk = AOk && ::renameat(AFolder, ATemp.c_str(), AFolder, AName.c_str()) == 0;
  if (!AOk) ::unlinkat(AFolder, ATemp.c_str(), 0);
  return AOk;
}

}  // namespace

// The name may come from a mail and is therefore cleaned, which keeps the file directly inside
// AFolder. An existing file of that name is replaced.
bool SaveIntoFolder(const std::string& AFolder, const std::string& AName, const std::string& ABytes) {
  const std::string AClean = CleanAttachmentName(AName);
  const int Fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool AOk = WriteReplacing(Fd, AClean, ABytes);
  ::close(Fd);
  return AOk;
}

// Here the caller chooses the full path, so the name is not cleaned; only an empty name, "." and
// ".." are refused. A path without a folder means the current directory.
bool SaveAsFile(const std::string& APath, const std::string& ABytes) {
  const std::string AName = ExtractFileName(APath);
  if (AName.empty() || AName == "." || AName == "..") return false;
  std::string AFolder = ExtractFilePath(APath);
  if (AFolder.empty()) AFolder = ".";
  const int Fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return false;
  const bool AOk = WriteReplacing(Fd, AName, ABytes);
  ::close(Fd);
  return AOk;
}

}  // namespace vindral
