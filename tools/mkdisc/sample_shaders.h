#pragma once
// Loads the shader archives of a sample disc manifest (built in memory from its sources)
// into the scene's shader tables, as the engine's display step does with the disc's
// files: base sets, material sets and compute shaders, then the look-up tables. For
// tests, benchmarks and smoke tools that link the scene library.
#include <cstring>
#include <string>
#include <vector>

#include "mkdisc/disc_builder.h"
#include "runtime/memory/allocator.h"
#include "scene/display/shader_set.h"

namespace mkdisc {

inline bool LoadSampleShaderArchives(const std::string& manifest, std::string* error) {
  std::vector<DiscFile> files;
  if (!ReadManifest(manifest, &files, error)) return false;
  const char* names[3] = {"mirra/shaders/gfxShaders.qarc", "mirra/shaders/gfxUserShaders.qarc",
                          "mirra/shaders/gfxComputeShaders.qarc"};
  bool (*loaders[3])(void*, uint64_t) = {qor::gfxt::LoadBaseShaderSets, qor::gfxt::LoadMaterialShaderSets,
                                         qor::gfxt::LoadComputeShaders};
  for (int i = 0; i < 3; ++i) {
    for (const DiscFile& f : files) {
      if (f.path != names[i]) continue;
      // The shader stages keep pointers into the image until the sets are released.
      void* image = qor::memory::Allocate(f.bytes.size());
      std::memcpy(image, f.bytes.data(), f.bytes.size());
      if (!loaders[i](image, f.bytes.size())) {
        *error = std::string("cannot load ") + names[i];
        return false;
      }
    }
  }
  qor::gfxt::BuildShaderSetTables();
  return true;
}

}  // namespace mkdisc
