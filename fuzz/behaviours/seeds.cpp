// Seed inputs of the behaviour block target: each behaviour with a full event block of
// its own and the same block one byte short.
#include <cstring>
#include <string>
#include <vector>

#include "support/seed_writer.h"

namespace {
std::vector<uint8_t> Input(uint8_t behavior, uint8_t name, std::initializer_list<float> floats,
                           std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> v = {behavior, name};
  for (float f : floats) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    v.insert(v.end(), b, b + 4);
  }
  v.insert(v.end(), bytes);
  return v;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
      {"aerial", Input(2, 0, {1, 8, 30, 2, 0.05f, 1.5f, 0.5f, 2, 0.25f}, {0, 0, 0})},
      {"approach", Input(1, 1, {1, 6, 20, 3, 1.2f, 2, 0.7f, 1.5f}, {0, 0, 0, 0})},
      {"warp", Input(3, 2, {2, 4, 0.5f}, {8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"homing", Input(0, 4, {30}, {0, 0, 0, 0})},
      {"avoid_launch", Input(4, 7, {0, 5, 0, 2}, {1})},
      {"avoid_duration", Input(4, 9, {45}, {})},
      {"approach_result", Input(1, 14, {}, {1, 2, 3, 4})},
  };
  for (const auto& [name, bytes] : seeds) {
    out.Add("behaviour_block_fuzz", name, bytes);
    std::vector<uint8_t> cut = bytes;
    cut.pop_back();
    out.Add("behaviour_block_fuzz", name + "_short", cut);
  }
  // The whirl setting: level and point count, ranges, speeds, the two angles.
  const auto whirl = [](uint8_t pick, std::initializer_list<float> floats) {
    std::vector<uint8_t> v = Input(pick, 0, floats, {});
    v.erase(v.begin() + 1);  // the target takes one leading byte
    return v;
  };
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> whirl_settings = {
      {"three_points", whirl(24, {2, 4, 6, 8, 40, 30, 20, 10, 60, 20})},
      {"one_point_level_4", whirl(10, {2, 4, 6, 8, 5, 4, 3, 2, 45, 0})},
  };
  for (const auto& [name, bytes] : whirl_settings) {
    out.Add("maravek_dunewhirl_fuzz", name, bytes);
    std::vector<uint8_t> cut = bytes;
    cut.pop_back();
    out.Add("maravek_dunewhirl_fuzz", name + "_short", cut);
  }
  return out.Result();
}
