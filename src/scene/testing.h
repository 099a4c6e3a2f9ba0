#pragma once
// Test seam of the scene graph: places chosen packets in a graph's collectors, as a
// traversal would have left them, so tests pick distances, priorities and materials.
#include <cstdint>

#include "scene/nodes/scene_graph.h"

namespace qor::gfxt::testing {

// Collector `view` (made with the ones before it when missing) holds a copy of the packets.
bool SetCollectorPackets(SceneGraph& graph, uint32_t view, const DrawPacket* packets, uint32_t count);

}  // namespace qor::gfxt::testing
