#include "scene/meshes/mesh_resource.h"

#include <cstring>
#include <new>

#include "graphics_device/input_layout_cache.h"
#include "graphics_device/texture_image.h"
#include "runtime/util/vertex_format.h"
#include "scene/display/shader_set.h"

namespace qor::gfxt {

namespace {

constexpr uint32_t kPositionOnly = 1;

// Creates the geometry's vertex buffers by the image flags and its index buffer.
void CreateGeometry(gfx::ShaderInputVertex& out, const MeshGeometryRecord& g, uint32_t flags,
                    memory::AllocatorBase* allocator) {
  out.primitive_kind = gfx::kPrimitiveTriangleList;
  const bool split = SplitsPositions(flags, g.format);
  if (flags & kMeshSingleBuffer) {
    out.vertex_format = g.format | gfx::kVertexStreamSplit;
    if (!out.vertex_buffers.Reset(1, allocator)) throw std::bad_alloc();
    out.vertex_buffers[0].Create(g.vertices, g.vertex_size, out.vertex_format, gfx::kBufferImmutable, 0);
  } else if (split) {
    out.vertex_format = g.format;
    // The image reader checked that the positions fit the vertex data.
    const uint32_t position_bytes = util::VertexStreamElementSize(0, 0) * g.vertex_count;
    if (!out.vertex_buffers.Reset(2, allocator)) throw std::bad_alloc();
    out.vertex_buffers[0].Create(g.vertices, position_bytes, (g.format & ~0xFFFFu) + kPositionOnly,
                                 gfx::kBufferImmutable, 0);
    out.vertex_buffers[1].Create(g.vertices + position_bytes, g.vertex_size - position_bytes, g.format & ~kPositionOnly,
                                 gfx::kBufferImmutable, 0);
  } else {
    out.vertex_format = g.format;
    if (!out.vertex_buffers.Reset(1, allocator)) throw std::bad_alloc();
    out.vertex_buffers[0].Create(g.vertices, g.vertex_size, g.format, gfx::kBufferImmutable, 0);
  }
  out.index_buffer.Create(g.indices, g.index_size, g.wide_indices ? 1 : 0, gfx::kBufferImmutable, 0);
}

const gfx::GraphicsShader* Pair(const util::AllocatedArray<gfx::GraphicsShader>& pairs, uint32_t i) {
  return i < pairs.size() ? &pairs[i] : nullptr;
}

}  // namespace

MeshResource::MeshResource(const void* image, uint64_t size, bool copy_image, memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : memory::GlobalAllocator()) {
  const MeshImage view(image, size);
  if (!view.Valid()) return;
  image_ = static_cast<const uint8_t*>(image);
  image_size_ = size;
  try {
    Build(view, copy_image);
  } catch (...) {
    textures_.Release();
    geometries_.Release();
    FreeCopy();
    image_ = nullptr;
    throw;
  }
  valid_ = true;
}

void MeshResource::Build(const MeshImage& view, bool copy_image) {
  const MeshHeader& h = view.header();
  if (!geometries_.Reset(h.geometry_count, allocator_)) throw std::bad_alloc();
  for (uint32_t g = 0; g < h.geometry_count; ++g) CreateGeometry(geometries_[g], view.Geometry(g), h.flags, allocator_);
  if (h.texture_count != 0) {
    if (!textures_.Reset(h.texture_count, allocator_)) throw std::bad_alloc();
    for (uint32_t t = 0; t < h.texture_count; ++t) {
      uint64_t left = 0;
      const uint8_t* texture = view.Texture(t, &left);
      gfx::CreateTextureFromImage(textures_[t], texture, left, 0);
    }
  }
  if (copy_image) {
    auto* copy = static_cast<uint8_t*>(allocator_->Allocate(h.prefix_size, 0));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, image_, h.prefix_size);
    image_ = copy;
    image_size_ = h.prefix_size;
    owns_copy_ = true;
  }
  BuildLayouts(Image());
}

void MeshResource::BuildLayouts(const MeshImage& view) {
  const MeshHeader& h = view.header();
  for (uint32_t i = 0; i < h.primitive_count; ++i) {
    const MeshPrimitiveRecord p = view.Primitive(i);
    if (p.material >= h.material_count || p.geometry >= h.geometry_count) continue;
    gfx::ShaderInputVertex& g = geometries_[p.geometry];
    if (g.input_layouts[0] != nullptr) continue;
    // A primitive whose material names no loaded set leaves its geometry without layouts;
    // such primitives are not drawn.
    const ShaderSet* set = FindShaderSet(view.Material(p.material).shader_set);
    if (set == nullptr) continue;
    const gfx::GraphicsShader* first = nullptr;
    const gfx::GraphicsShader* second = nullptr;
    if (g.vertex_format & kVertexBlendWeight) {
      first = Pair(set->skinned, 0);
      second = Pair(set->skinned, 2);
    } else {
      first = Pair(set->rigid, 0);
      second = set->kind() == 1 ? nullptr : Pair(set->rigid, 2);
    }
    if (first == nullptr || first->vertex == nullptr) continue;
    const uint32_t count = g.vertex_buffers.size();
    g.input_layouts[0] = gfx::GetInputLayout(*first, g.vertex_buffers.data(), count);
    g.input_layouts[1] =
        second != nullptr && second->vertex != nullptr ? gfx::GetInputLayout(*second, g.vertex_buffers.data(), count) : nullptr;
  }
}

void MeshResource::FreeCopy() {
  if (!owns_copy_) return;
  allocator_->Free(const_cast<uint8_t*>(image_));
  image_ = nullptr;
  owns_copy_ = false;
}

MeshResource::~MeshResource() {
  FreeCopy();
  image_ = nullptr;
  textures_.Release();
  geometries_.Release();
}

bool MeshResource::PrimitiveDrawable(const MeshPrimitiveRecord& p) const {
  const MeshHeader h = Image().header();
  if (p.material >= h.material_count || p.geometry >= h.geometry_count) return false;
  if (geometries_[p.geometry].input_layouts[0] == nullptr) return false;
  return uint64_t{p.first_index} + p.index_count <= GeometryIndexCount(p.geometry);
}

void MeshResourceDeleter::operator()(MeshResource* resource) const {
  memory::AllocatorBase* allocator = resource->allocator();
  resource->~MeshResource();
  allocator->Free(resource);
}

MeshResourcePtr MakeMeshResource(const void* image, uint64_t size, bool copy_image, memory::AllocatorBase* allocator) {
  MeshResourcePtr out;
  if (allocator == nullptr) allocator = memory::GlobalAllocator();
  void* storage = allocator->Allocate(sizeof(MeshResource), alignof(MeshResource));
  if (storage == nullptr) return out;
  MeshResource* resource = nullptr;
  try {
    resource = ::new (storage) MeshResource(image, size, copy_image, allocator);
  } catch (int32_t) {
    allocator->Free(storage);
    return out;
  } catch (const std::bad_alloc&) {
    allocator->Free(storage);
    return out;
  }
  if (!resource->Valid()) {
    MeshResourceDeleter()(resource);
    return out;
  }
  out.Adopt(resource, allocator);
  return out;
}

}  // namespace qor::gfxt
