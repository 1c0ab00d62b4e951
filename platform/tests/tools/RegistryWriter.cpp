// registry_writer set <key> <name> <text>   : creates the key under HKEY_CURRENT_USER and writes a string
// registry_writer many <key> <prefix> <n>   : writes n integer values <prefix>0 .. <prefix>n-1
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/RegistryStore.h"

using namespace vindral;

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  auto& Store = RegistryStore::Instance();
  std::string Key = argv[2];
  if (!Store.CreateKey(HKEY_CURRENT_USER, Key)) return 1;
  if (std::strcmp(argv[1], "set") == 0) {
    std::string Text = argv[4];
    std::vector<uint8_t> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Store.SetValue(HKEY_CURRENT_USER, Key, argv[3], REG_SZ, Data) ? 0 : 1;
  }
  if (std::strcmp(argv[1], "many") == 0) {
    int N = std::atoi(argv[4]);
    for (int I = 0; I < N; ++I) {
      std::vector<uint8_t> Data = {uint8_t(I), uint8_t(I >> 8), 0, 0};
      if (!Store.SetValue(HKEY_CURRENT_USER, Key, argv[3] + std::to_string(I), REG_DWORD, Data)) return 1;
    }
    return 0;
  }
  return 2;
}
