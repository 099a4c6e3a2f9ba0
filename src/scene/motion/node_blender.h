#pragma once
// Mixes node poses from several layers by weight for the nodes of one model node.
// Earlier layers take precedence: once the weights reach 1 later layers get nothing,
// and below 1 the rest pose fills the gap component by component. The result goes to
// an output buffer (which can feed another blender) or straight to the nodes.
#include <cstdint>

#include "scene/motion/motion_player.h"

namespace qor::node {
class ModelNode;
}

namespace qor::motion {

struct BlendLayer {
  uint32_t element_count = 0;
  TrackCursor* cursors = nullptr;  // eight per node in track order, or null
  NodePose* values = nullptr;      // one per node, or null
  uint8_t* flags = nullptr;        // track bits per node
  const NodePose* rest = nullptr;  // informational
  uint8_t owns_arrays = 0;         // releasing the layer frees cursors, values and flags

  ~BlendLayer();
};

class NodeBlender {
 public:
  NodeBlender() = default;
  virtual ~NodeBlender() { Release(); }
  NodeBlender(const NodeBlender&) = delete;
  NodeBlender& operator=(const NodeBlender&) = delete;

  bool Initialize(uint32_t element_count, uint32_t layer_count) { return Allocate(element_count, layer_count, true); }
  bool Allocate(uint32_t element_count, uint32_t layer_count, bool with_output);
  void Release();
  // A layer reading this blender's output and result flags.
  BlendLayer MakeLayer() const;
  // One pass over every node; needs rest values, and the target when there is no output.
  void Blend();

  uint32_t element_count = 0;
  node::ModelNode* target = nullptr;
  const NodePose* rest = nullptr;
  NodePose* output = nullptr;
  uint32_t layer_count = 0;
  BlendLayer* layers = nullptr;
  float* weights = nullptr;
  float* times = nullptr;
  uint8_t* result_flags = nullptr;
  uint8_t set_up = 0;
};

// Copies `layer` into slot `index` (below the layer count); the slot takes no ownership.
void SetBlendLayer(NodeBlender& blender, uint32_t index, const BlendLayer& layer);

}  // namespace qor::motion
