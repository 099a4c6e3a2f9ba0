#pragma once
// The shader programs each render-pass family draws or dispatches with, by the NameHash
// id of their name, so start-up and tests can tell whether the loaded shader tables hold
// every program the renderer will look up. Each family adds its row here.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qor::gfxt {

struct ProgramFamily {
  std::string_view name;
  std::span<const uint32_t> graphics;  // shader-set ids
  std::span<const uint32_t> compute;   // compute-shader ids
};

std::span<const ProgramFamily> RendererProgramFamilies();

// Every listed id the graphics or compute table does not resolve, in list order.
std::vector<uint32_t> MissingRendererPrograms();

}  // namespace qor::gfxt
