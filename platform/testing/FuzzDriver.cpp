// Runs a fuzz target once over every file of its corpus, so the corpus
// stays a regression test in ordinary builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  size_t Count = 0;
  for (int I = 1; I < argc; ++I) {
    std::vector<fs::path> Files;
    if (fs::is_directory(argv[I])) {
      for (const auto& Entry : fs::recursive_directory_iterator(argv[I]))
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
    } else {
      Files.emplace_back(argv[I]);
    }
    for (const auto& File : Files) {
      std::ifstream In(File, std::ios::binary);
      std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(Bytes.data(), Bytes.size());
      ++Count;
    }
  }
  std::printf("%zu inputs run\n", Count);
  return 0;
}
