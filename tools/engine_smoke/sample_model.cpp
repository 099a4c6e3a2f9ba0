#include "sample_model.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "collision/collision_shape_sphere.h"
#include "entity/dispatch/entity_collision_dispatcher.h"
#include "entity/dispatch/entity_collision_worker.h"
#include "formats/cloth_writer.h"
#include "formats/motion_writer.h"
#include "runtime/memory/allocator.h"
#include "scene/cloth/cloth_set.h"
#include "scene/models/model_node.h"
#include "scene/motion/motion_data.h"
#include "scene/motion/motion_player.h"
#include "scene/motion/node_blender.h"

namespace smoke {
namespace {

constexpr uint32_t kChains = 3, kRows = 4;
constexpr uint32_t kClip = 1;
// Chain c's node r has id 100 (c + 1) + r; chains 0 and 1 are the grid cloth, 2 the
// simple cloth.
uint32_t NodeId(uint32_t chain, uint32_t row) { return 100 * (chain + 1) + row; }
uint32_t NodeIndex(uint32_t chain, uint32_t row) { return chain * kRows + row; }

// A worker that names itself and the other worker in every record and counts what the
// dispatcher hands it.
class ContactWorker : public core::EntityCollisionWorker {
 public:
  ContactWorker() : shape_(0.5f) {
    AppendNode(qor::memory::New<CollisionShape>(qor::memory::GlobalAllocator(), this, &shape_, nullptr));
  }
  ~ContactWorker() override {
    while (head != nullptr) RemoveCollisionNode(head);
  }
  void OnCollision(core::CollisionPairRecord* record, uint32_t, core::EntityCollisionWorker* other, CollisionNode*,
                   CollisionNode*, const float*, uint32_t) override {
    ++contacts;
    record->Append(this);
    record->Append(other);
  }
  void ProcessContacts() override { ++processed; }
  void ClearContacts() override {}
  zk::CollisionShape* leaf() { return &shape_; }
  uint32_t contacts = 0;
  uint32_t processed = 0;

 private:
  zk::CollisionShapeSphere shape_;
};

// One kind of contact, accepted for every pair of two workers.
class ContactDispatcher : public core::EntityCollisionDispatcher {
 public:
  ContactDispatcher() : EntityCollisionDispatcher(1, 16, nullptr) {}
  bool FilterPair(uint32_t, Worker*, Node*, Worker*, Node*, uint32_t) override { return true; }
};

float Distance(const float a[3], const float b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

void Translation(const qor::node::ControlNode& n, float out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = n.world->m[i][3];
}

}  // namespace

class SampleContacts {
 public:
  // The dispatcher first: the workers leave it when they go.
  ContactDispatcher dispatcher;
  ContactWorker a, b;
  void Frame() {
    const float point[3] = {0, 0, 0};
    dispatcher.TestNodePair(a.leaf(), b.leaf(), point, 0);
    dispatcher.DeliverContacts();
    dispatcher.Dispatch();
  }
};

SampleModel::~SampleModel() { Stop(); }

bool SampleModel::contacts_processed() const { return contacts_done_; }

std::string SampleModel::Pending() const {
  std::string out;
  const auto add = [&out](bool done, const char* what) {
    if (done) return;
    if (!out.empty()) out += ", ";
    out += what;
  };
  add(blended_, "the sample model's blended motion");
  add(grid_moved_, "the grid cloth");
  add(simple_moved_, "the simple cloth");
  add(contacts_processed(), "the collision dispatch");
  return out;
}

bool SampleModel::Build() {
  model_ = new qor::node::ModelNode();
  if (!model_->nodes.Reset(kChains * kRows, qor::memory::GlobalAllocator())) return false;
  for (uint32_t c = 0; c < kChains; ++c) {
    for (uint32_t r = 0; r < kRows; ++r) {
      qor::node::ControlNode& n = model_->nodes[NodeIndex(c, r)];
      n.id = NodeId(c, r);
      n.position[0] = r == 0 ? 0.3f * static_cast<float>(c) : 0.0f;
      n.position[1] = r == 0 ? 1.0f : -0.25f;
      n.SetParent(r == 0 ? static_cast<qor::node::TransformNode*>(model_) : &model_->nodes[NodeIndex(c, r - 1)]);
    }
  }
  model_->UpdateHierarchy();
  Translation(model_->nodes[NodeIndex(0, kRows - 1)], rest_grid_tip_);
  Translation(model_->nodes[NodeIndex(2, kRows - 1)], rest_simple_tip_);
  // One looping second: every chain root swings along z and back.
  std::vector<formats::MotionChannelDesc> channels;
  for (uint32_t c = 0; c < kChains; ++c) {
    const float x = 0.3f * static_cast<float>(c);
    formats::MotionTrackDesc tx{qor::motion::kNodeTrackNames[0], 0, {0.0f, 1.0f}, {x, x}};
    formats::MotionTrackDesc tz{qor::motion::kNodeTrackNames[2], 0, {0.0f, 0.5f, 1.0f}, {0.0f, 0.4f, 0.0f}};
    channels.push_back({NodeId(c, 0), qor::motion::kTransformChannel, {tx, tz}});
  }
  motion_image_ = formats::WriteMotionImage({{kClip, 1.0f, channels}});
  motion_ = new qor::motion::MotionData(motion_image_.data(), motion_image_.size());
  player_ = new qor::motion::NodePlayer(model_, motion_, qor::motion::kPlayerToOutput, nullptr);
  if (!player_->SetClipById(kClip, true)) return false;
  blender_ = new qor::motion::NodeBlender();
  if (!blender_->Allocate(kChains * kRows, 1, false)) return false;
  blender_->target = model_;
  blender_->rest = player_->rest();
  qor::motion::BlendLayer layer;
  layer.element_count = kChains * kRows;
  layer.cursors = player_->cursors();
  layer.values = const_cast<qor::motion::NodePose*>(player_->output());
  layer.flags = const_cast<uint8_t*>(player_->flags());
  layer.rest = player_->rest();
  qor::motion::SetBlendLayer(*blender_, 0, layer);
  blender_->weights[0] = 1.0f;
  // The grid over chains 0 and 1, the simple chain over chain 2.
  formats::ClothEntryDesc grid;
  grid.roots = {NodeId(0, 0), NodeId(1, 0)};
  grid.rows = kRows;
  grid.iterations = 2;
  formats::ClothEntryDesc simple;
  simple.roots = {NodeId(2, 0)};
  cloth_description_ = formats::WriteClothDescription({grid, simple});
  cloth_ = new qor::node::ClothSet();
  if (cloth_->Create(cloth_description_.data(), cloth_description_.size(), model_, true, nullptr) != 2) return false;
  contacts_ = new SampleContacts();
  return true;
}

void SampleModel::Frame(float seconds) {
  if (failed_) return;
  if (!built_) {
    built_ = true;
    if (!Build()) {
      std::fprintf(stderr, "engine_smoke: the sample model, its motion, blender or cloth could not be made\n");
      failed_ = true;
      return;
    }
  }
  const float dt = seconds > 0.0f && seconds < 0.25f ? seconds : 1.0f / 60.0f;
  qor::motion::AdvancePlaybackTime(player_->clock, dt);
  player_->Update(player_->clock.time);
  blender_->Blend();
  model_->UpdateHierarchy();
  cloth_->Step(dt);
  contacts_->Frame();
  contacts_done_ = contacts_done_ || (contacts_->a.processed > 0 && contacts_->b.processed > 0);
  blended_ = blended_ || std::fabs(model_->nodes[NodeIndex(0, 0)].position[2]) > 1e-3f;
  float tip[3];
  Translation(model_->nodes[NodeIndex(0, kRows - 1)], tip);
  grid_moved_ = grid_moved_ || (blended_ && Distance(tip, rest_grid_tip_) > 1e-3f);
  Translation(model_->nodes[NodeIndex(2, kRows - 1)], tip);
  simple_moved_ = simple_moved_ || (blended_ && Distance(tip, rest_simple_tip_) > 1e-3f);
}

void SampleModel::Stop() {
  delete contacts_;
  contacts_ = nullptr;
  delete cloth_;
  cloth_ = nullptr;
  delete blender_;
  blender_ = nullptr;
  delete player_;
  player_ = nullptr;
  delete motion_;
  motion_ = nullptr;
  delete model_;
  model_ = nullptr;
}

}  // namespace smoke
