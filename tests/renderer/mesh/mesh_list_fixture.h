#pragma once
// Packets over small descriptors for batch-list tests: each packet has its own item and
// rendering info, and lists are described by packet index ("3(1 2) 0": head 3 with
// children 1 and 2, then head 0).
#include <deque>
#include <string>
#include <vector>

#include "renderer/mesh/batch_list.h"
#include "renderer/mesh/mesh_pass_state.h"
#include "runtime/memory/allocator.h"
#include "scene/testing.h"

namespace mesh_testing {

namespace gfxt = qor::gfxt;

struct Descriptor {
  explicit Descriptor(uint32_t kind, uint32_t blend = 0, uint32_t mode = 0, uint32_t layer = 0, uint32_t flags = 0,
                      std::vector<uint32_t> features = {}) {
    set.mode[0] = kind;
    set.mode[1] = blend;
    set.mode[2] = mode;
    set.mode[3] = layer;
    set.mode[4] = 0;
    set.flags = flags;
    set.values.Reset(static_cast<uint32_t>(features.size()), qor::memory::GlobalAllocator());
    for (size_t i = 0; i < features.size(); ++i) set.values[static_cast<uint32_t>(i)] = features[i];
    material.shader_set = &set;
  }
  gfxt::ShaderSet set;
  gfxt::Material material;
};

struct PacketSource {
  gfxt::CallableRenderingObject item;
  gfxt::MeshRenderingInfo info;
};

class PacketBuilder {
 public:
  // Appends a packet of descriptor `d` at `distance`; answers its index.
  uint32_t Add(Descriptor& d, float distance, int32_t priority = 0, uint8_t render_flags = 0) {
    PacketSource& s = sources_.emplace_back();
    s.item.material = &d.material;
    s.item.primitive = &s.info;
    s.info.sort_priority = priority;
    s.info.render_flags = render_flags;
    gfxt::DrawPacket p{};
    p.item = &s.item;
    p.distance = distance;
    packets_.push_back(p);
    return static_cast<uint32_t>(packets_.size() - 1);
  }
  void Place(gfxt::SceneGraph& graph, uint32_t view) const {
    ASSERT_TRUE(gfxt::testing::SetCollectorPackets(graph, view, packets_.data(), static_cast<uint32_t>(packets_.size())));
  }
  void Clear() {
    packets_.clear();
    sources_.clear();
  }
  size_t size() const { return packets_.size(); }

 private:
  std::vector<gfxt::DrawPacket> packets_;
  std::deque<PacketSource> sources_;  // stable addresses
};

// Index of a node's packet in the graph's packet list `view`.
inline uint32_t IndexOf(gfxt::SceneGraph& graph, uint32_t view, const mirra::RenderBatchClusterNode* n) {
  return static_cast<uint32_t>(n->packet - graph.collector(view)->packets.data());
}

inline std::string Describe(gfxt::SceneGraph& graph, uint32_t view, const mirra::RenderBatchList& list) {
  std::string out;
  uint32_t seen = 0;
  for (const mirra::RenderBatchClusterNode* h = list.root.first_child; h != nullptr; h = h->next) {
    if (!out.empty()) out += ' ';
    out += std::to_string(IndexOf(graph, view, h));
    ++seen;
    uint32_t children = 0;
    if (h->first_child != nullptr) {
      out += '(';
      for (const mirra::RenderBatchClusterNode* c = h->first_child; c != nullptr; c = c->next) {
        if (c != h->first_child) out += ' ';
        out += std::to_string(IndexOf(graph, view, c));
        ++children;
      }
      out += ')';
    }
    if (children != h->child_count) out += "!count";
    seen += children;
  }
  if (seen != list.total_count) out += " !total";
  return out;
}

inline std::string Describe(gfxt::SceneGraph& graph, uint32_t view, const mirra::FlatNodeArray& array) {
  std::string out;
  for (uint32_t i = 0; i < array.count; ++i) {
    if (i != 0) out += ' ';
    out += std::to_string(IndexOf(graph, view, array.nodes[i]));
  }
  return out;
}

}  // namespace mesh_testing
