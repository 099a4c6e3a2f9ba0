#pragma once
// Builds shader-set images, the entries of the base and material shader archives:
//   0x08 u32 set id, 0x0C u8 modes[5], 0x18 u32 flags, 0x1C u32 value count,
//   0x20 {u32 offset, u32 size}[17] shader containers (offsets from the image's start,
//   size 0 = absent), 0xB8 u32 values[value count], then the containers, 16-byte aligned.
//
// Set manifest: one statement a line, '#' starts a comment:
//   set <id>                         (decimal or 0x hex)
//   modes <m0> <m1> <m2> <m3> <m4>   (bytes; default 0)
//   flags <number>
//   values <number>...               (appends)
//   slot <0-16> <shader manifest>    (a file name the caller resolves)
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

inline constexpr uint32_t kShaderSetSlots = 17;
inline constexpr uint32_t kShaderSetIdOffset = 0x08;
inline constexpr uint32_t kShaderSetModesOffset = 0x0C;
inline constexpr uint32_t kShaderSetFlagsOffset = 0x18;
inline constexpr uint32_t kShaderSetValueCountOffset = 0x1C;
inline constexpr uint32_t kShaderSetBlobsOffset = 0x20;
inline constexpr uint32_t kShaderSetValuesOffset = 0xB8;

struct ShaderSetDesc {
  uint32_t id = 0;
  uint8_t modes[5] = {0, 0, 0, 0, 0};
  uint32_t flags = 0;
  std::vector<uint32_t> values;
  std::array<std::vector<uint8_t>, kShaderSetSlots> blobs;  // shader containers; empty = absent
};

std::vector<uint8_t> BuildShaderSetImage(const ShaderSetDesc& desc);

// A parsed set manifest: the desc without blobs, and the shader manifest named per slot.
struct ShaderSetManifest {
  ShaderSetDesc desc;
  std::array<std::string, kShaderSetSlots> slot_sources;
};

// False with "line N: reason" in `error` for a bad statement or a missing set id.
bool ParseShaderSetManifest(std::string_view text, ShaderSetManifest* out, std::string* error);

// Reads a shader manifest's text by the name a set manifest gives it.
using ShaderSourceReader = std::function<bool(const std::string& name, std::string* text)>;
// Parses a set manifest, compiles every slot's shader manifest into its container and
// builds the image; false with `error` naming the failing manifest or line.
bool CompileShaderSetManifest(std::string_view text, const ShaderSourceReader& read, std::vector<uint8_t>* out,
                              std::string* error);

}  // namespace formats
