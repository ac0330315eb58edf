// Runs the .klg fuzz target over its seed corpus and over a few thousand mutations of it, so the
// loader's contract is checked by every test run even where libFuzzer is not built.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(KlgFuzzReplay, SeedsAndMutationsKeepTheLoadersContract) {
  std::vector<std::vector<uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(VQ_KLG_CORPUS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GE(seeds.size(), 5u);
  std::mt19937 random(2640);
  for (const auto& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (int i = 0; i < 500; ++i) {
      std::vector<uint8_t> mutated = seed;
      const int edits = 1 + static_cast<int>(random() % 4);
      for (int e = 0; e < edits; ++e) {
        switch (random() % 3) {
          case 0:
            if (!mutated.empty()) mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
            break;
          case 1:
            mutated.resize(random() % (mutated.size() + 9));
            break;
          default:
            mutated.push_back(static_cast<uint8_t>(random()));
            break;
        }
      }
      LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
    }
  }
}

}  // namespace
