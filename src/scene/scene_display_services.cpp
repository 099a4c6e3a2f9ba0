#include "scene/scene_display_services.h"

#include <cstring>

#include "runtime/memory/allocator.h"
#include "scene/shader_set.h"

namespace zk {

namespace {

// A copy of archive `which` in the global allocator, null when there is none.
void* CopyArchive(const ShaderArchives& archives, uint32_t which, uint64_t* size) {
  *size = archives.size[which];
  const void* source = archives.data[which];
  if (source == nullptr || *size == 0) {
    *size = 0;
    return nullptr;
  }
  void* copy = qor::memory::Allocate(*size);
  if (copy != nullptr) std::memcpy(copy, source, *size);
  return copy;
}

}  // namespace

SceneDisplayServices::~SceneDisplayServices() { ShutdownDisplay(); }

void SceneDisplayServices::InitDisplay(const ShaderArchives& archives) {
  ShutdownDisplay();
  built_ = true;
  try {
    uint64_t size = 0;
    void* image = CopyArchive(archives, 0, &size);
    qor::gfxt::LoadBaseShaderSets(image, size);
    image = CopyArchive(archives, 1, &size);
    qor::gfxt::LoadMaterialShaderSets(image, size);
    image = CopyArchive(archives, 2, &size);
    qor::gfxt::LoadComputeShaders(image, size);
    qor::gfxt::BuildShaderSetTables();
  } catch (...) {
    ShutdownDisplay();
    throw;
  }
}

void SceneDisplayServices::ShutdownDisplay() {
  if (!built_) return;
  built_ = false;
  qor::gfxt::ReleaseShaderSets();
}

}  // namespace zk
