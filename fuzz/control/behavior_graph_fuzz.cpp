// Controller graph records: any image is either refused or a graph whose nodes, argument
// words and successors all lie inside the image and whose successors name its nodes.
#include <cstdint>
#include <vector>

#include "control/npc/behavior_graph.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  std::vector<uint8_t> image(data, data + size);
  using app::game::action::BehaviorGraph;
  const BehaviorGraph g = BehaviorGraph::Load(image.data(), static_cast<uint32_t>(image.size()));
  if (!g.valid()) return 0;
  FUZZ_CHECK(BehaviorGraph::kHeaderSize + uint64_t{g.node_count()} * BehaviorGraph::kNodeSize <= image.size());
  for (uint32_t n = 0; n < g.node_count(); ++n) {
    const app::game::action::GraphNode node = g.node(n);
    for (uint32_t s = 0; s < node.successor_count; ++s) FUZZ_CHECK(g.Successor(n, s) < g.node_count());
    const uint32_t words = BehaviorGraph::ArgumentSize(node.kind, node.function) / 4;
    for (uint32_t k = 0; k < words; ++k) (void)g.ArgU32(n, k);
  }
  (void)g.sense_id();
  return 0;
}
