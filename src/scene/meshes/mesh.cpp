#include "scene/meshes/mesh.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/engine_heaps.h"
#include "engine/items/graphics_item_list.h"
#include "engine/commands/render_command_queue.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/cluster_instance_mesh.h"
#include "scene/meshes/mesh_nodes.h"
#include "scene/meshes/mesh_render_commands.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"
#include "scene/meshes/scene_graph_mesh_node.h"
#include "scene/meshes/shape_header.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace zk {

const TypeTag Mesh::kTypeTag{"zk::Mesh"};

namespace {

using qor::gfxt::ClusterInstanceStaticMeshComponent;
using qor::gfxt::SkeletalMeshHolder;
using qor::gfxt::StaticMeshComponent;

constexpr uint32_t kHideBit = 1;

qor::memory::AllocatorBase* EngineAllocator() {
  qor::memory::AllocatorBase* heap = ZkHeap();
  return heap != nullptr ? heap : qor::memory::GlobalAllocator();
}

void* Copy(qor::memory::AllocatorBase* allocator, const void* bytes, uint64_t size) {
  if (bytes == nullptr || size == 0) return nullptr;
  void* out = allocator->Allocate(size, 16);
  if (out != nullptr) std::memcpy(out, bytes, size);
  return out;
}

// Fills the holder of a new node and keeps the node in `out`.
template <class Node, class Object>
void FillHolder(Node* node, Object* object, uint8_t update_every_frame, ShapeDescriptor* shape) {
  node->resource.mesh = object;
  node->resource.update_every_frame = update_every_frame;
  node->resource.deleter = &Mesh::ReleaseShape;
  node->resource.argument = shape;
  node->update_every_frame = update_every_frame;
}

}  // namespace

void* Mesh::operator new(size_t size) { return operator new(size, std::align_val_t{alignof(Mesh)}); }

void* Mesh::operator new(size_t size, std::align_val_t alignment) {
  void* p = qor::memory::AllocateFrom(qor::memory::GlobalAllocator(), size, static_cast<uint32_t>(alignment));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Mesh::operator delete(void* p) { qor::memory::FreeTo(qor::memory::GlobalAllocator(), p); }

void Mesh::operator delete(void* p, std::align_val_t alignment) {
  (void)alignment;
  qor::memory::FreeTo(qor::memory::GlobalAllocator(), p);
}

Mesh::Mesh(uint32_t id, const void* shape, uint64_t size, uint8_t update_every_frame)
    : GraphicsItem(kItemKind, 1, true), user_id(id) {
  Build(this, shape, size, update_every_frame);
}

Mesh::~Mesh() {
  // A mesh leaving its list while being destroyed is no longer a Mesh for the list's
  // hooks, so it takes its node out of the scene graph itself.
  DetachFromScene();
  if (static_cast<void*>(model_node_) == static_cast<void*>(node_storage_)) {
    model_node_->~ControlNode();
  } else {
    delete model_node_;
  }
  model_node_ = nullptr;
  scene_node_.Release();
}

void Mesh::Build(Mesh* mesh, const void* image, uint64_t size, uint8_t update_every_frame) {
  qor::util::ArchiveReader reader;
  if (image == nullptr || !reader.Attach(const_cast<void*>(image), size)) return;
  uint32_t header_size = 0;
  const void* header = reader.GetEntryData(0, &header_size);
  const ShapeHeader view(header, header_size);
  if (!view.Valid()) return;

  qor::memory::AllocatorBase* allocator = EngineAllocator();
  auto* d = qor::memory::New<ShapeDescriptor>(allocator);
  if (d == nullptr) return;
  d->allocator = allocator;
  d->header = static_cast<uint8_t*>(Copy(allocator, header, header_size));
  d->header_size = header_size;
  const uint32_t levels = view.level_count();
  d->level_count = static_cast<uint8_t>(levels);
  d->loaded_level = d->level_count;
  d->levels = static_cast<ShapeDescriptor::Level*>(allocator->Allocate(sizeof(ShapeDescriptor::Level) * levels, 8));
  if (d->header == nullptr || d->levels == nullptr) {
    ReleaseShape(d);
    return;
  }
  std::memset(d->levels, 0, sizeof(ShapeDescriptor::Level) * levels);
  for (uint32_t l = 0; l < levels; ++l) d->distances[l] = view.Distance(l);
  mesh->last_level = static_cast<uint8_t>(levels - 1);

  // Level geometry carried by the shape: every level (at most the level count of them)
  // or the last one only.
  uint32_t geometry_size = 0;
  void* geometry = reader.GetEntryData(2, &geometry_size);
  if (view.flags() & ShapeHeader::kAllLevelsInShape) {
    qor::util::ArchiveReader nested;
    if (geometry != nullptr && nested.Attach(geometry, geometry_size)) {
      const uint32_t count = std::min(nested.GetEntryCount(), levels);
      for (uint32_t l = 0; l < count; ++l) {
        uint32_t n = 0;
        const void* bytes = nested.GetEntryData(l, &n);
        d->levels[l] = {Copy(allocator, bytes, n), bytes != nullptr ? n : 0u};
      }
    }
  } else if (geometry != nullptr) {
    d->levels[levels - 1] = {Copy(allocator, geometry, geometry_size), geometry_size};
  }

  const bool cull_beyond_last = d->distances[levels - 1] < 10000.0f;
  uint32_t skeleton_size = 0;
  const void* skeleton = reader.GetEntryData(1, &skeleton_size);
  const bool instanced = (view.flags() & ShapeHeader::kInstanced) != 0;
  qor::memory::AllocatorBase* global = qor::memory::GlobalAllocator();
  if (skeleton == nullptr && instanced) {
    auto* c = qor::memory::New<ClusterInstanceStaticMeshComponent>(allocator);
    auto* node = SceneGraphMeshNode::CreateInstanced(&mesh->scene_node_, global);
    if (c == nullptr || node == nullptr) {
      if (c != nullptr) qor::memory::Delete(allocator, c);
      mesh->scene_node_.Release();
      ReleaseShape(d);
      return;
    }
    c->Setup(levels + 1, levels, d->distances, levels, cull_beyond_last, static_cast<uint8_t>(levels), global);
    d->mesh_object = c;
    d->instanced = 1;
    d->kind = ShapeDescriptor::kInstanced;
    FillHolder(node, c, update_every_frame, d);
    mesh->model_node_ = ::new (static_cast<void*>(mesh->node_storage_)) qor::node::ClusterInstanceStaticMeshNode(c, 0);
  } else if (skeleton == nullptr) {
    auto* c = qor::memory::New<StaticMeshComponent>(allocator);
    auto* node = SceneGraphMeshNode::CreateStatic(&mesh->scene_node_, global);
    if (c == nullptr || node == nullptr) {
      if (c != nullptr) qor::memory::Delete(allocator, c);
      mesh->scene_node_.Release();
      ReleaseShape(d);
      return;
    }
    c->Init(levels, d->distances, levels, cull_beyond_last, global);
    d->mesh_object = c;
    d->kind = ShapeDescriptor::kStatic;
    FillHolder(node, c, update_every_frame, d);
    mesh->model_node_ = ::new (static_cast<void*>(mesh->node_storage_)) qor::node::StaticMeshNode(c, mesh);
  } else if (!instanced) {
    d->skeleton = Copy(allocator, skeleton, skeleton_size);
    d->skeleton_size = skeleton_size;
    qor::gfxt::SkeletonPtr bones = qor::gfxt::MakeSkeleton(d->skeleton, d->skeleton_size, global);
    auto* holder = qor::memory::New<SkeletalMeshHolder>(allocator);
    if (holder != nullptr) holder->allocator = global;
    if (!bones || holder == nullptr ||
        !holder->component.Init(bones, levels, d->distances, levels, cull_beyond_last, global)) {
      if (holder != nullptr) qor::memory::Delete(allocator, holder);
      ReleaseShape(d);  // a skeleton the model reader refuses builds nothing
      return;
    }
    auto* node = SceneGraphMeshNode::CreateSkeletal(&mesh->scene_node_, global);
    if (node == nullptr) {
      qor::memory::Delete(allocator, holder);
      ReleaseShape(d);
      return;
    }
    d->mesh_object = holder;
    d->kind = ShapeDescriptor::kSkeletal;
    FillHolder(node, holder, update_every_frame, d);
    auto* model = new qor::node::ModelNode();
    model->Build(holder, global);
    mesh->model_node_ = model;
  } else {
    // A skeleton with the instanced flag: nothing to draw it with.
    ReleaseShape(d);
    return;
  }
  mesh->shape_ = d;
  mesh->kind_ = d->kind;
  qor::node::UpdateNodeMaskRecursive(mesh->model_node_, false, kHideBit);
  mesh->model_node_->UpdateHierarchy();
}

void Mesh::SetNodeVisibility(uint8_t show) {
  if (model_node_ != nullptr) qor::node::UpdateNodeMaskRecursive(model_node_, show != 0, kHideBit);
}

qor::gfxt::SceneGraph* Mesh::list_scene_graph() const {
  GraphicsItemList* owner = list();
  return owner != nullptr ? static_cast<qor::gfxt::SceneGraph*>(owner->scene_graph) : nullptr;
}

void Mesh::AttachToScene() {
  qor::gfxt::SceneGraph* graph = list_scene_graph();
  if (graph == nullptr || !(mesh_flags & kBuilt) || !scene_node_ || (mesh_flags & kInScene)) return;
  qor::gfxt::PostAddNode(graph, scene_node_.get());
  mesh_flags |= kInScene;
}

void Mesh::DetachFromScene() {
  qor::gfxt::SceneGraph* graph = list_scene_graph();
  if (!(mesh_flags & kInScene) || graph == nullptr) return;
  qor::gfxt::PostRemoveNode(graph, scene_node_.get());
  mesh_flags = static_cast<uint8_t>(mesh_flags & ~kInScene);
}

void Mesh::GetBounds(float min[3], float max[3]) const {
  for (int a = 0; a < 3; ++a) min[a] = max[a] = 0.0f;
  if (shape_ == nullptr) return;
  if (shape_->kind == ShapeDescriptor::kInstanced) {
    const auto* c = static_cast<const ClusterInstanceStaticMeshComponent*>(shape_->mesh_object);
    std::memcpy(min, c->clusters_box.min, sizeof(float) * 3);
    std::memcpy(max, c->clusters_box.max, sizeof(float) * 3);
    return;
  }
  float box[6];
  ShapeHeader(shape_->header, shape_->header_size).Box(box);
  std::memcpy(min, box, sizeof(float) * 3);
  std::memcpy(max, box + 3, sizeof(float) * 3);
}

void Mesh::SetDrawSettings(uint16_t per_step, uint32_t request_priority, uint8_t display_group) {
  qor::async::ScopedCriticalSection lock(lock_);
  textures_per_step = per_step;
  priority = request_priority;
  scene_mask = display_group;
}

void Mesh::RequestDefaultDetail() {
  qor::async::ScopedCriticalSection lock(lock_);
  if (shape_ == nullptr || target_level != kNoTarget) return;
  target_level = last_level;
  mesh_flags |= kLoading;
}

void Mesh::RequestFullDetail() {
  qor::async::ScopedCriticalSection lock(lock_);
  if (shape_ == nullptr) return;
  target_level = 0;
  // A mesh with every level in is never stepped again, so nothing would clear the bit.
  if (!(mesh_flags & kAllLoaded)) mesh_flags |= kLoading;
}

bool Mesh::IsDetailServed() {
  qor::async::ScopedCriticalSection lock(lock_);
  return shape_ == nullptr || !(mesh_flags & kLoading);
}

void Mesh::SetStencilMark(bool mark) {
  draw_flags_ = static_cast<uint8_t>(mark ? (draw_flags_ | kDrawFlagStencilMark) : (draw_flags_ & ~kDrawFlagStencilMark));
  if (shape_ != nullptr) PostSetStencilMarkCommand(scene_node_.get(), shape_->kind, shape_->mesh_object, mark);
}

void Mesh::SetDrawCategory(uint8_t category, bool enabled) {
  draw_category_ = category;
  draw_category_enabled_ = enabled ? 1 : 0;
  if (shape_ != nullptr) PostSetDrawCategoryCommand(scene_node_.get(), shape_->kind, shape_->mesh_object, category, enabled);
}

void Mesh::AddReleaseCallback(Mesh* mesh, void* argument, void (*function)(void* argument)) {
  if (mesh == nullptr || mesh->shape_ == nullptr || function == nullptr) return;
  ShapeDescriptor* d = mesh->shape_;
  auto* record = qor::memory::New<ShapeDescriptor::ReleaseCallback>(d->allocator);
  if (record == nullptr) return;
  *record = {function, argument, d->callbacks};
  d->callbacks = record;
}

void Mesh::SyncChanges() {
  switch (kind_) {
    case ShapeDescriptor::kSkeletal: {
      mirra::RenderCommandList& list = mirra::RenderCommandQueue::Instance().GetThreadList();
      const uint32_t before = list.count();
      static_cast<qor::node::ModelNode*>(model_node_)->PostUpdate();
      if (list.count() != before) PostKeepNodeCommand(scene_node_.get());
      if (mesh_flags & kParameterChanged) {
        PostSetSkeletalParameterCommand(scene_node_.get(), static_cast<SkeletalMeshHolder*>(shape_->mesh_object),
                                        parameter);
      }
      break;
    }
    case ShapeDescriptor::kInstanced:
      SyncInstanced();
      break;
    case ShapeDescriptor::kStatic:
      SyncStatic();
      if (mesh_flags & kParameterChanged) {
        PostSetStaticParameterCommand(scene_node_.get(), static_cast<StaticMeshComponent*>(shape_->mesh_object),
                                      parameter);
      }
      break;
    default:
      return;
  }
  mesh_flags = static_cast<uint8_t>(mesh_flags & ~kParameterChanged);
  const uint8_t wanted = model_node_->IsVisible() ? scene_mask : 0;
  if (posted_mask_ != wanted) {
    PostSetNodeMaskCommand(scene_node_.get(), wanted);
    posted_mask_ = wanted;
  }
}

void Mesh::SyncStatic() {
  // The component is looked up only to post: an idle sync leaves the shape untouched.
  auto component = [this] { return static_cast<StaticMeshComponent*>(shape_->mesh_object); };
  if (model_node_->flags & qor::node::TransformNode::kWorldChangedSince) {
    PostSetStaticTransformCommand(scene_node_.get(), component(), *model_node_->world);
    model_node_->flags = static_cast<uint8_t>(model_node_->flags & ~qor::node::TransformNode::kWorldChangedSince);
  }
  const uint8_t visible = model_node_->IsVisible() ? 1 : 0;
  if (posted_visible_ != visible) {
    PostSetStaticVisibleCommand(scene_node_.get(), component(), visible);
    posted_visible_ = visible;
  }
}

void Mesh::SyncInstanced() {
  // The component is looked up only to post: an idle sync leaves the shape untouched.
  auto component = [this] { return static_cast<ClusterInstanceStaticMeshComponent*>(shape_->mesh_object); };
  if (model_node_->flags & qor::node::TransformNode::kWorldChangedSince) {
    PostSetInstancedTransformCommand(scene_node_.get(), component(), *model_node_->world);
    model_node_->flags = static_cast<uint8_t>(model_node_->flags & ~qor::node::TransformNode::kWorldChangedSince);
  }
  const uint8_t visible = model_node_->IsVisible() ? 1 : 0;
  if (posted_visible_ != visible) {
    PostSetInstancedVisibleCommand(scene_node_.get(), component(), visible);
    posted_visible_ = visible;
  }
}

}  // namespace zk
