/*
 * Lists the paper sources of a CUPS queue and submits a finished file to it as a job. Both go
 * through one table of entry points, filled from the client library on first use. Without the
 * library the list of sources is simply empty, while submitting raises EPrinter. The sources come
 * from the queue's PPD text, whose parser needs no spooler.
 */
#include "app/print/CupsJob.h"

#include <dlfcn.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/print/PagePrinterErrors.h"

namespace vindral {

namespace {

// The two entry points of the spooler's client library that a job needs,
// reached at run time: the library is there wherever Qt prints through CUPS.
struct TCupsOption {
  // Order and types must match the library's cups_option_t, because an array of these is handed to
  // it directly.
  char* Name;
  char* Value;
};
using TCupsPrintFile = int (*)(const char*, const char*, const char*, int, TCupsOption*);
using TCupsLastErrorString = const char* (*)();
using TCupsGetPPD = const char* (*)(const char*);

// A pointer stays null when the library or its symbol is not found, so callers test the one they
// need before the call.
struct TCupsLibrary {
  TCupsPrintFile PrintFile = nullptr;
  TCupsLastErrorString LastErrorString = nullptr;
  TCupsGetPPD GetPPD = nullptr;
  TCupsLibrary() {
    // The handle is not closed, since the pointers taken from it must stay valid.
    void* Handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    PrintFile = reinterpret_cast<TCupsPrintFile>(dlsym(Handle, "cupsPrintFile"));
    LastErrorString = reinterpret_cast<TCupsLastErrorString>(dlsym(Handle, "cupsLastErrorString"));
    GetPPD = reinterpret_cast<TCupsGetPPD>(dlsym(Handle, "cupsGetPPD"));
  }
};

const TCupsLibrary& Cups() {
  // Loaded once, on the first call; a failed load is not tried again.
  static const TCupsLibrary Library;
  return Library;
}

std::string Trimmed(std::string S) {
  // The carriage return counts as blank because getline removes only the line feed of a CRLF file.
  const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r'; };
  while (!S.empty() && Blank(S.back())) S.pop_back();
  size_t I = 0;
  while (I < S.size() && Blank(S[I])) ++I;
  return S.substr(I);
}

}  // namespace

std::vector<TCupsInputSlot> ParseInputSlots(const std::string& Ppd, std::string* Default) {
  std::vector<TCupsInputSlot> Slots;
  if (Default) Default->clear();
  std::istringstream In(Ppd);
  std::string Line;
  bool Inside = false;
  // The cap of 64 bounds the list whatever the description holds.
  while (std::getline(In, Line) && Slots.size() < 64) {
    if (Line.rfind("*OpenUI *InputSlot", 0) == 0) {
      Inside = true;
      continue;
    }
    if (!Inside) continue;
    if (Line.rfind("*CloseUI", 0) == 0) break;
    if (Line.rfind("*DefaultInputSlot:", 0) == 0) {
      // 18 is the length of "*DefaultInputSlot:", as 11 below is that of "*InputSlot " with its
      // blank.
      if (Default) *Default = Trimmed(Line.substr(18));
      continue;
    }
    // *InputSlot Tray1/Fach 1: "<< ... >>setpagedevice"
    if (Line.rfind("*InputSlot ", 0) != 0) continue;
    const size_t Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    std::string Key = Line.substr(11, Colon - 11);
    std::string Label;
    if (const size_t Slash = Key.find('/'); Slash != std::string::npos) {
      // The label has to be taken before the key is cut at the slash: "Tray1/Fach 1" gives choice
      // Tray1 and label "Fach 1".
      Label = Key.substr(Slash + 1);
      Key.resize(Slash);
    }
    Key = Trimmed(Key);
    if (Key.empty()) continue;
    Label = Trimmed(Label);
    Slots.push_back({Key, Label.empty() ? Key : Label});
  }
  return Slots;
}

std::vector<TCupsInputSlot> CupsInputSlots(const std::string& Queue, std::string* Default) {
  if (Default) Default->clear();
  const TCupsLibrary& Library = Cups();
  if (!Library.GetPPD || Queue.empty()) return {};
  // The spooler copies the description into a file of the caller's own.
  const char* File = Library.GetPPD(Queue.c_str());
  if (!File) return {};
  // Copied because the library may reuse its buffer; the name is needed again for unlink.
  const std::string Name = File;
  std::ifstream In(Name, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  // The temporary file is the caller's to delete, or each query would leave one behind.
  unlink(Name.c_str());
  return ParseInputSlots(Text.str(), Default);
}

std::vector<std::pair<std::string, std::string>> CupsOptionList(const TCupsJobOptions& Options) {
  // A count below 1 is sent as 1.
  std::vector<std::pair<std::string, std::string>> List{{"copies", std::to_string(std::max(1, Options.Copies))}};
  if (!Options.Sides.empty()) List.emplace_back("sides", Options.Sides);
  if (!Options.ColorMode.empty()) List.emplace_back("print-color-mode", Options.ColorMode);
  if (!Options.InputSlot.empty()) List.emplace_back("InputSlot", Options.InputSlot);
  return List;
}

int SubmitCupsJob(const std::string& Queue, const std::string& FileName, const std::string& Title,
                  const TCupsJobOptions& Options) {
  const TCupsLibrary& Library = Cups();
  if (!Library.PrintFile) throw EPrinter("Das Drucksystem CUPS ist nicht verfügbar!");
  std::vector<std::pair<std::string, std::string>> List = CupsOptionList(Options);
  std::vector<TCupsOption> Raw;
  // Raw only points into the strings of List, so List must stay alive and unchanged until
  // PrintFile returns.
  for (auto& [Name, Value] : List) Raw.push_back({Name.data(), Value.data()});
  const int Job = Library.PrintFile(Queue.c_str(), FileName.c_str(), Title.c_str(), int(Raw.size()), Raw.data());
  // CUPS reports failure as job number 0.
  if (Job <= 0) {
    const char* Why = Library.LastErrorString ? Library.LastErrorString() : nullptr;
    throw EPrinter("Der Druckauftrag konnte nicht an \"" + Queue + "\" übergeben werden" +
                   (Why ? std::string(": ") + Why : std::string()) + "!");
  }
  return Job;
}

}  // namespace vindral
