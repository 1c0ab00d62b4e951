// registry_writer set <key> <name> <text>   : creates the key under HKEY_CURRENT_USER and writes a string
// registry_writer many <key> <prefix> <n>   : writes n integer values <prefix>0 .. <prefix>n-1
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/RegistryStore.h"

using namespace vindral;

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  auto& store = RegistryStore::Instance();
  std::string key = argv[2];
  if (!store.CreateKey(HKEY_CURRENT_USER, key)) return 1;
  if (std::strcmp(argv[1], "set") == 0) {
    std::string text = argv[4];
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return store.SetValue(HKEY_CURRENT_USER, key, argv[3], REG_SZ, data) ? 0 : 1;
  }
  if (std::strcmp(argv[1], "many") == 0) {
    int n = std::atoi(argv[4]);
    for (int i = 0; i < n; ++i) {
      std::vector<uint8_t> data = {uint8_t(i), uint8_t(i >> 8), 0, 0};
      if (!store.SetValue(HKEY_CURRENT_USER, key, argv[3] + std::to_string(i), REG_DWORD, data)) return 1;
    }
    return 0;
  }
  return 2;
}
