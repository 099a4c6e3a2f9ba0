#include "scene/testing.h"

#include <cstring>

namespace qor::gfxt::testing {

bool SetCollectorPackets(SceneGraph& graph, uint32_t view, const DrawPacket* packets, uint32_t count) {
  if (!graph.EnsureCollectors(view + 1)) return false;
  PacketCollector& c = *graph.collectors[view];
  c.view_index = static_cast<uint8_t>(view);
  if (!c.packets.Resize(count)) return false;
  if (count != 0) std::memcpy(static_cast<void*>(c.packets.data()), packets, sizeof(DrawPacket) * count);
  return true;
}

}  // namespace qor::gfxt::testing
