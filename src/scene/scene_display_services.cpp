#include "scene/scene_display_services.h"

#include <cstring>

#include "runtime/memory/allocator.h"
#include "scene/shader_set.h"

namespace zk {

namespace {

// A copy of the scheme's archive `which` in the global allocator, null when it has none.
void* CopyArchive(EngineScheme* scheme, uint32_t which, uint64_t* size) {
  *size = 0;
  const void* source = scheme->GetShaderArchive(which, size);
  if (source == nullptr || *size == 0) return nullptr;
  void* copy = qor::memory::Allocate(*size);
  if (copy != nullptr) std::memcpy(copy, source, *size);
  return copy;
}

}  // namespace

SceneDisplayServices::~SceneDisplayServices() { ShutdownDisplay(); }

void SceneDisplayServices::InitDisplay() {
  ShutdownDisplay();
  built_ = true;
  try {
    uint64_t size = 0;
    void* image = CopyArchive(scheme_, 0, &size);
    qor::gfxt::LoadBaseShaderSets(image, size);
    image = CopyArchive(scheme_, 1, &size);
    qor::gfxt::LoadMaterialShaderSets(image, size);
    image = CopyArchive(scheme_, 2, &size);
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
