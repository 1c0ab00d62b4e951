#pragma once
// Typed reads and writes of single registry values, and creating, testing and
// deleting keys. No routine raises: a failure gives the default, False or 0.
// Writes go into existing keys only; they never create one.

#include <cstdint>
#include <string>

#include "foundation/text/DateTime.h"
#include "platform/registry/RegistryTypes.h"

namespace vindral {

bool RegKeyCreate(HKEY MainKey, const std::string& SubKey);
// Deletes the key with its whole tree, depth first.
bool RegKeyDelete(HKEY MainKey, const std::string& SubKey);
bool RegValueDelete(HKEY MainKey, const std::string& SubKey, const std::string& ValName);
bool RegKeyExists(HKEY MainKey, const std::string& SubKey);
bool RegValueExists(HKEY MainKey, const std::string& SubKey, const std::string& ValName);
// The value's registry type code and its data size; 0 and Size 0 when unreadable.
int RegGetType(HKEY MainKey, const std::string& SubKey, const std::string& ValName, int& Size);

// Reads take the first bytes of whatever value has the name (4 for numbers,
// 8 for floats and date-times); a value longer than that gives the default.
bool RegReadBool(HKEY MainKey, const std::string& SubKey, const std::string& ValName, bool ValDef);
int32_t RegReadInteger(HKEY MainKey, const std::string& SubKey, const std::string& ValName, int32_t ValDef);
double RegReadFloat(HKEY MainKey, const std::string& SubKey, const std::string& ValName, double ValDef);
TDateTime RegReadDateTime(HKEY MainKey, const std::string& SubKey, const std::string& ValName, TDateTime ValDef);
// The data up to its first zero byte; references between percent signs stay.
std::string RegReadString(HKEY MainKey, const std::string& SubKey, const std::string& ValName,
                          const std::string& ValDef);

bool RegWriteBool(HKEY MainKey, const std::string& SubKey, const std::string& ValName, bool Value);
bool RegWriteInteger(HKEY MainKey, const std::string& SubKey, const std::string& ValName, int32_t Value);
bool RegWriteFloat(HKEY MainKey, const std::string& SubKey, const std::string& ValName, double Value);
bool RegWriteDateTime(HKEY MainKey, const std::string& SubKey, const std::string& ValName, TDateTime Value);
bool RegWriteString(HKEY MainKey, const std::string& SubKey, const std::string& ValName, const std::string& Value);
bool RegWriteExpandString(HKEY MainKey, const std::string& SubKey, const std::string& ValName,
                          const std::string& Value);

}  // namespace vindral
