// Seed inputs of the entity fuzz targets: state-machine images from the writer, with
// nesting, overrides, priority transitions, conditions with alternatives and actions.
#include <vector>

#include "formats/estm_writer.h"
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
  return out.Result();
}
