/*
 * Speaks a line-based protocol with the debugger program over one connection, FClient, that lasts
 * for a run. StartDebug opens it and answers requests until QUIT, DoDebug does the same at a stop,
 * and StopDebug announces the end and closes it. The helpers write sources as a line count
 * followed by the lines. A null FClient means there is no debugger, and DoDebug and StopDebug then
 * return at once. Names travel in the ANSI code page and are converted to UTF-8 for lookups.
 */
#include "script/engine/vsRemoteDebugServer.h"

#include "foundation/text/StringLists.h"
#include "script/engine/vsAnsiText.h"
#include "script/engine/vsErrors.h"
#include "script/engine/vsExprs.h"

namespace vindral {

namespace {

// A line from the peer as it may appear in a message: short and printable.
std::string Shown(const std::string& ALine) {
  std::string AText;
  // Control bytes become question marks. The unsigned cast keeps bytes from 128 up, such as
  // umlauts, from being taken for control bytes.
  for (char C : ALine.substr(0, 64)) AText += uint8_t(C) < ' ' ? '?' : C;
  return AnsiToUtf8(AText);
}

std::string WireName(const TSourceFile* AFile) {
  // A position without a source file is reported under the main module's name.
  return Utf8ToAnsi(AFile ? AFile->SourceFile : std::string(kMainModule));
}

}  // namespace

TvsRemoteDebugServer::TvsRemoteDebugServer() = default;
TvsRemoteDebugServer::~TvsRemoteDebugServer() = default;

void TvsRemoteDebugServer::ProtocolError(const std::string& ALine) {
  throw EHostError("Remote debugger: unknown request \"" + Shown(ALine) + "\"");
}

bool TvsRemoteDebugServer::ReadFlag() {
  // Any line other than "V" counts as false.
  return FClient->ReadLn() == "V";
}

void TvsRemoteDebugServer::WriteTextBlock(const std::string& AText) {
  const std::vector<std::string_view> ALines = SplitLines(AText);
  // The count tells the peer how many lines to read. It is sent for an empty text too, so a
  // request for an unknown file still gets its answer.
  FClient->WriteInteger(int32_t(ALines.size()));
  for (std::string_view L : ALines) FClient->WriteLn(L);
}

void TvsRemoteDebugServer::WriteSource(TvsDebugSession* Session, const std::string& AWireName) {
  const TSourceFile* AFile = Session->Program->Msgs->FindSourceFile(AnsiToUtf8(AWireName));
  WriteTextBlock(AFile ? AFile->SourceCode : std::string());
}

void TvsRemoteDebugServer::WriteMainSource(TvsDebugSession* Session) {
  TProgram* AProg = Session->Program;
  // The main source is the file in which the program's expression stands; the lookup by name
  // serves when there is no expression or its position has no file.
  const TSourceFile* AFile = AProg->Expr ? AProg->Expr->Pos.SourceFile : nullptr;
  if (!AFile) AFile = AProg->Msgs->FindSourceFile(kMainModule);
  WriteTextBlock(AFile ? AFile->SourceCode : std::string());
}

void TvsRemoteDebugServer::StartDebug(TvsDebugSession* Session) {
  if (OnConnect) {
    FClient = OnConnect();
  } else {
    std::string AError;
    const int Fd = ConnectTcp(FAddress, FPort, FConnectRetry, AError);
    if (Fd < 0) throw EHostError(AError);
    FClient = std::make_unique<TSocketLineWire>(Fd);
  }
  // OnConnect may return null, and the run then goes on without a debugger.
  if (!FClient) return;
  Session->ExecMode = emStepInto;
  bool ARefused = false;
  try {
    for (;;) {
      const std::string ALine = FClient->ReadLn();
      if (ALine == "QUIT") break;
      if (ALine.empty()) continue;
      // A refusal is only noted here and acted on after QUIT, so the peer can finish its requests.
      // If the request is repeated, the last flag wins.
      if (ALine == "CONTINUEDEBUG")
        ARefused = !ReadFlag();
      else if (ALine == "SETSTEPEXPEVAL")
        SetStepExpEval(ReadFlag());
      else if (ALine == "GETSOURCECODE")
        WriteSource(Session, FClient->ReadLn());
      else if (ALine == "GETMAINSOURCECODE")
        WriteMainSource(Session);
      else
        ProtocolError(ALine);
    }
  } catch (...) {
    FClient.reset();
    throw;
  }
  if (ARefused) {
    // The handler runs while the connection is still open, so Connected() is true inside it. After
    // the reset the later stops of this run are skipped.
    if (OnDebugRefused) OnDebugRefused(this);
    FClient.reset();
  }
}

void TvsRemoteDebugServer::DoDebug(TvsDebugSession* Session) {
  if (!FClient) return;
  // Kept for the whole stop, since the error handler below needs the position as well.
  TExpr* AExpr = Session->CurrentExpr;
  try {
    const TScriptPos& P = AExpr->Pos;
    FClient->WriteLn("DODEBUG");
    FClient->WriteInteger(P.Line);
    FClient->WriteInteger(P.Col);
    FClient->WriteInteger(P.Pos);
    FClient->WriteLn(WireName(P.SourceFile));
    for (;;) {
      const std::string ALine = FClient->ReadLn();
      // QUIT lets the script run on, in whatever mode the last EXECSTATE of this stop has set.
      if (ALine == "QUIT") break;
      if (ALine.empty()) continue;
      if (ALine == "GETVARIABLE") {
        FClient->WriteLn(Session->Evaluate(FClient->ReadLn()));
      } else if (ALine == "GETSOURCECODE") {
        WriteSource(Session, FClient->ReadLn());
      } else if (ALine == "GETMAINSOURCECODE") {
        WriteMainSource(Session);
      } else if (ALine == "SETBREAKPOINT" || ALine == "RUNTOLINE") {
        // Both requests carry a name and a line, and both are read before the branch so that the
        // next ReadLn starts at a new request. Only SETBREAKPOINT gets a reply.
        const std::string AName = FClient->ReadLn();
        const int32_t ATargetLine = FClient->ReadInteger();
        TSourceFile* AFile = Session->Program->Msgs->FindSourceFile(AnsiToUtf8(AName));
        if (ALine == "RUNTOLINE") {
          Session->RunToFile = AFile;
          Session->RunToLine = ATargetLine;
        } else {
          FClient->WriteLn(Session->ToggleBreakpoint(AFile, ATargetLine) ? "V" : "F");
        }
      } else if (ALine == "EXECSTATE") {
        const std::string AWord = FClient->ReadLn();
        const int AMode = ExecModeFromWord(AWord);
        // An unknown word throws to the handler below, so it ends the run just as an unknown
        // request does.
        if (AMode < 0) ProtocolError(AWord);
        Session->ExecMode = AMode;
      } else if (ALine == "GETREMOTEXPRCLASS") {
        FClient->WriteLn(ExprClassName(AExpr));
      } else if (ALine == "GETCALLSTACK") {
        FClient->WriteLn(Session->CallStackText());
      } else if (ALine == "GETADAPTERRESULT") {
        TvsResult* AResult = Session->Program->GetResult();
        // The class name follows only after "1"; a "0" is the complete answer.
        FClient->WriteLn(AResult ? "1" : "0");
        if (AResult) FClient->WriteLn(DemangledClassName(typeid(*AResult)));
      } else {
        ProtocolError(ALine);
      }
    }
  } catch (const std::exception& E) {
    // The run ends here: a script's exception handler must not swallow it.
    FClient.reset();
    // A lost connection arrives here as well if it throws a standard exception. The client is
    // already gone by now, so a later StopDebug does not write to it.
    Session->Program->Msgs->AddRuntimeErrorAndStop(AExpr->Pos, E.what());
  }
}

void TvsRemoteDebugServer::StopDebug(TvsDebugSession* Session) {
  (void)Session;
  if (!FClient) return;
  try {
    FClient->WriteLn("STOPDEBUG");
    // Requests that arrive after STOPDEBUG are read and dropped without an answer until the peer
    // sends QUIT.
    while (FClient->ReadLn() != "QUIT") {
    }
  } catch (...) {
    FClient.reset();
    throw;
  }
  FClient.reset();
}

}  // namespace vindral
