// "qmdl" model images through the view the skeletal mesh reads and the holder a model
// is loaded into: a sound image answers node, palette and name records inside its
// skeleton and a mesh inside the image; a loaded holder sizes its bones, palettes and
// blocks from the skeleton, every palette entry points at a bone's skin matrix, its
// items stay inside their geometries and releasing it leaves nothing on the device.
#include <cstring>

#include "mesh_setup.h"
#include "scene/models/model_image.h"
#include "scene/meshes/skeletal_mesh.h"

namespace {

using namespace qor::gfxt;

void Explore(const ModelImage& model, const uint8_t* base, uint64_t size) {
  const SkeletonHeader& h = model.skeleton();
  const uint8_t* skeleton = model.skeleton_bytes();
  const uint64_t skeleton_size = model.skeleton_size();
  FUZZ_CHECK(fuzz::Inside(skeleton, skeleton_size, base, size));
  FUZZ_CHECK(fuzz::Inside(model.mesh(), model.mesh_size(), base, size));
  FUZZ_CHECK(h.drawn_count == h.block_count && h.drawn_count <= h.node_count);
  FUZZ_CHECK(uint64_t{h.first_bone} + h.bone_node_count <= h.node_count);
  for (uint32_t i = 0; i < h.node_count; ++i) {
    const SkeletonNode node = model.Node(i);
    FUZZ_CHECK(node.parent >= -1 && node.parent < static_cast<int64_t>(h.node_count));
    if (const char* name = model.NodeName(i)) FUZZ_CHECK(fuzz::TerminatedInside(name, skeleton, skeleton_size));
  }
  // Following parents ends at the model node within node-count steps.
  for (uint32_t i = 0; i < h.node_count; ++i) {
    int64_t at = i;
    uint32_t steps = 0;
    while (at >= 0 && steps++ <= h.node_count) at = model.Node(static_cast<uint32_t>(at)).parent;
    FUZZ_CHECK(at < 0);
  }
  for (uint32_t p = 0; p < h.palette_count; ++p) {
    uint32_t count = 0;
    const uint8_t* entries = model.PaletteEntries(p, &count);
    FUZZ_CHECK(count <= kMaxPaletteBones && fuzz::Inside(entries, kPaletteRecordSize, skeleton, skeleton_size));
    for (uint32_t b = 0; b < count; ++b) {
      const uint32_t bone = model.PaletteBone(p, b);
      FUZZ_CHECK(bone >= h.first_bone && bone - h.first_bone < h.bone_count && bone < h.node_count);
    }
  }
}

void CheckHolder(SkeletalMeshHolder& holder, const ModelImage& model) {
  SkeletalMeshComponent& c = holder.component;
  const SkeletonHeader& h = model.skeleton();
  FUZZ_CHECK(c.bones().size() == h.bone_count && c.palettes().size() == h.palette_count);
  FUZZ_CHECK(c.blocks().size() == h.block_count && c.node_bounds().size() == h.drawn_count);
  for (SkeletalBonePalette& p : c.palettes()) {
    for (uint32_t i = 0; i < p.bone_count; ++i) {
      const float* m = p.matrices[i];
      bool found = false;
      for (const BoneOne& bone : c.bones()) found = found || m == bone.skin;
      FUZZ_CHECK(found);
    }
  }
  fuzz::CheckLodItems(c.lods[0], c.lod_data(0));
  for (const CallableRenderingObject& item : c.lod_data(0).items) {
    FUZZ_CHECK(item.primitive >= c.blocks().data() && item.primitive < c.blocks().data() + c.blocks().size());
    if (item.palette != nullptr)
      FUZZ_CHECK(item.palette >= c.palettes().data() && item.palette < c.palettes().data() + c.palettes().size());
  }
  holder.OnNodeUpdate();
  c.UpdateWorldBounds();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy blob(data, size);
  fuzz::ReferenceDevice& device = fuzz::BeginMeshInput();
  const ModelImage model(blob.get(), size);
  if (model.Valid()) Explore(model, blob.get(), size);
  {
    SkeletalMeshHolder holder;
    if (holder.Load(blob.get(), size, qor::memory::GlobalAllocator())) {
      FUZZ_CHECK(model.Valid());
      mirra::RenderCommandQueue::Instance().ExecuteAll();
      CheckHolder(holder, model);
    } else {
      FUZZ_CHECK(!holder.component.skeleton() && holder.component.bones().size() == 0);
    }
    holder.Release();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  fuzz::EndMeshInput(device);
  return 0;
}
