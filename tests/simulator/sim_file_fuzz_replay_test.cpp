// Replays the .sim fuzz target's seed corpus, and deterministic damage to every seed (each
// truncation of the header region, each single byte of it set to 00 and FF, each length cut by
// one), through the target itself: the quick check that runs with every test command.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vq::test {
namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  const std::string dir = VQ_SIM_FUZZ_CORPUS;
  DIR* folder = opendir(dir.c_str());
  if (!folder) return seeds;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + entry->d_name, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  closedir(folder);
  return seeds;
}

TEST(SimFileFuzzReplayTest, SeedsAndTheirDamageAreRefusedOrReadBackExactly) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 3u);
  for (const auto& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (size_t cut = 0; cut <= std::min<size_t>(seed.size(), 300); ++cut) {
      LLVMFuzzerTestOneInput(seed.data(), cut);
    }
    for (size_t at = 0; at < std::min<size_t>(seed.size(), 140 + 808); ++at) {
      for (uint8_t value : {0x00, 0xFF}) {
        std::vector<uint8_t> damaged = seed;
        damaged[at] = value;
        LLVMFuzzerTestOneInput(damaged.data(), damaged.size());
      }
    }
  }
}

}  // namespace
}  // namespace vq::test
