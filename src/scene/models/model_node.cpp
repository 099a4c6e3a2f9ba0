#include "scene/models/model_node.h"

#include <cstring>

#include "engine/commands/render_command_queue.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/skeletal_mesh.h"

namespace qor::node {

namespace {

constexpr char kModelNodeName[] = "ModelNode";
constexpr char kEmptyName[] = "";
constexpr uint32_t kQmdlMagic = 0x6C646D71u;  // "qmdl"
constexpr uint32_t kQmotMagic = 0x544F4D71u;  // "qMOT"

memory::AllocatorBase* Or(memory::AllocatorBase* a) { return a ? a : memory::GlobalAllocator(); }

uint32_t Magic(const void* image, uint64_t size) {
  uint32_t m = 0;
  if (image != nullptr && size >= 4) std::memcpy(&m, image, 4);
  return m;
}

// Moves a primitive block to a node's world on the rendering side.
struct SetWorldCommand {
  gfxt::SkeletalMeshComponent* component;
  uint32_t block;
  math::Matrix34 world;
};

// Shows or hides one primitive block of a component and marks its visibility changed.
struct SetPrimitiveVisibilityCommand {
  gfxt::SkeletalMeshComponent* component;
  uint32_t block;
  uint8_t visible;
};

struct SetBonesBoxCommand {
  gfxt::SkeletalMeshComponent* component;
  gfxt::AABB box;
};

}  // namespace

ModelNode::ModelNode() { name = kModelNodeName; }

ModelNode::ModelNode(gfxt::SkeletalMeshHolder* h, memory::AllocatorBase* a) : ModelNode() { Build(h, a); }

ModelNode::~ModelNode() {
  DestroyHolder();
  for (void*& block : data_blocks) {
    memory::FreeTo(allocator, block);
    block = nullptr;
  }
  DropMotion();
  points.Release();
  nodes.Release();
}

void ModelNode::DestroyHolder() {
  if (owned_holder != nullptr) memory::Delete(Or(allocator), owned_holder);
  if (holder == owned_holder) holder = nullptr;
  owned_holder = nullptr;
}

bool ModelNode::LoadModel(const void* image, uint64_t size, memory::AllocatorBase* a) {
  ReleaseModel();
  if (Magic(image, size) != kQmdlMagic) return false;
  auto* h = memory::New<gfxt::SkeletalMeshHolder>(Or(a));
  if (h == nullptr) return false;
  // The holder's reader refuses malformed images, parent cycles and bad parent indices
  // among them; the model is then left empty.
  if (!h->Load(image, size, a) || !h->component.skeleton()) {
    memory::Delete(Or(a), h);
    return false;
  }
  owned_holder = h;
  return Build(h, a);
}

bool ModelNode::Build(gfxt::SkeletalMeshHolder* h, memory::AllocatorBase* a) {
  holder = h;
  name = kModelNodeName;
  allocator = a;
  kind = 0;
  if (h == nullptr || !h->component.skeleton()) return false;
  const gfxt::ModelImage& model = h->component.skeleton()->model;
  const gfxt::SkeletonHeader& sk = model.skeleton();
  ++node_generation;
  if (!nodes.Reset(sk.node_count, Or(a))) return false;
  for (uint32_t i = 0; i < sk.node_count; ++i) {
    const gfxt::SkeletonNode r = model.Node(i);
    ControlNode& n = nodes[i];
    n.id = r.id;
    n.owner = this;
    n.index = static_cast<int32_t>(i);
    std::memcpy(n.position, r.position, sizeof n.position);
    math::EulerToQuaternion(n.rotation, r.rotation[0], r.rotation[1], r.rotation[2]);
    std::memcpy(n.scale, r.scale, sizeof n.scale);
    const char* node_name = model.NodeName(i);
    n.name = node_name ? node_name : kEmptyName;
  }
  for (uint32_t i = 0; i < sk.node_count; ++i) {
    const int32_t parent = model.Node(i).parent;
    nodes[i].SetParent(parent >= 0 ? static_cast<TransformNode*>(&nodes[static_cast<uint32_t>(parent)]) : this);
    if (model.Node(i).flag == 0) nodes[i].kind = 3;
  }
  bone_node_count = sk.bone_node_count;
  for (uint32_t b = 0; b < bone_node_count; ++b) {
    ControlNode& n = nodes[sk.first_bone + b];
    n.kind = 2;
    n.SetScaleMode(TransformNode::kScaleModeUnit);
  }
  UpdateHierarchy();
  auto& bones = h->component.bones();
  for (uint32_t b = 0; b < bone_node_count && b < bones.size(); ++b) {
    math::Matrix34 inverse;
    if (math::InvertAffineMatrix34(inverse, *nodes[sk.first_bone + b].world))
      std::memcpy(bones[b].inverse_rest, inverse.m, sizeof inverse.m);
  }
  return true;
}

ControlNode* ModelNode::FindNode(uint32_t node_id) const {
  for (ControlNode& n : nodes) {
    if (n.id == node_id) return &n;
  }
  return nullptr;
}

void ModelNode::ClearMotion() {
  for (motion::BasePlayer* p : players) p->Reset();
  DropMotion();
}

void ModelNode::DropMotion() {
  players.Release();
  if (node_player != nullptr) memory::Delete(Or(allocator), node_player);
  node_player = nullptr;
  if (material_player != nullptr) memory::Delete(Or(allocator), material_player);
  material_player = nullptr;
  if (motion_data != nullptr) memory::Delete(Or(allocator), motion_data);
  motion_data = nullptr;
}

bool ModelNode::SetMotion(void* image, uint64_t size) {
  ClearMotion();
  if (Magic(image, size) == kQmotMagic) return false;
  auto* data = memory::New<motion::MotionData>(Or(allocator));
  if (data == nullptr) return false;
  const bool attached = data->Attach(image, size);
  const bool transform = attached && data->CountChannelsOfKind(motion::kTransformChannel) > 0;
  const bool material = attached && holder != nullptr && data->CountChannelsOfKind(motion::kMaterialChannel) > 0;
  const uint32_t n = (transform ? 1u : 0u) + (material ? 1u : 0u);
  if (n == 0 || !players.Reset(n, Or(allocator))) {
    memory::Delete(Or(allocator), data);
    return false;
  }
  motion_data = data;
  uint32_t slot = 0;
  if (transform) {
    node_player = memory::New<motion::NodePlayer>(Or(allocator), this, data, motion::kPlayerToTarget, nullptr);
    node_player->SetClipByIndex(0, false);
    players[slot++] = node_player;
  }
  if (material) {
    material_player =
        memory::New<motion::MaterialPlayer>(Or(allocator), holder, data, motion::kPlayerToTarget, nullptr);
    material_player->SetClipByIndex(0, false);
    players[slot++] = material_player;
  }
  return true;
}

void ModelNode::Update(float dt) {
  if (!(model_flags & kSkipPlayers)) {
    for (motion::BasePlayer* p : players) {
      if (p->clip == nullptr) continue;
      motion::AdvancePlaybackTime(p->clock, dt);
      p->Update(p->clock.time);
    }
  }
  if (!(model_flags & kSkipHierarchy)) {
    UpdateHierarchy();
    if (bone_node_count) model_flags |= kBonesDirty;
  }
  PostUpdate();
}

void ModelNode::SetBonesDirty(bool dirty) {
  if (bone_node_count == 0) return;
  model_flags = static_cast<uint8_t>(dirty ? (model_flags | kBonesDirty) : (model_flags & ~kBonesDirty));
}

void ModelNode::PostUpdate() {
  if (holder == nullptr || !holder->component.skeleton()) return;
  gfxt::SkeletalMeshComponent* component = &holder->component;
  const gfxt::SkeletonHeader& sk = component->skeleton()->header;
  auto& blocks = component->blocks();
  for (uint32_t i = 0; i < sk.drawn_count && i < blocks.size() && i < nodes.size(); ++i) {
    ControlNode& n = nodes[i];
    if (n.flags & TransformNode::kWorldChangedSince) {
      mirra::PostRenderCommand(SetWorldCommand{component, i, *n.world}, [](SetWorldCommand& c) {
        c.component->blocks()[c.block].SetWorld(c.world);
        c.component->mesh_flags |= gfxt::SkeletalMeshComponent::kNodeBlocksChanged;
      });
      n.flags &= static_cast<uint8_t>(~TransformNode::kWorldChangedSince);
    }
    const uint8_t visible = n.IsVisible() ? 1 : 0;
    if (visible != (blocks[i].visibility & 1u)) {
      mirra::PostRenderCommand(SetPrimitiveVisibilityCommand{component, i, visible},
                               [](SetPrimitiveVisibilityCommand& c) {
                                 gfxt::MeshRenderingInfo& b = c.component->blocks()[c.block];
                                 b.visibility = static_cast<uint8_t>((b.visibility & ~1u) | c.visible);
                                 b.moved |= 0x2;
                               });
    }
  }
  if (!(model_flags & kBonesDirty)) return;
  math::Matrix34 inverse_model;
  if (!math::InvertAffineMatrix34(inverse_model, *world)) inverse_model = math::IdentityMatrix34();
  auto& bones = component->bones();
  auto& palettes = component->palettes();
  gfxt::AABB box = gfxt::kEmptyBox;
  bool moved = false;
  for (uint32_t b = 0; b < bone_node_count && b < bones.size(); ++b) {
    ControlNode& n = nodes[sk.first_bone + b];
    if (!(n.flags & TransformNode::kWorldChangedSince)) continue;
    math::Matrix34 rest;
    std::memcpy(rest.m, bones[b].inverse_rest, sizeof rest.m);
    math::Matrix34 skin;
    math::MultiplyAffine34(skin, inverse_model, *n.world);
    math::MultiplyAffine34(skin, skin, rest);
    std::memcpy(bones[b].skin, skin.m, sizeof skin.m);
    for (uint32_t p = 0; p < bones[b].palette_count; ++p) {
      if (bones[b].palettes[p] < palettes.size()) palettes[bones[b].palettes[p]].changed = 1;
    }
    n.flags &= static_cast<uint8_t>(~TransformNode::kWorldChangedSince);
    const float t[6] = {n.world->m[0][3], n.world->m[1][3], n.world->m[2][3],
                        n.world->m[0][3], n.world->m[1][3], n.world->m[2][3]};
    gfxt::GrowBox(box, t);
    moved = true;
  }
  model_flags &= static_cast<uint8_t>(~kBonesDirty);
  if (!moved) return;
  for (int k = 0; k < 3; ++k) {
    box.min[k] -= 1.0f;
    box.max[k] += 1.0f;
  }
  mirra::PostRenderCommand(SetBonesBoxCommand{component, box}, [](SetBonesBoxCommand& c) {
    c.component->bones_box = c.box;
    c.component->mesh_flags |= gfxt::SkeletalMeshComponent::kNodeBlocksChanged |
                               gfxt::SkeletalMeshComponent::kBonesBoxValid;
  });
}

void ModelNode::ReleaseModel() {
  nodes.Release();
  ++node_generation;
  DetachAll();
  DestroyHolder();
  holder = nullptr;
  for (void*& block : data_blocks) {
    memory::FreeTo(allocator, block);
    block = nullptr;
  }
  DropMotion();
  points.Release();
  bone_node_count = 0;
}

}  // namespace qor::node
