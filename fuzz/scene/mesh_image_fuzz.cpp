// Mesh images through the view a loader reads and the resource a mesh is made from: a
// sound image answers records, vertex, index and texture ranges inside its bytes; a
// resource is made only from a sound image, its draw items stay inside its geometries,
// a copied prefix is all it reads once the image is gone, and dropping it leaves nothing
// on the device.
#include <memory>

#include "graphics_device/texture_image.h"
#include "mesh_setup.h"
#include "scene/meshes/mesh_image.h"
#include "scene/meshes/mesh_resource.h"
#include "scene/meshes/static_mesh_component.h"

namespace {

using namespace qor::gfxt;

void Explore(const MeshImage& view, const uint8_t* base, uint64_t size) {
  const MeshHeader& h = view.header();
  FUZZ_CHECK(h.prefix_size <= size);
  for (uint32_t i = 0; i < h.material_count; ++i) {
    const MeshMaterialRecord m = view.Material(i);
    FUZZ_CHECK(fuzz::Inside(m.parameters, 128, base, h.prefix_size));
    FUZZ_CHECK(m.pixel_count <= kMaxPixelTextures && m.vertex_count <= kMaxVertexTextures);
  }
  for (uint32_t i = 0; i < h.primitive_count; ++i) view.Primitive(i);
  for (uint32_t i = 0; i < h.node_bounds_count; ++i) view.NodeBounds(i);
  for (uint32_t i = 0; i < h.geometry_count; ++i) {
    const MeshGeometryRecord g = view.Geometry(i);
    FUZZ_CHECK(g.vertex_count != 0 && g.index_count != 0);
    FUZZ_CHECK(fuzz::Inside(g.vertices, g.vertex_size, base, size));
    FUZZ_CHECK(fuzz::Inside(g.indices, g.index_size, base, size));
  }
  for (uint32_t i = 0; i < h.texture_count; ++i) {
    uint64_t left = 0;
    const uint8_t* t = view.Texture(i, &left);
    FUZZ_CHECK(left >= sizeof(qor::gfx::QtexHeader) && fuzz::Inside(t, left, base, size));
  }
  // What is read after loading holds up on the prefix alone.
  FUZZ_CHECK(MeshImage(base, h.prefix_size, true).Valid());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const bool copy_image = (c.Byte() & 1) != 0;
  auto blob = std::make_unique<fuzz::ExactCopy>(c.rest(), c.rest_size());
  const uint64_t blob_size = blob->size();

  fuzz::ReferenceDevice& device = fuzz::BeginMeshInput();
  const MeshImage view(blob->get(), blob_size);
  if (view.Valid()) Explore(view, blob->get(), blob_size);
  {
    MeshResourcePtr resource = MakeMeshResource(blob->get(), blob_size, copy_image, qor::memory::GlobalAllocator());
    if (resource) {
      FUZZ_CHECK(view.Valid() && resource->Valid());
      FUZZ_CHECK(resource->owns_copy() == copy_image);
      FUZZ_CHECK(resource->geometries().size() == view.header().geometry_count);
      // A copying resource must not touch the image again.
      if (copy_image) blob.reset();
      StaticMeshComponent component;
      component.Init(1, nullptr, 0, false, qor::memory::GlobalAllocator());
      component.SetLod(0, resource);
      mirra::RenderCommandQueue::Instance().ExecuteAll();
      fuzz::CheckLodItems(component.lods[0], component.lod_data(0));
      resource.Reset();
    }
  }
  fuzz::EndMeshInput(device);
  return 0;
}
