#pragma once
// The desktop's side of a file association (freedesktop.org): a desktop
// entry in $XDG_DATA_HOME/applications, a glob in a MIME package of
// $XDG_DATA_HOME/mime/packages, the default application in
// $XDG_CONFIG_HOME/mimeapps.list, and the refreshed MIME database.

#include <string>

namespace vindral {

struct TDesktopAssociation {
  std::string Extension;  // with its dot, lower case: ".bmp"
  std::string Name;       // the file type's display name
  std::string Program;    // full path
  std::string Start;      // parameters in the open command's form: "\"%1\" %*"
};

// The MIME type shared-mime-info gives "*.ext", else application/x-tolvane-<ext>.
std::string AssociationMimeType(const std::string& Extension);
// The desktop file id of the extension's entry: "tolvane-<ext>.desktop".
std::string AssociationDesktopId(const std::string& Extension);
// The Exec value (already escaped as a desktop-entry string) that starts
// Program with Start: "%1" becomes %f, "%*" %F when no %f stands before it.
std::string DesktopExecValue(const std::string& Program, const std::string& Start);

// Writes all four; on failure Error names what could not be written.
bool RegisterDesktopAssociation(const TDesktopAssociation& Association, std::string& Error);

}  // namespace vindral
