/*
 * Expands folder macros by searching a path text and replacing until no percent sign is left to
 * examine. A table ties each macro to a registry place and, for some, to a Linux folder.
 * DecodePath finds a table entry in the text and puts in what ValueOf returns: a Qt standard
 * location, a fixed system path, a registry value or the temporary folder. The value joins the
 * text under examination, so macros inside it are expanded too. Nothing is cached, so each
 * replacement looks its value up afresh.
 */
#include "foundation/files/FolderMacros.h"

#include <QStandardPaths>
#include <QString>

#include <filesystem>

#include "foundation/settings/RegistryHelpers.h"

namespace vindral {

namespace {

// Where ValueOf looks when a macro has no Linux folder; a registry source selects both the root
// key and the key path.
enum class Source {
  UserShellFolder,    // HKEY_CURRENT_USER, the shell folders key
  CommonShellFolder,  // HKEY_LOCAL_MACHINE, the shell folders key
  CurrentVersion,     // HKEY_LOCAL_MACHINE, ...\CurrentVersion
  Setup,              // HKEY_LOCAL_MACHINE, ...\CurrentVersion\Setup
  WindowsFolder,      // the Windows folder, its drive and its system folder
  Temp,
};

// The Linux folder a macro stands for, where it has one.
enum class Linux {
  None,
  Config,
  Data,
  Cache,
  Desktop,
  Documents,
  Music,
  Pictures,
  Videos,
  Templates,
  Fonts,
  Applications,
  Autostart,
  SystemApplications,
  SystemAutostart
};

// One row of the table. Value may be null for the WindowsFolder and Temp rows because their
// branches in ValueOf do not read it; the registry branches pass it on as the value name.
struct Macro {
  const char* Name;
  Source From;
  const char* Value;  // registry value name
  Linux Folder = Linux::None;
};

// Read under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, so the user's folders and the common
// ones differ in root key and value name, not in key path.
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kSetup = "Software\\Microsoft\\Windows\\CurrentVersion\\Setup";

// In search order.
const Macro kMacros[] = {
    {"%ADMINTOOLS%", Source::UserShellFolder, "Administrative Tools"},
    {"%APPDATA%", Source::UserShellFolder, "AppData", Linux::Config},
    {"%CACHE%", Source::UserShellFolder, "Cache", Linux::Cache},
    {"%CDBURNING%", Source::UserShellFolder, "CD Burning"},
    {"%COOKIES%", Source::UserShellFolder, "Cookies"},
    {"%DESKTOP%", Source::UserShellFolder, "Desktop", Linux::Desktop},
    {"%FAVORITES%", Source::UserShellFolder, "Favorites"},
    {"%FONTS%", Source::UserShellFolder, "Fonts", Linux::Fonts},
    {"%HISTORY%", Source::UserShellFolder, "History"},
    {"%LOCALAPPDATA%", Source::UserShellFolder, "Local AppData", Linux::Data},
    {"%LOCALSETTINGS%", Source::UserShellFolder, "Local Settings"},
    {"%MYMUSIC%", Source::UserShellFolder, "My Music", Linux::Music},
    {"%MYPICTURES%", Source::UserShellFolder, "My Pictures", Linux::Pictures},
    {"%MYVIDEO%", Source::UserShellFolder, "My Video", Linux::Videos},
    {"%NETHOOD%", Source::UserShellFolder, "NetHood"},
    {"%PERSONAL%", Source::UserShellFolder, "Personal", Linux::Documents},
    {"%PRINTHOOD%", Source::UserShellFolder, "PrintHood"},
    {"%PROGRAMS%", Source::UserShellFolder, "Programs", Linux::Applications},
    {"%RECENT%", Source::UserShellFolder, "Recent"},
    {"%SENDTO%", Source::UserShellFolder, "SendTo"},
    {"%STARTMENU%", Source::UserShellFolder, "Start Menu", Linux::Applications},
    {"%STARTUP%", Source::UserShellFolder, "Startup", Linux::Autostart},
    {"%TEMPLATES%", Source::UserShellFolder, "Templates", Linux::Templates},
    {"%COMMONADMINTOOLS%", Source::CommonShellFolder, "Common Administrative Tools"},
    {"%COMMONAPPDATA%", Source::CommonShellFolder, "Common AppData"},
    {"%COMMONDESKTOP%", Source::CommonShellFolder, "Common Desktop"},
    {"%COMMONDOCUMENTS%", Source::CommonShellFolder, "Common Documents"},
    {"%COMMONFAVORITES%", Source::CommonShellFolder, "Common Favorites"},
    {"%COMMONPROGRAMS%", Source::CommonShellFolder, "Common Programs", Linux::SystemApplications},
    {"%COMMONSTARTMENU%", Source::CommonShellFolder, "Common Start Menu", Linux::SystemApplications},
    {"%COMMONSTARTUP%", Source::CommonShellFolder, "Common Startup", Linux::SystemAutostart},
    {"%COMMONTEMPLATES%", Source::CommonShellFolder, "Common Templates"},
    {"%COMMONMUSIC%", Source::CommonShellFolder, "CommonMusic"},
    {"%COMMONPICTURES%", Source::CommonShellFolder, "CommonPictures"},
    {"%COMMONVIDEO%", Source::CommonShellFolder, "CommonVideo"},
    {"%CHANNELFOLDER%", Source::CurrentVersion, "ChannelFolderName"},
    {"%COMMONFILES%", Source::CurrentVersion, "CommonFilesDir"},
    {"%DEVICEPATH%", Source::CurrentVersion, "DevicePath"},
    {"%LINKFOLDER%", Source::CurrentVersion, "LinkFolderName"},
    {"%MEDIA%", Source::CurrentVersion, "MediaPath"},
    {"%PFACCESSORIES%", Source::CurrentVersion, "PF_AccessoriesName"},
    {"%PROGRAMFILES%", Source::CurrentVersion, "ProgramFilesDir"},
    {"%SMACCESSORIES%", Source::CurrentVersion, "SM_AccessoriesName"},
    {"%SMGAMES%", Source::CurrentVersion, "SM_GamesName"},
    {"%WALLPAPER%", Source::CurrentVersion, "WallPaperDir"},
    {"%BOOTDIR%", Source::Setup, "BootDir"},
    {"%DRIVERCACHE%", Source::Setup, "DriverCachePath"},
    {"%SERVICEPACKSOURCE%", Source::Setup, "ServicePackSourcePath"},
    {"%SOURCEPATH%", Source::Setup, "SourcePath"},
    {"%SYSTEMDRIVE%", Source::WindowsFolder, nullptr},
    {"%WINDIR%", Source::WindowsFolder, nullptr},
    {"%WINDOWS%", Source::WindowsFolder, nullptr},
    {"%SYSTEMROOT%", Source::WindowsFolder, nullptr},
    {"%SYSTEM%", Source::WindowsFolder, nullptr},
    {"%TEMP%", Source::Temp, nullptr},
};

// A value that names macros again is examined again; this many replacements
// end it, so a value that names itself cannot loop for ever.
constexpr int kMaxReplacements = 256;

// An empty answer from Qt is returned before below is appended; otherwise an unknown data folder
// would turn into "/fonts", a path at the root.
std::string Location(QStandardPaths::StandardLocation location, const char* below = nullptr) {
  QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty()) return {};
  std::string result = path.toStdString();
  if (below) result += std::string("/") + below;
  return result;
}

std::string LinuxFolder(Linux folder) {
  switch (folder) {
    case Linux::Config:
      return Location(QStandardPaths::GenericConfigLocation);
    case Linux::Data:
      return Location(QStandardPaths::GenericDataLocation);
    case Linux::Cache:
      return Location(QStandardPaths::GenericCacheLocation);
    case Linux::Desktop:
      return Location(QStandardPaths::DesktopLocation);
    case Linux::Documents:
      return Location(QStandardPaths::DocumentsLocation);
    case Linux::Music:
      return Location(QStandardPaths::MusicLocation);
    case Linux::Pictures:
      return Location(QStandardPaths::PicturesLocation);
    case Linux::Videos:
      return Location(QStandardPaths::MoviesLocation);
    case Linux::Templates:
      return Location(QStandardPaths::TemplatesLocation);
    case Linux::Fonts:
      return Location(QStandardPaths::GenericDataLocation, "fonts");
    case Linux::Applications:
      return Location(QStandardPaths::GenericDataLocation, "applications");
    case Linux::Autostart:
      return Location(QStandardPaths::GenericConfigLocation, "autostart");
    case Linux::SystemApplications:
      return "/usr/share/applications";
    case Linux::SystemAutostart:
      return "/etc/xdg/autostart";
    case Linux::None:
      break;
  }
  return {};
}

// The overload with an error code is used so that a missing temporary folder gives the empty
// string instead of an exception. Closing slashes are cut so that "%TEMP%/x" does not get two in a
// row: "/tmp/" becomes "/tmp", while a lone "/" is kept.
std::string TempFolder() {
  std::error_code error;
  std::string path = std::filesystem::temp_directory_path(error).string();
  if (error) return {};
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The Linux folder wins even where the row also names a registry value: %APPDATA% gives the Config
// folder without reading "AppData", while %COOKIES%, which has no Linux folder, reads "Cookies"
// from the registry.
std::string ValueOf(const Macro& macro) {
  if (macro.Folder != Linux::None) return LinuxFolder(macro.Folder);
  switch (macro.From) {
    case Source::UserShellFolder:
      return RegReadString(HKEY_CURRENT_USER, kShellFolders, macro.Value, "");
    case Source::CommonShellFolder:
      return RegReadString(HKEY_LOCAL_MACHINE, kShellFolders, macro.Value, "");
    case Source::CurrentVersion:
      return RegReadString(HKEY_LOCAL_MACHINE, kCurrentVersion, macro.Value, "");
    case Source::Setup:
      return RegReadString(HKEY_LOCAL_MACHINE, kSetup, macro.Value, "");
    case Source::WindowsFolder:
      return {};  // Linux has no Windows folder and no drives
    case Source::Temp:
      return TempFolder();
  }
  return {};
}

// Changes only the bytes "a" to "z", so the length stays the same and the bytes of multi-byte
// UTF-8 characters, all above 127, are left alone.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return text;
}

}  // namespace

// The finished part collects in result, the part still to examine stays in work. With /tmp as
// temporary folder, "50%-%temp%" first becomes "50%-/tmp"; the next round finds no macro and moves
// "50%" to result, and "-/tmp" is appended at the end.
std::string DecodePath(const std::string& Path) {
  std::string result;
  std::string work = Path;
  int replacements = 0;
  while (work.find('%') != std::string::npos) {
    bool replaced = false;
    if (replacements < kMaxReplacements) {
      // The macros are ASCII, so upper-casing ASCII alone keeps every position.
      const std::string upper = AsciiUpper(work);
      // The order of the table decides, not the position in the text: in "%TEMP%%DESKTOP%" the
      // desktop is replaced first. One replacement ends the round, since upper no longer matches
      // work afterwards and must be built again.
      for (const auto& macro : kMacros) {
        size_t at = upper.find(macro.Name);
        if (at == std::string::npos) continue;
        // The position was found in upper but holds for work too. An empty value simply removes
        // the macro.
        work.replace(at, std::char_traits<char>::length(macro.Name), ValueOf(macro));
        ++replacements;
        replaced = true;
        break;
      }
    }
    // No macro was replaced in this round, so the text up to and including the first percent sign
    // is final. Moving it out shortens work each time, which is what ends the loop for stray
    // percent signs and once the replacement limit is reached.
    if (!replaced) {
      size_t percent = work.find('%');
      result += work.substr(0, percent + 1);
      work.erase(0, percent + 1);
    }
  }
  return result + work;
}

}  // namespace vindral
