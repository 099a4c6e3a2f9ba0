#pragma once
// Shader sets: the graphics shader pairs a material needs in its passes and vertex
// layouts, keyed by a 32-bit set id, built once at start-up from the base and material
// shader archives; compute shaders keyed by the hash of their entry name. After the
// build the tables are read-only and looked up from any thread without a lock.
#include <cstdint>

#include "graphics_device/shader_stages.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/util/hash_table.h"

namespace qor::gfxt {

inline constexpr uint32_t kShaderPairCount = 7;
inline constexpr uint32_t kShaderBlobSlots = 17;
inline constexpr uint32_t kShaderSetNoShadow = 0x2;  // flags bit 1: the set casts no shadow

// Base sets that material sets borrow missing stages from.
inline constexpr uint32_t kFallbackRigidSet = 0x5A28B3EE;
inline constexpr uint32_t kFallbackSkinnedSet = 0xB1CD098D;
inline constexpr uint32_t kFallbackInstancedSet = 0x1988F1B2;
inline constexpr uint32_t kFallbackFlatSet = 0xF2BFD159;
// Base sets whose rigid pair 0 the device's present copy draws with.
inline constexpr uint32_t kPresentCopyLayoutSet = 0xD2AEAFE9;
inline constexpr uint32_t kPresentCopyDrawSet = 0xEA47CF7B;

// The stages one set image made, by blob slot: vertex stages of slots 0, 2, 4, 5, 8, 10
// (A to F), pixel stages of the other slots. A stage without a shader was not in the image.
struct ShaderStageBlock {
  uint32_t id = 0;
  gfx::VertexShaderStage vertex[6];
  gfx::PixelShaderStage pixel[11];

  // The stage of a blob slot, null when that slot is of the other kind or absent.
  gfx::VertexShaderStage* Vertex(uint32_t slot);
  gfx::PixelShaderStage* Pixel(uint32_t slot);
  void Release();
};

class ShaderSet {
 public:
  // Resolved stages by blob slot (own or borrowed), null = absent.
  struct Stages {
    gfx::VertexShaderStage* vertex[kShaderBlobSlots] = {};
    gfx::PixelShaderStage* pixel[kShaderBlobSlots] = {};
  };

  // A material set: the rigid table of 7 pairs, the skinned table when vertex C (slot 4)
  // exists, the instanced table when vertex E (slot 8) exists.
  // `values` holds value_count little-endian words, not necessarily aligned.
  bool Init(uint32_t id, const uint8_t modes[5], uint32_t flags, const Stages& stages, uint32_t value_count,
            const void* values);
  // A base set: one rigid pair of vertex A and the pixel stage of slot 1.
  bool InitBase(uint32_t id, const uint8_t modes[5], uint32_t flags, gfx::VertexShaderStage* vertex,
                gfx::PixelShaderStage* pixel);

  // The set's kind is mode 0.
  uint32_t kind() const { return mode[0]; }
  bool has_skinned() const { return !skinned.empty(); }
  bool has_instanced() const { return !instanced.empty(); }

  uint32_t id = 0;
  uint32_t mode[5] = {5, 5, 6, 4, 2};
  util::AllocatedArray<uint32_t> values;
  uint32_t flags = 0;
  util::AllocatedArray<gfx::GraphicsShader> rigid;
  util::AllocatedArray<gfx::GraphicsShader> skinned;
  util::AllocatedArray<gfx::GraphicsShader> instanced;

 private:
  void SetModesAndFlags(uint32_t set_id, const uint8_t modes[5], uint32_t image_flags);
};

// Look-ups: null for an id that names nothing (and before the tables exist).
ShaderSet* FindShaderSet(uint32_t id);
gfx::ComputeShader* FindComputeShader(uint32_t id);
// The two tables themselves, for callers that keep slots; null before they exist.
const util::HashTable<ShaderSet*>* ShaderSetTable();
const util::HashTable<gfx::ComputeShader*>* ComputeShaderTable();

// Start-up, in this order. Each loader takes ownership of its archive image, a block of
// the global allocator that stays alive until ReleaseShaderSets frees it. An image that
// is no archive makes no set; an entry whose sizes, counts or blob ranges do not fit it
// makes no set either. A shader the device rejects throws its result code, with every
// stage made so far kept for ReleaseShaderSets.
bool LoadBaseShaderSets(void* image, uint64_t size);
bool LoadMaterialShaderSets(void* image, uint64_t size);
bool LoadComputeShaders(void* image, uint64_t size);
// Fills both tables; a material set with a base set's id hides it. Then hands rigid pair
// 0 of the two present-copy sets to the device when both exist.
void BuildShaderSetTables();
// Shut-down: frees the tables, the stages, sets, compute shaders and the images.
void ReleaseShaderSets();

// Counts of what the loaders made (the sets whose images were sound).
uint32_t BaseShaderSetCount();
uint32_t MaterialShaderSetCount();
uint32_t ComputeShaderCount();

}  // namespace qor::gfxt
