// Shape archives through the engine mesh that reads them: a sound header has 1 to 8
// levels whose tables and texture ranges lie inside it; a mesh over any image either
// stays empty or streams every level (no asset manager: each completes at once), syncs,
// answers its bounds and releases everything it made. A skeletal shape's cloth entry (3)
// is read as a figure's cloth is: a cloth set over the mesh's model, warmed up and stepped.
#include <cstring>

#include "mesh_setup.h"
#include "runtime/archive/archive_reader.h"
#include "scene/cloth/cloth_set.h"
#include "scene/meshes/mesh.h"
#include "scene/meshes/shape_header.h"
#include "scene/models/model_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy blob(data, size);
  fuzz::ReferenceDevice& device = fuzz::BeginMeshInput();
  {
    zk::Mesh mesh(1, blob.get(), size, size % 2 == 0 ? 1 : 0);
    if (const zk::ShapeDescriptor* d = mesh.shape()) {
      const zk::ShapeHeader header(d->header, d->header_size);
      FUZZ_CHECK(header.Valid() && header.level_count() == d->level_count);
      FUZZ_CHECK(d->level_count >= 1 && d->level_count <= zk::ShapeHeader::kMaxLevels);
      for (uint32_t l = 0; l < d->level_count; ++l) {
        FUZZ_CHECK(uint64_t{header.FirstTexture(l)} + header.TextureCount(l) <= header.texture_id_count());
        FUZZ_CHECK(0x28 + 12ull * d->level_count + 4ull * header.texture_id_count() <= d->header_size);
      }
      FUZZ_CHECK(mesh.scene_node() && mesh.model_node() != nullptr);
      if (auto* model = dynamic_cast<qor::node::ModelNode*>(mesh.model_node())) {
        qor::util::ArchiveReader reader;
        uint32_t cloth_size = 0;
        const void* cloth = reader.Attach(blob.get(), size) ? reader.GetEntryData(3, &cloth_size) : nullptr;
        qor::node::ClothSet set;
        const int32_t count = set.Create(cloth, cloth_size, model, true, nullptr);
        FUZZ_CHECK(count >= 0 && count <= qor::node::ClothSet::kMaxObjects);
        set.SetWarmUpTime(1.0f);
        for (int step = 0; step < 3; ++step) set.Step(1.0f / 60.0f);
      }
      mesh.target_level = 0;
      mesh.SetNodeVisibility(1);
      for (uint32_t step = 0; step < d->level_count + 2u; ++step) mesh.Update(0.0f);
      FUZZ_CHECK(d->loaded_level == 0 && (mesh.mesh_flags & zk::Mesh::kAllLoaded));
      mesh.Sync();
    } else {
      FUZZ_CHECK(!mesh.scene_node() && mesh.model_node() == nullptr);
      mesh.Update(0.0f);
      mesh.Sync();
    }
    float min[3], max[3];
    mesh.GetBounds(min, max);
  }
  fuzz::EndMeshInput(device);
  return 0;
}
