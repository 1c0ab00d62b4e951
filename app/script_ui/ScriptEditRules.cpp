#include "app/script_ui/ScriptEditRules.h"

#include <QStringDecoder>
#include <algorithm>

#include "foundation/text/CodePages.h"
#include "script/engine/vsErrors.h"

namespace vindral {

namespace {

// The engine counts characters of the compiled text; Qt counts UTF-16 units.
int TextIndexOfCharacter(const QString& Text, int Character) {
  int Index = 0;
  for (int C = 0; C < Character && Index < Text.size(); ++C)
    Index += Text[Index].isHighSurrogate() && Index + 1 < Text.size() ? 2 : 1;
  return std::min<int>(Index, static_cast<int>(Text.size()));
}

}  // namespace

QString ScriptEditCaption(const std::string& FileName) {
  return QStringLiteral("Script Editor - [") + QString::fromStdString(FileName) + QStringLiteral("]");
}

TScriptFileText DecodeScriptFile(const std::string& Bytes) {
  TScriptFileText F;
  // The decoder keeps a leading mark so that exactly one is taken off below,
  // whichever way the bytes were read.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString Text = Utf8(QByteArray::fromRawData(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  if (Utf8.hasError()) {
    F.Windows1252 = true;
    Text = QString::fromStdString(Windows1252ToUtf8(Bytes));
  }
  if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
  for (qsizetype I = 0; I < Text.size(); ++I)
    if (Text[I] == '\r' || Text[I] == '\n') {
      F.CrLf = Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n';
      break;
    }
  // Lines end at CR LF, a lone CR or a lone LF, as a list of lines reads them.
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Text.replace('\r', '\n');
  F.Text = Text;
  return F;
}

std::string EncodeScriptFile(const QString& Text, bool Windows1252, bool CrLf) {
  QString Out = Text;
  if (!Out.isEmpty() && !Out.endsWith('\n')) Out += '\n';
  if (CrLf) Out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  // A text that itself begins with U+FEFF gets a byte order mark before it,
  // or reading the file again would take its first character for the mark.
  if (!Windows1252 && Out.startsWith(QChar(0xFEFF))) Out.prepend(QChar(0xFEFF));
  const std::string Utf8 = Out.toStdString();
  return Windows1252 ? Utf8ToWindows1252(Utf8) : Utf8;
}

bool ScriptFitsWindows1252(const QString& Text) {
  const std::string Utf8 = Text.toStdString();
  return Windows1252ToUtf8(Utf8ToWindows1252(Utf8)) == Utf8;
}

bool MessageMark(const TvsMsg* Msg, const QString& Text, TMessageMark& Mark) {
  const auto* S = dynamic_cast<const TScriptMsg*>(Msg);
  if (!S || S->ScriptPos.IsNull() || S->ScriptPos.Pos < 1 || !S->Msgs) return false;
  if (S->ScriptPos.SourceFile && S->ScriptPos.SourceFile->SourceFile != kMainModule) return false;
  const int Start = S->Msgs->GetLineStart(S->ScriptPos);
  const int End = S->Msgs->GetLineEnd(S->ScriptPos);
  Mark.LineStart = TextIndexOfCharacter(Text, std::max(0, Start - 1));
  Mark.LineEnd = std::max(Mark.LineStart, TextIndexOfCharacter(Text, std::max(0, End)));
  Mark.Caret = TextIndexOfCharacter(Text, S->ScriptPos.Pos - 1);
  return true;
}

}  // namespace vindral
