// Seed inputs of the motion image fuzz target: images from the writer in every key
// encoding and interpolation, both addressing modes, and ones with broken tables.
#include <cstring>
#include <vector>

#include "formats/ui_motion_writer.h"
#include "support/seed_writer.h"

namespace {

formats::UiMotionImage Sample(uint8_t addressing) {
  formats::UiMotionImage image;
  image.addressing = addressing;
  image.node_count = 3;
  image.colour_node_count = 2;
  image.colour_first_node = 1;
  formats::UiMotionClip clip;
  clip.length = 40;
  clip.flags = 1;
  clip.params = {{0, 0, 0.5f}, {1, 2, 2.0f}};
  clip.nodes.resize(3);
  for (uint8_t code = 0; code < 24; ++code) {
    formats::UiMotionTrack t;
    t.channel = uint8_t(code % 16);
    t.code = code;
    t.param = code % 2;
    if (code % 4 == 0) {
      t.keys = {{0, 3, 0, 0}};
    } else {
      t.keys = {{0, 1, 1, 2}, {10, 20, 3, 4}, {30, 5, 0, 1}};
    }
    clip.nodes[code % 3].push_back(t);
  }
  formats::UiMotionClip second = clip;
  second.flags = 0;
  second.queried = 0;
  image.clips = {clip, second};
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const auto mode2 = formats::BuildUiMotionImage(Sample(2));
  out.Add("ui_motion_fuzz", "all_codes_mode2", mode2);
  out.Add("ui_motion_fuzz", "all_codes_mode0", formats::BuildUiMotionImage(Sample(0)));
  out.Add("ui_motion_fuzz", "empty", formats::BuildUiMotionImage({}));
  formats::UiMotionImage capacity = Sample(2);
  capacity.group_capacity = 1;
  capacity.track_capacity = 2;
  out.Add("ui_motion_fuzz", "small_capacity", formats::BuildUiMotionImage(capacity));
  auto broken = mode2;
  const uint32_t big = 0xFFFFFF00u;
  std::memcpy(broken.data() + 0x20, &big, 4);
  out.Add("ui_motion_fuzz", "track_table_past_end", broken);
  auto short_image = mode2;
  short_image.resize(short_image.size() / 2);
  out.Add("ui_motion_fuzz", "truncated", short_image);
  return out.Result();
}
