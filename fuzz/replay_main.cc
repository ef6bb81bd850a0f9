// Runs a fuzz target's checks once on every file of the folders given,
// without libFuzzer: the corpus of a target as an ordinary test, so that
// an input that once found a fault keeps being tried.  Fails when a check
// fails (abort) or when the folders hold no input at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data,
                                      std::size_t Size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> Inputs;
  for (int I = 1; I < argc; ++I)
    for (const auto& Entry : std::filesystem::directory_iterator(argv[I]))
      if (Entry.is_regular_file()) Inputs.push_back(Entry.path());
  std::sort(Inputs.begin(), Inputs.end());
  for (const std::filesystem::path& Input : Inputs) {
    std::ifstream File(Input, std::ios::binary);
    std::vector<std::uint8_t> Data((std::istreambuf_iterator<char>(File)),
                                   std::istreambuf_iterator<char>());
    std::printf("%s\n", Input.string().c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(Data.data(), Data.size());
  }
  std::printf("%zu inputs replayed\n", Inputs.size());
  return Inputs.empty() ? 1 : 0;
}
