// Cluster-instance images through their view and SetInstances on a set-up component: a
// sound image answers cluster ranges inside its instances and both tables inside its
// bytes; SetInstances accepts exactly the sound ones, leaves clusters that name only
// instances the buffer holds, and culling a pass over them shows at most those
// instances; releasing the component leaves nothing on the device.
#include <cstring>

#include "mesh_setup.h"
#include "scene/display/camera_view.h"
#include "scene/meshes/cluster_instance_mesh.h"

namespace {

using namespace qor::gfxt;
using Component = ClusterInstanceStaticMeshComponent;

void Explore(const InstanceImage& view, const uint8_t* base, uint64_t size) {
  const uint64_t record = view.gpu_layout() ? 64 : 48;
  FUZZ_CHECK(fuzz::Inside(base + 0x10, 32ull * view.cluster_count(), base, size));
  FUZZ_CHECK(fuzz::Inside(view.instances(), record * view.instance_count(), base, size));
  for (uint32_t i = 0; i < view.cluster_count(); ++i) {
    const InstanceClusterRecord c = view.Cluster(i);
    FUZZ_CHECK(uint64_t{c.first} + c.count <= view.instance_count());
  }
}

CameraView LookDownZ() {
  CameraView v;
  v.projection_kind = CameraView::kPerspective;
  v.projection_params[0] = 1.0f;
  v.aspect = 1.5f;
  v.near_z = 0.5f;
  v.far_z = 200.0f;
  v.view_kind = CameraView::kLookAt;
  v.target[2] = -1.0f;
  v.projection_dirty = v.view_dirty = 1;
  v.Update();
  return v;
}

void CheckComponent(Component& c, const InstanceImage& view) {
  const uint32_t instances = c.GetInstanceBuffer()->element_count;
  FUZZ_CHECK(instances == view.instance_count() || (view.instance_count() == 0 && instances <= c.instance_capacity()));
  FUZZ_CHECK(c.GetClusterCount() == view.cluster_count());
  for (uint32_t i = 0; i < c.GetClusterCount(); ++i) {
    const Component::InstanceClusterInfo& info = c.cluster(i);
    FUZZ_CHECK(uint64_t{info.first} + info.count <= instances);
  }
  static const CameraView camera = LookDownZ();
  const float min_size[2] = {0.0f, 0.0f};
  c.UpdateWorldBounds();
  c.CullClusters(camera, true, min_size, 0);
  const uint32_t visible = c.GetVisibleClusterCount(0);
  FUZZ_CHECK(visible <= c.GetClusterCount());
  uint64_t shown = 0;
  for (uint32_t i = 0; i < visible; ++i) {
    const InstanceClusterData& d = c.ClusterData(0)[i];
    FUZZ_CHECK(uint64_t{d.y} + d.z <= instances);
    shown += d.z;
  }
  FUZZ_CHECK(shown <= instances);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls controls(data, size);
  const uint8_t options = controls.Byte();
  fuzz::ExactCopy blob(controls.rest(), controls.rest_size());
  fuzz::ReferenceDevice& device = fuzz::BeginMeshInput();
  const InstanceImage view(blob.get(), blob.size());
  if (view.Valid()) Explore(view, blob.get(), blob.size());
  {
    Component c;
    const float distances[2] = {30.0f, 60.0f};
    c.Setup(1 + (options & 7), 2, distances, 2, (options & 8) != 0, 9, qor::memory::GlobalAllocator());
    const bool set = c.SetInstances(blob.get(), blob.size());
    FUZZ_CHECK(set == view.Valid());
    if (set) {
      CheckComponent(c, view);
      // Instances added afterwards append to what the image gave.
      if (options & 0x10) {
        const float one[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        const uint32_t before = c.instances_written();
        if (c.AddInstances(one, 1)) FUZZ_CHECK(c.instances_written() == before + 1);
      }
    } else {
      FUZZ_CHECK(c.GetClusterCount() == 0);
    }
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  fuzz::EndMeshInput(device);
  return 0;
}
