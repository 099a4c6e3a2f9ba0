#include "renderer/resources/renderer_programs.h"

#include "renderer/resources/screen_quad.h"
#include "renderer/resources/shader_lookup.h"

namespace qor::gfxt {
namespace {

constexpr uint32_t kScreenQuadPrograms[] = {kScreenQuadTextureSet};

constexpr ProgramFamily kFamilies[] = {
    {"full-screen triangle", kScreenQuadPrograms, {}},
};

}  // namespace

std::span<const ProgramFamily> RendererProgramFamilies() { return kFamilies; }

std::vector<uint32_t> MissingRendererPrograms() {
  std::vector<uint32_t> missing;
  for (const ProgramFamily& family : kFamilies) {
    for (uint32_t id : family.graphics) {
      if (ShaderSetInSlot(FindShaderSlot(&id)) == nullptr) missing.push_back(id);
    }
    for (uint32_t id : family.compute) {
      if (ComputeShaderInSlot(FindComputeShaderSlot(&id)) == nullptr) missing.push_back(id);
    }
  }
  return missing;
}

}  // namespace qor::gfxt
