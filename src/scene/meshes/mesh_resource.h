#pragma once
// A mesh image turned into device objects once: per geometry its vertex buffers (one, or
// positions split off into their own), its index buffer and the input layouts of the
// material's shader set; the embedded textures. Shared between LODs and components
// through a counted pointer whose count is atomic, so the game and rendering sides may
// drop their shares in any order.
#include <cstdint>

#include "graphics_device/pixel_buffer.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/shared_ptr.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/shader_input_vertex.h"

namespace qor::gfxt {

class MeshResource {
 public:
  // Validates the image first: a malformed image makes nothing and Valid() answers false.
  // With copy_image the table prefix is copied (from the allocator) and the caller may
  // free the image afterwards. Device failures are thrown as their result code, with
  // everything made so far released.
  MeshResource(const void* image, uint64_t size, bool copy_image, memory::AllocatorBase* allocator);
  ~MeshResource();
  MeshResource(const MeshResource&) = delete;
  MeshResource& operator=(const MeshResource&) = delete;

  bool Valid() const { return valid_; }
  // The tables (the whole image, or the prefix copy).
  MeshImage Image() const { return MeshImage(image_, image_size_, true); }
  const uint8_t* image() const { return image_; }
  bool owns_copy() const { return owns_copy_; }
  util::AllocatedArray<gfx::ShaderInputVertex>& geometries() { return geometries_; }
  util::AllocatedArray<gfx::Texture>& textures() { return textures_; }
  memory::AllocatorBase* allocator() const { return allocator_; }
  // Index count of each geometry, for checking primitive ranges.
  uint32_t GeometryIndexCount(uint32_t g) const { return geometries_[g].index_buffer.index_count; }
  // A primitive record that can be drawn: material and geometry exist, the index range
  // lies in the geometry, and the geometry got its input layout.
  bool PrimitiveDrawable(const MeshPrimitiveRecord& p) const;

 private:
  void Build(const MeshImage& image, bool copy_image);
  void BuildLayouts(const MeshImage& image);
  void FreeCopy();

  const uint8_t* image_ = nullptr;
  uint64_t image_size_ = 0;
  bool owns_copy_ = false;
  bool valid_ = false;
  util::AllocatedArray<gfx::ShaderInputVertex> geometries_;
  util::AllocatedArray<gfx::Texture> textures_;
  memory::AllocatorBase* allocator_ = nullptr;
};

// Destroys a resource and returns it to the allocator it was made from.
struct MeshResourceDeleter {
  void operator()(MeshResource* resource) const;
};

using MeshResourcePtr = util::shared_ptr<MeshResource, MeshResourceDeleter>;

// A resource from `allocator` shared with a count of 1; empty for a malformed image, when
// memory runs out or when the device refuses a buffer or texture.
MeshResourcePtr MakeMeshResource(const void* image, uint64_t size, bool copy_image, memory::AllocatorBase* allocator);

}  // namespace qor::gfxt
