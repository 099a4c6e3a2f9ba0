// Seed inputs of the entity fuzz targets: state-machine images from the writer, with
// nesting, overrides, priority transitions, conditions with alternatives and actions.
#include <cstring>
#include <vector>

#include "formats/estm_writer.h"
#include "formats/motion_pack_writer.h"
#include "support/seed_writer.h"

namespace {

formats::EstmState State(uint32_t id, uint32_t parent = 0, uint16_t parent_index = 0) {
  formats::EstmState s;
  s.id = id;
  s.parent_id = parent;
  s.parent_index = parent_index;
  s.enter = {{0x100 + id, 0, {1, 2, 3}}};
  s.exit = {{0x200 + id, 1, {}}, {0, -1, {}}};
  return s;
}

formats::EstmMachine Machine() {
  formats::EstmMachine m;
  m.initial = 11;
  m.depth = 3;
  m.arguments = {7, 9};
  m.states = {State(10), State(11, 10, 0), State(12, 11, 1), State(20)};
  m.states[0].transitions = {{1, 2}, {3, 0x13, 0, {{5, 1, 0, {4}, {}}}}};
  m.states[1].transitions = {{2, 1, 0, {{6, 0, 1, {}, {{7, 0, 0, {}, {}}, {8, 2, -1, {}, {}}}}}}};
  m.states[2].transitions = {{1, 6}, {3, 4, 1, {{6, 0, 1, {}, {}}}}};
  m.states[3].transitions = {{0, 5}, {2, 1}};
  m.overrides = {{12, 3}};
  return m;
}

// The fuzz input of the motion-pack target: the pack's length, the pack, the timelines.
std::vector<uint8_t> PackInput() {
  formats::MotionPack pack;
  pack.param_names = {0x10, 0x20};
  formats::MotionPackMotion walk{10, true, 1, {{0, 0.5f, 4}, {20, -1.0f, 8}}, {{0, 0, 10000}, {1, 0, 5000}},
                                 {{1, {{0, 0.5f, 1, 0, 1, 2}, {0, 1, 1, 1, 1, 1}}}, {2, {{0.4f, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1}}}}};
  formats::MotionPackMotion plain{20, false, 2, {}, {}, {{3, {}}}};
  pack.variants = {{walk, plain}, {plain}};
  std::vector<uint8_t> image = formats::WriteMotionPack(pack);
  const std::vector<uint8_t> timelines = formats::WriteTimelinePack(
      {{{10, {{1, 2, 0.0f, {7, 8}}, {3, 4, 0.6f, {}}}}, {20, {{5, 6, 1.0f, {}}}}}, {{{20, {{9, 9, 0.1f, {}}}}}}});
  const uint32_t n = static_cast<uint32_t>(image.size());
  std::vector<uint8_t> out(4);
  std::memcpy(out.data(), &n, 4);
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), timelines.begin(), timelines.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  out.Add("estm_image_fuzz", "nested", formats::BuildEstm(Machine()));
  formats::EstmMachine flat;
  flat.initial = 1;
  flat.depth = 1;
  flat.states = {{1, 0, 0, {}, {}, {{1, 5}}}};
  out.Add("estm_image_fuzz", "flat", formats::BuildEstm(flat));
  out.Add("motion_pack_fuzz", "walk", PackInput());
  return out.Result();
}
