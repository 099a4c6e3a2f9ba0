#include "scene/cloth/cloth_set.h"

#include <algorithm>
#include <cstring>

#include "runtime/math/matrix_ops.h"
#include "runtime/memory/allocator.h"
#include "scene/cloth/cloth_obj.h"
#include "scene/models/model_node.h"
#include "scene/cloth/simple_cloth_obj.h"

namespace qor::node {

namespace {
constexpr uint64_t kEntriesStart = 12;
constexpr uint64_t kCountOffset = 10;
constexpr uint64_t kColliderRecordSize = 20;
}  // namespace

float ClothEntry::F32(uint32_t offset) const {
  float v;
  std::memcpy(&v, bytes + offset, 4);
  return v;
}

math::Vector3 ClothEntry::Vec(uint32_t offset) const { return {F32(offset), F32(offset + 4), F32(offset + 8)}; }

uint32_t ClothEntry::root_id(uint32_t i) const {
  uint32_t v;
  std::memcpy(&v, bytes + header_size() + 4 * i, 4);
  return v;
}

uint32_t ClothEntry::collider_node(uint32_t i) const {
  uint32_t v;
  std::memcpy(&v, bytes + header_size() + 4 * chain_count() + kColliderRecordSize * i, 4);
  return v;
}

math::Vector3 ClothEntry::collider_offset(uint32_t i) const {
  return Vec(header_size() + 4 * chain_count() + static_cast<uint32_t>(kColliderRecordSize) * i + 4);
}

float ClothEntry::collider_radius(uint32_t i) const {
  return F32(header_size() + 4 * chain_count() + static_cast<uint32_t>(kColliderRecordSize) * i + 16);
}

bool ClothEntry::Read(const uint8_t* bytes, uint64_t available, ClothEntry* out) {
  if (available < 4) return false;
  const uint64_t size = uint64_t{HeaderSize(bytes[3])} + 4ull * bytes[0] + kColliderRecordSize * bytes[2];
  if (size > available) return false;
  out->bytes = bytes;
  out->size = size;
  return true;
}

bool ClothCollider::Sphere(math::Vector3* centre, float* r) const {
  if (node == nullptr) return false;
  math::Vector3 local = offset;
  *r = radius;
  if (bounds != nullptr) {
    local = {bounds[0], bounds[1], bounds[2]};
    *r = 0.5f * std::max({bounds[3], bounds[4], bounds[5]});
  }
  math::TransformPoint34InPlace(local, *node->world);
  *centre = local;
  return true;
}

int32_t ChainLength(ControlNode* root) {
  int32_t n = 0;
  for (ControlNode* t = root; t != nullptr && n < 0x7FFFFFFF; t = dynamic_cast<ControlNode*>(t->first_child)) ++n;
  return n;
}

ControlNode* ChainNode(ControlNode* root, int32_t r) {
  // A plain transform node hung under a chain node (an attachment) ends the chain.
  ControlNode* t = root;
  for (int32_t i = 0; i < r && t != nullptr; ++i) t = dynamic_cast<ControlNode*>(t->first_child);
  return t;
}

void ClothModelWatch::Bind(const ModelNode* bound) {
  model = bound;
  generation = bound != nullptr ? bound->node_generation : 0;
}

bool ClothModelWatch::NodesGone() const { return model != nullptr && model->node_generation != generation; }

math::Vector3 WorldTranslation(const ControlNode* node) {
  return {node->world->m[0][3], node->world->m[1][3], node->world->m[2][3]};
}

void BindCollider(IClothObj& cloth, const ClothEntry& entry, ModelNode* model, uint32_t i) {
  const uint32_t id = entry.collider_node(i);
  ControlNode* node = id != 0 ? model->FindNode(id) : nullptr;
  if (node == nullptr) {
    cloth.SetSphereCollider(static_cast<int32_t>(i), {0, 0, 0}, 0.0f, nullptr);
  } else {
    cloth.SetSphereCollider(static_cast<int32_t>(i), entry.collider_offset(i), entry.collider_radius(i), node);
  }
}

int32_t ClothSet::Create(const void* description, uint64_t size, ModelNode* model, bool validate,
                         memory::AllocatorBase* a) {
  Release();
  allocator = a != nullptr ? a : memory::GlobalAllocator();
  if (description == nullptr || size < kEntriesStart || model == nullptr) return 0;
  const auto* bytes = static_cast<const uint8_t*>(description);
  // The count byte can say up to 255; the set holds eight objects.
  const int32_t entries = std::min<int32_t>(bytes[kCountOffset], kMaxObjects);
  uint64_t at = kEntriesStart;
  for (int32_t e = 0; e < entries; ++e) {
    ClothEntry entry;
    if (!ClothEntry::Read(bytes + at, size - at, &entry)) break;
    at += entry.size;
    IClothObj* object = entry.chain_count() < 2 ? static_cast<IClothObj*>(memory::New<SimpleClothObj>(allocator))
                                                : static_cast<IClothObj*>(memory::New<ClothObj>(allocator));
    if (object == nullptr) continue;
    if (!object->Initialize(entry, model, validate, allocator)) {
      memory::Delete(allocator, object);
      continue;
    }
    objects[count++] = object;
  }
  return count;
}

void ClothSet::Release() {
  if (allocator == nullptr) return;
  for (int32_t i = 0; i < count; ++i) memory::Delete(allocator, objects[i]);
  std::fill(std::begin(objects), std::end(objects), nullptr);
  count = 0;
  allocator = nullptr;
}

void ClothSet::SetWarmUpTime(float seconds) {
  for (int32_t i = 0; i < count; ++i) objects[i]->SetWarmUpTime(seconds);
}

void ClothSet::Step(float time_step) {
  for (int32_t i = 0; i < count; ++i) objects[i]->Step(time_step);
}

}  // namespace qor::node
