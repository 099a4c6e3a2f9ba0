// Seed inputs of the character fuzz targets: the sample character's battle archive from
// its manifest text, one with a broken machine, and an action-location block.
#include <cstring>
#include <string>
#include <vector>

#include "formats/character_action_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const auto load = [](const std::string& name, std::string* text) {
    if (name == "walk.eanmdef") {
      *text = "motion 1 loop root 1\nclip 1\n";
      return true;
    }
    if (name == "walk.motiondef") {
      *text = "clip 1 1.0\nchannel 0x4F0C9846 transform\ntrack tz linear 0 0 1 1\n";
      return true;
    }
    return false;
  };
  const std::string manifest =
      "param StateBehaviorType u32 hash:common\nparam GravityAreaFactors f32 1.5\n"
      "argument behavior\nargument input\n"
      "state 1 GROUND_LOCOMOTION_MOVE_STOP initial\nstate 2 GROUND_LOCOMOTION_MOVE_START\n"
      "next 1 2 input move\nnext 2 1 input stop\n"
      "motion_pack walk.eanmdef\nmotion walk.motiondef\n";
  std::vector<uint8_t> archive;
  std::string error;
  if (!formats::CompileCharacterAction(manifest, load, &archive, &error)) return 1;
  out.Add("character_action_fuzz", "sample", archive);
  std::vector<uint8_t> broken = archive;
  if (broken.size() > 200) broken.resize(broken.size() - 100);
  out.Add("character_action_fuzz", "truncated", broken);
  std::vector<uint8_t> location(20 + 3 * 12, 0);
  const uint32_t counts[5] = {1, 0, 2, 0, 0};
  std::memcpy(location.data(), counts, sizeof(counts));
  out.Add("character_action_fuzz", "action_location", location);
  return out.Result();
}
