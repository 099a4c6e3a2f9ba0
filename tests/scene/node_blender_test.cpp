#include "scene/motion/node_blender.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/memory/allocator.h"
#include "scene/models/model_node.h"

namespace qor::motion {
namespace {

NodePose Pose(float x, float visible = 1, float rot_y = 0) {
  const float w = std::sqrt(1 - rot_y * rot_y);
  return {{x, 0, 0}, {1, 1, 1}, {0, rot_y, 0, w}, static_cast<int32_t>(visible)};
}

// A blender over one node with the given layers (values and flags per layer).
struct OneNode {
  OneNode(std::vector<NodePose> values, std::vector<uint8_t> flags, std::vector<float> weights, bool output = true)
      : values_(std::move(values)), flags_(std::move(flags)) {
    blender.Allocate(1, static_cast<uint32_t>(values_.size()), output);
    blender.rest = &rest;
    for (uint32_t l = 0; l < values_.size(); ++l) {
      BlendLayer layer;
      layer.element_count = 1;
      layer.values = &values_[l];
      layer.flags = &flags_[l];
      SetBlendLayer(blender, l, layer);
      blender.weights[l] = weights[l];
    }
  }
  std::vector<NodePose> values_;
  std::vector<uint8_t> flags_;
  NodePose rest = Pose(100, 1);
  NodeBlender blender;
};

TEST(NodeBlender, WeightBudgetAndRestFill) {
  struct Case {
    std::vector<float> weights;
    std::vector<uint8_t> flags;
    float x;
  };
  const Case cases[] = {
      {{0.7f, 0.7f}, {0x1, 0x1}, 0.7f * 10 + 0.3f * 20},     // the second layer gets 0.3, the rest nothing
      {{0.25f}, {0x1}, 0.25f * 10 + 0.75f * 100},            // the rest fills the gap
      {{1.0f, 0.5f}, {0x1, 0x1}, 10},                        // later layers get nothing
      {{0.5f, 0.5f}, {0x2, 0x1}, 0.5f * 20 + 0.5f * 100},    // budget used by a layer not animating x
  };
  for (const Case& c : cases) {
    std::vector<NodePose> values = {Pose(10), Pose(20)};
    values.resize(c.weights.size());
    OneNode f(values, c.flags, c.weights);
    f.blender.Blend();
    EXPECT_NEAR(f.blender.output[0].translation[0], c.x, 1e-4f);
    EXPECT_EQ(f.blender.output[0].translation[1], 0.0f);
  }
}

TEST(NodeBlender, ProgressiveRotationAndVisibilityVotes) {
  const float s = std::sin(math::kPi / 4);  // 90 degrees about y
  OneNode rot({Pose(0, 1, s), Pose(0, 1, 0)}, {kTrackRotate, kTrackRotate}, {0.5f, 0.5f});
  rot.blender.Blend();
  // The first layer sets the rotation (factor 1), the second blends halfway back.
  EXPECT_NEAR(rot.blender.output[0].rotation[1], std::sin(math::kPi / 8), 1e-5f);

  struct Vote {
    float w_visible;
    float w_hidden;
    int32_t visible;
  };
  for (const Vote v : {Vote{0.6f, 0.4f, 1}, Vote{0.4f, 0.6f, 0}, Vote{0.5f, 0.5f, 1}}) {
    OneNode f({Pose(0, 1), Pose(0, 0)}, {kTrackVisibility, kTrackVisibility}, {v.w_visible, v.w_hidden});
    f.blender.Blend();
    EXPECT_EQ(f.blender.output[0].visible, v.visible) << v.w_visible;
  }
}

TEST(NodeBlender, ChainedBlendersPassOnlyWhatWasAnimated) {
  OneNode first({Pose(10)}, {0x1}, {1.0f});
  first.blender.Blend();
  NodeBlender second;
  second.Allocate(1, 1, true);
  NodePose rest = Pose(50);
  second.rest = &rest;
  SetBlendLayer(second, 0, first.blender.MakeLayer());
  second.weights[0] = 0.5f;
  second.Blend();
  EXPECT_EQ(second.result_flags[0], 0x1);
  EXPECT_FLOAT_EQ(second.output[0].translation[0], 30.0f);

  OneNode idle({Pose(10)}, {0}, {1.0f});
  idle.blender.output[0].translation[0] = -7;
  idle.blender.Blend();
  EXPECT_EQ(idle.blender.output[0].translation[0], -7);  // no layer animates it: untouched
}

TEST(NodeBlender, DirectModeRaisesOnlyTheTouchedDirtyBits) {
  node::ModelNode model;
  ASSERT_TRUE(model.nodes.Reset(1, memory::GlobalAllocator()));
  model.nodes[0].position[0] = 100;
  model.nodes[0].dirty = 0;
  OneNode f({Pose(10)}, {0x1}, {0.25f}, false);
  f.blender.target = &model;
  f.blender.Blend();
  EXPECT_FLOAT_EQ(model.nodes[0].position[0], 77.5f);
  EXPECT_EQ(model.nodes[0].dirty, 0x7u);
  model.nodes[0].dirty = 0;
  f.blender.Blend();
  EXPECT_EQ(model.nodes[0].dirty, 0u);  // same result: nothing written
}

}  // namespace
}  // namespace qor::motion

#include "scene/meshes/material_blender.h"

namespace qor::motion {
namespace {

TEST(MaterialBlender, WithoutRestValuesUnanimatedComponentsReadZero) {
  std::vector<float> a(32, 0.0f), b(32, 0.0f);
  a[0] = 10;
  a[5] = 2;
  b[0] = 20;
  uint32_t mask_a = 0x21, mask_b = 0x1;
  MaterialBlender blender;
  ASSERT_TRUE(blender.Initialize(1, 2));
  SetBlendLayer(blender, 0, MaterialBlendLayer{1, nullptr, a.data(), &mask_a, nullptr, 0});
  SetBlendLayer(blender, 1, MaterialBlendLayer{1, nullptr, b.data(), &mask_b, nullptr, 0});
  blender.weights[0] = 0.7f;
  blender.weights[1] = 0.7f;
  for (int k = 0; k < 32; ++k) blender.output[k] = -1;
  blender.Blend();
  EXPECT_FLOAT_EQ(blender.output[0], 0.7f * 10 + 0.3f * 20);
  EXPECT_FLOAT_EQ(blender.output[5], 0.7f * 2);  // no rest fill without rest values
  EXPECT_EQ(blender.output[1], 0.0f);
  EXPECT_EQ(blender.result_masks[0], 0x21u);
}

}  // namespace
}  // namespace qor::motion
