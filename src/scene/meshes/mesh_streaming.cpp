// The engine mesh's level streaming: one level at a time from the coarsest down to the
// target, each through its texture batches and then its geometry, and the release of
// everything a mesh requested when its shape goes.
#include <algorithm>

#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_texture_kind.h"
#include "runtime/memory/allocator.h"
#include "scene/meshes/asset_shape_kind.h"
#include "scene/meshes/cluster_instance_mesh.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/mesh_render_commands.h"
#include "scene/meshes/shape_header.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace zk {

namespace {

using qor::gfxt::ClusterInstanceStaticMeshComponent;
using qor::gfxt::SkeletalMeshHolder;
using qor::gfxt::StaticMeshComponent;

constexpr uint16_t kNoCursor = 65535;
constexpr uint8_t kNoLevel = 255;
constexpr uint32_t kPathSize = 256;

// Level states.
enum : uint8_t { kStart = 0, kCountTextures, kRequestTextures, kWaitTextures, kRequestGeometry, kWaitGeometry, kDone };

ShapeHeader HeaderOf(const ShapeDescriptor& d) { return ShapeHeader(d.header, d.header_size); }

// An id of 0 names no asset: it is neither requested nor released.
void Release(NewAssetManager* manager, const TypeTag* kind, uint32_t handle) {
  if (manager != nullptr && handle != 0) manager->Release(kind, handle);
}

void MarkImageCopy(AssetBase* asset) { static_cast<AssetOfShape*>(asset)->image_flag = 1; }

}  // namespace

bool Mesh::Stream() {
  qor::async::ScopedCriticalSection lock(lock_);
  ShapeDescriptor& d = *shape_;
  bool completed = false;
  if (d.loading_level != kNoLevel && StepLevel()) {
    CompleteLevel();
    completed = true;
  }
  if (d.loading_level == kNoLevel) {
    if (d.loaded_level == 0) {
      mesh_flags = static_cast<uint8_t>((mesh_flags | kAllLoaded) & ~kLoading);
    } else {
      bool waiting = false;
      while (target_level < d.loaded_level) {
        d.loading_level = static_cast<uint8_t>(d.loaded_level - 1);
        if (!StepLevel()) {
          waiting = true;
          break;
        }
        CompleteLevel();
        completed = true;
      }
      if (!waiting) mesh_flags = static_cast<uint8_t>(mesh_flags & ~kLoading);
    }
  }
  if (completed && !(mesh_flags & kBuilt)) {
    mesh_flags |= kBuilt;
    AttachToScene();
  }
  return false;
}

void Mesh::CompleteLevel() {
  ShapeDescriptor& d = *shape_;
  d.loaded_level = d.loading_level;
  if (d.shape_requested) d.geometry_held = static_cast<uint8_t>(d.geometry_held | (1u << d.loaded_level));
  d.loading_level = kNoLevel;
  d.requested_textures = 0;
  d.shape_requested = 0;
  load_state_ = kStart;
}

bool Mesh::StepLevel() {
  ShapeDescriptor& d = *shape_;
  const ShapeHeader header = HeaderOf(d);
  for (;;) {
    switch (load_state_) {
      case kStart:
        load_state_ = kCountTextures;
        break;
      case kCountTextures: {
        const uint16_t n = header.TextureCount(d.loading_level);
        d.requested_textures = 0;
        if (n == 0) {
          d.texture_cursor = kNoCursor;
          load_state_ = kRequestGeometry;
        } else {
          d.texture_cursor = static_cast<uint16_t>(n - 1);
          load_state_ = kRequestTextures;
        }
        break;
      }
      case kRequestTextures:
        RequestTextureBatch();
        load_state_ = kWaitTextures;
        break;
      case kWaitTextures:
        if (!TextureBatchDone()) return false;
        if (batch_ == d.texture_cursor + 1u) {
          d.texture_cursor = kNoCursor;
          load_state_ = kRequestGeometry;
        } else {
          d.texture_cursor = static_cast<uint16_t>(d.texture_cursor - batch_);
          load_state_ = kRequestTextures;
        }
        break;
      case kRequestGeometry:
        RequestLevelGeometry();
        load_state_ = kWaitGeometry;
        break;
      case kWaitGeometry: {
        NewAssetManager* manager = NewAssetManager::Instance();
        const uint32_t key = header.Key(d.loading_level);
        if (manager != nullptr && manager->IsLoading(&AssetOfShape::kTypeTag, key)) return false;
        BindLevelGeometry();
        load_state_ = kDone;
        break;
      }
      default:
        return true;
    }
  }
}

void Mesh::RequestTextureBatch() {
  ShapeDescriptor& d = *shape_;
  const ShapeHeader header = HeaderOf(d);
  // A step of at least one texture, so that every batch makes progress.
  batch_ = static_cast<uint16_t>(std::min<uint32_t>(d.texture_cursor + 1u, std::max<uint16_t>(textures_per_step, 1)));
  NewAssetManager* manager = NewAssetManager::Instance();
  const uint32_t first = header.FirstTexture(d.loading_level);
  for (uint32_t j = 0; j < batch_; ++j) {
    const uint32_t id = header.TextureId(first + d.texture_cursor - j);
    if (manager == nullptr || id == 0) continue;
    char path[kPathSize] = {};
    if (path_builder != nullptr) path_builder(path, kPathSize, 1, id, this);
    manager->RequestKeyed(&AssetOfTexture::kTypeTag, id, path, priority);
  }
  // The release walks the same ids, skipping those of 0.
  if (manager != nullptr) d.requested_textures = static_cast<uint16_t>(d.requested_textures + batch_);
}

bool Mesh::TextureBatchDone() {
  ShapeDescriptor& d = *shape_;
  const ShapeHeader header = HeaderOf(d);
  NewAssetManager* manager = NewAssetManager::Instance();
  if (manager == nullptr) return true;
  const uint32_t first = header.FirstTexture(d.loading_level);
  for (uint32_t j = 0; j < batch_; ++j) {
    const uint32_t id = header.TextureId(first + d.texture_cursor - j);
    if (id != 0 && manager->IsLoading(&AssetOfTexture::kTypeTag, id)) return false;
  }
  return true;
}

void Mesh::RequestLevelGeometry() {
  ShapeDescriptor& d = *shape_;
  const ShapeHeader header = HeaderOf(d);
  NewAssetManager* manager = NewAssetManager::Instance();
  const uint8_t level = d.loading_level;
  const uint32_t key = header.Key(level);
  if (manager == nullptr || key == 0) return;
  if (level == d.level_count - 1 || (header.flags() & ShapeHeader::kAllLevelsInShape)) {
    const ShapeDescriptor::Level& l = d.levels[level];
    d.shape_requested =
        manager->RequestFromMemory(&AssetOfShape::kTypeTag, key, l.image, l.size, 2, &MarkImageCopy) ? 1 : 0;
    return;
  }
  char path[kPathSize] = {};
  if (path_builder != nullptr) path_builder(path, kPathSize, 0, level, this);
  manager->RequestKeyed(&AssetOfShape::kTypeTag, key, path, priority);
  d.shape_requested = 1;
}

void Mesh::BindLevelGeometry() {
  ShapeDescriptor& d = *shape_;
  qor::gfxt::MeshResourcePtr resource = FindShape(HeaderOf(d).Key(d.loading_level));
  if (!resource) return;  // a failed level leaves its slot empty
  // The shape asset's reference is kept until the shape is released, so meshes sharing
  // a level share one asset; the component keeps its own share of the resource.
  switch (d.kind) {
    case ShapeDescriptor::kStatic:
      static_cast<StaticMeshComponent*>(d.mesh_object)->SetLod(d.loading_level, std::move(resource));
      break;
    case ShapeDescriptor::kSkeletal:
      static_cast<SkeletalMeshHolder*>(d.mesh_object)->component.SetLod(d.loading_level, std::move(resource));
      break;
    case ShapeDescriptor::kInstanced:
      static_cast<ClusterInstanceStaticMeshComponent*>(d.mesh_object)->SetLod(d.loading_level, std::move(resource));
      break;
    default:
      return;
  }
  PostKeepNodeCommand(scene_node_.get());
}

void Mesh::ReleaseShape(void* descriptor) {
  auto* d = static_cast<ShapeDescriptor*>(descriptor);
  if (d == nullptr) return;
  qor::memory::AllocatorBase* allocator = d->allocator;
  for (ShapeDescriptor::ReleaseCallback* c = d->callbacks; c != nullptr;) {
    ShapeDescriptor::ReleaseCallback* next = c->next;
    c->function(c->argument);
    qor::memory::Delete(allocator, c);
    c = next;
  }
  d->callbacks = nullptr;
  switch (d->kind) {
    case ShapeDescriptor::kSkeletal:
      qor::memory::Delete(allocator, static_cast<SkeletalMeshHolder*>(d->mesh_object));
      break;
    case ShapeDescriptor::kInstanced:
      qor::memory::Delete(allocator, static_cast<ClusterInstanceStaticMeshComponent*>(d->mesh_object));
      break;
    case ShapeDescriptor::kStatic:
      qor::memory::Delete(allocator, static_cast<StaticMeshComponent*>(d->mesh_object));
      break;
    default:
      break;
  }
  d->mesh_object = nullptr;

  // One release for every request: the loading level's textures requested so far and
  // its geometry when requested, then every texture and the geometry of each loaded level.
  if (d->header != nullptr && d->levels != nullptr) {
    NewAssetManager* manager = NewAssetManager::Instance();
    const ShapeHeader header = HeaderOf(*d);
    auto release_textures = [&](uint32_t level, uint32_t count) {
      const uint32_t n = header.TextureCount(level);
      const uint32_t first = header.FirstTexture(level);
      for (uint32_t i = n - std::min(count, n); i < n; ++i) {
        Release(manager, &AssetOfTexture::kTypeTag, header.TextureId(first + i));
      }
    };
    if (d->loading_level != kNoLevel) {
      release_textures(d->loading_level, d->requested_textures);
      if (d->shape_requested) Release(manager, &AssetOfShape::kTypeTag, header.Key(d->loading_level));
    }
    for (uint32_t level = d->loaded_level; level < d->level_count; ++level) {
      release_textures(level, header.TextureCount(level));
      if (d->geometry_held & (1u << level)) Release(manager, &AssetOfShape::kTypeTag, header.Key(level));
    }
  }
  if (d->levels != nullptr) {
    for (uint32_t l = 0; l < d->level_count; ++l) qor::memory::FreeTo(allocator, d->levels[l].image);
    allocator->Free(d->levels);
  }
  qor::memory::FreeTo(allocator, d->header);
  qor::memory::FreeTo(allocator, d->skeleton);
  qor::memory::Delete(allocator, d);
}

}  // namespace zk
