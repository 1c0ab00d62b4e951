#pragma once
// The declarations of the general library's units, one builder per unit.

#include <cstdint>

#include "script/engine/vsCompUnits.h"

namespace vindral::qhlib {

void DeclareBasic(TvsUnit& U, const bool& AIsConsole);
void DeclareConnection(TvsUnit& U);
void DeclareDialog(TvsUnit& U);
void DeclareFile(TvsUnit& U);
void DeclareInfo(TvsUnit& U);
void DeclareIniFiles(TvsUnit& U);
void DeclareLists(TvsUnit& U);
void DeclareMedia(TvsUnit& U);
void DeclareNT(TvsUnit& U);
void DeclareRegistry(TvsUnit& U);
void DeclareShell(TvsUnit& U);
void DeclareString(TvsUnit& U);
void DeclareSystem(TvsUnit& U, int32_t& AExitCode);
void DeclareWindow(TvsUnit& U);

}  // namespace vindral::qhlib
