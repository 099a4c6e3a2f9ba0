#include "scene/display/shader_set.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "graphics_device/graphics_device.h"
#include "graphics_device/shader.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/archive/byte_order.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "runtime/util/hash_table.h"

namespace qor::gfxt {

namespace {

// Blob slots of the vertex stages A to F, and of the pixel stages in block order.
constexpr uint32_t kVertexSlots[6] = {0, 2, 4, 5, 8, 10};
constexpr uint32_t kPixelSlots[11] = {1, 3, 6, 7, 9, 11, 12, 13, 14, 15, 16};
constexpr uint32_t kNoSlot = 0xFF;

// Offsets in a set image.
constexpr uint64_t kIdOffset = 0x08;
constexpr uint64_t kModesOffset = 0x0C;
constexpr uint64_t kFlagsOffset = 0x18;
constexpr uint64_t kValueCountOffset = 0x1C;
constexpr uint64_t kBlobsOffset = 0x20;
constexpr uint64_t kValuesOffset = 0xB8;

constexpr uint32_t kMaxComputeName = 64;

int IndexOf(const uint32_t* slots, int count, uint32_t slot) {
  for (int i = 0; i < count; ++i) {
    if (slots[i] == slot) return i;
  }
  return -1;
}

// A set image whose value count and blob ranges were checked against its size.
struct SetImage {
  const uint8_t* data = nullptr;
  uint32_t id = 0;
  uint8_t modes[5] = {};
  uint32_t flags = 0;
  uint32_t value_count = 0;
  uint32_t blob_offset[kShaderBlobSlots] = {};
  uint32_t blob_size[kShaderBlobSlots] = {};

  bool Has(uint32_t slot) const { return blob_size[slot] != 0; }
  const uint8_t* Blob(uint32_t slot) const { return data + blob_offset[slot]; }
  const uint8_t* Values() const { return data + kValuesOffset; }
};

// False for an entry too small for its header, its values or any of its blobs.
bool ParseSetImage(const void* entry, uint64_t size, SetImage* out) {
  if (entry == nullptr || size < kValuesOffset) return false;
  const auto* d = static_cast<const uint8_t*>(entry);
  out->data = d;
  out->id = util::LoadU32(d + kIdOffset);
  std::memcpy(out->modes, d + kModesOffset, 5);
  out->flags = util::LoadU32(d + kFlagsOffset);
  out->value_count = util::LoadU32(d + kValueCountOffset);
  if (kValuesOffset + uint64_t{out->value_count} * 4 > size) return false;
  for (uint32_t s = 0; s < kShaderBlobSlots; ++s) {
    out->blob_offset[s] = util::LoadU32(d + kBlobsOffset + 8 * s);
    out->blob_size[s] = util::LoadU32(d + kBlobsOffset + 8 * s + 4);
    if (out->blob_size[s] != 0 && uint64_t{out->blob_offset[s]} + out->blob_size[s] > size) return false;
  }
  // Every set draws with vertex A.
  return out->Has(0);
}

bool ParseEntry(const util::ArchiveReader& reader, uint32_t index, SetImage* out) {
  uint32_t size = 0;
  const void* entry = reader.GetEntryData(index, &size);
  return ParseSetImage(entry, size, out);
}

struct Registry {
  util::ArchiveReader base_reader, material_reader, compute_reader;
  void* images[3] = {nullptr, nullptr, nullptr};
  util::AllocatedArray<ShaderStageBlock> base_blocks, material_blocks;
  util::AllocatedArray<ShaderSet> base_sets, material_sets;
  util::AllocatedArray<gfx::ComputeShader> compute;
  uint32_t base_count = 0, material_count = 0, compute_count = 0;
  ShaderStageBlock* fallbacks[4] = {nullptr, nullptr, nullptr, nullptr};
  bool present_copy = false;  // the device draws its present copy with two of the sets
  util::HashTable<ShaderSet*> sets{memory::GlobalAllocator(), true};
  util::HashTable<gfx::ComputeShader*> compute_table{memory::GlobalAllocator(), true};

  ~Registry() {
    for (ShaderStageBlock& b : base_blocks) b.Release();
    for (ShaderStageBlock& b : material_blocks) b.Release();
    for (uint32_t i = 0; i < compute_count; ++i) gfx::ReleaseComputeShader(compute[i]);
    for (void*& image : images) memory::Free(image);
  }
};

std::atomic<Registry*> g_registry{nullptr};

Registry& Reg() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  if (r == nullptr) {
    r = new Registry;
    g_registry.store(r, std::memory_order_release);
  }
  return *r;
}

// The registry, holding `image` (freed at release) in place of the earlier archive of
// its kind.
Registry& KeepImage(int which, void* image) {
  Registry& r = Reg();
  memory::Free(r.images[which]);
  r.images[which] = image;
  return r;
}

// Creates the stage of one blob slot into the block.
void CreateStage(ShaderStageBlock& block, const SetImage& image, uint32_t slot) {
  if (!image.Has(slot)) return;
  if (gfx::VertexShaderStage* v = block.Vertex(slot)) {
    gfx::CreateVertexStage(*v, image.Blob(slot), image.blob_size[slot]);
  } else if (gfx::PixelShaderStage* p = block.Pixel(slot)) {
    gfx::CreatePixelStage(*p, image.Blob(slot), image.blob_size[slot]);
  }
}

gfx::VertexShaderStage* MadeVertex(ShaderStageBlock* block, uint32_t slot) {
  gfx::VertexShaderStage* v = block ? block->Vertex(slot) : nullptr;
  return v != nullptr && v->shader != nullptr ? v : nullptr;
}
gfx::PixelShaderStage* MadePixel(ShaderStageBlock* block, uint32_t slot) {
  gfx::PixelShaderStage* p = block ? block->Pixel(slot) : nullptr;
  return p != nullptr && p->shader != nullptr ? p : nullptr;
}

// Opens an archive image and makes room for one block and one set per entry.
uint32_t OpenSetArchive(util::ArchiveReader& reader, void* image, uint64_t size,
                        util::AllocatedArray<ShaderStageBlock>& blocks, util::AllocatedArray<ShaderSet>& sets) {
  for (ShaderStageBlock& b : blocks) b.Release();
  blocks.Release();
  sets.Release();
  reader.Release();
  if (image == nullptr || !reader.Open(image, size)) return 0;
  const uint32_t n = reader.GetEntryCount();
  if (!blocks.Reset(n, memory::GlobalAllocator()) || !sets.Reset(n, memory::GlobalAllocator())) return 0;
  return n;
}

// A pair table from (vertex slot, pixel slot) per pair; kNoSlot leaves that stage empty.
struct PairSlots {
  uint32_t vertex, pixel;
};
bool BuildPairs(util::AllocatedArray<gfx::GraphicsShader>& pairs, const ShaderSet::Stages& s,
                const PairSlots (&table)[kShaderPairCount]) {
  if (!pairs.Reset(kShaderPairCount, memory::GlobalAllocator())) return false;
  for (uint32_t i = 0; i < kShaderPairCount; ++i) {
    gfx::VertexShaderStage* v = table[i].vertex == kNoSlot ? nullptr : s.vertex[table[i].vertex];
    gfx::PixelShaderStage* p = table[i].pixel == kNoSlot ? nullptr : s.pixel[table[i].pixel];
    gfx::SetGraphicsShader(pairs[i], v, p);
  }
  return true;
}

}  // namespace

gfx::VertexShaderStage* ShaderStageBlock::Vertex(uint32_t slot) {
  const int i = IndexOf(kVertexSlots, 6, slot);
  return i < 0 ? nullptr : &vertex[i];
}

gfx::PixelShaderStage* ShaderStageBlock::Pixel(uint32_t slot) {
  const int i = IndexOf(kPixelSlots, 11, slot);
  return i < 0 ? nullptr : &pixel[i];
}

void ShaderStageBlock::Release() {
  for (gfx::VertexShaderStage& v : vertex) gfx::ReleaseVertexStage(v);
  for (gfx::PixelShaderStage& p : pixel) gfx::ReleasePixelStage(p);
}

void ShaderSet::SetModesAndFlags(uint32_t set_id, const uint8_t modes[5], uint32_t image_flags) {
  id = set_id;
  for (int i = 0; i < 5; ++i) mode[i] = modes[i];
  flags = image_flags;
  if (mode[0] != 0 || mode[1] >= 2) flags |= kShaderSetNoShadow;
}

bool ShaderSet::InitBase(uint32_t set_id, const uint8_t modes[5], uint32_t image_flags, gfx::VertexShaderStage* vertex,
                         gfx::PixelShaderStage* pixel) {
  SetModesAndFlags(set_id, modes, image_flags);
  if (!rigid.Reset(1, memory::GlobalAllocator())) return false;
  gfx::SetGraphicsShader(rigid[0], vertex, pixel);
  return true;
}

bool ShaderSet::Init(uint32_t set_id, const uint8_t modes[5], uint32_t image_flags, const Stages& s,
                     uint32_t value_count, const void* source_values) {
  SetModesAndFlags(set_id, modes, image_flags);
  if (!values.Reset(value_count, memory::GlobalAllocator())) return false;
  if (value_count != 0) std::memcpy(values.data(), source_values, sizeof(uint32_t) * value_count);
  const uint32_t rigid_p4 = s.pixel[14] ? 14 : 1;
  const PairSlots rigid_slots[kShaderPairCount] = {{0, 1}, {0, 6}, {2, 3}, {2, 7}, {0, rigid_p4}, {0, 16}, {2, kNoSlot}};
  if (!BuildPairs(rigid, s, rigid_slots)) return false;
  if (s.vertex[4] != nullptr) {
    const PairSlots skinned_slots[kShaderPairCount] = {{4, 1},        {4, 6},  {5, 3},      {5, 7},
                                                       {4, rigid_p4}, {4, 16}, {5, kNoSlot}};
    if (!BuildPairs(skinned, s, skinned_slots)) return false;
  }
  if (s.vertex[8] != nullptr) {
    const uint32_t p4 = s.pixel[15] ? 15 : 9;
    const PairSlots instanced_slots[kShaderPairCount] = {{8, 9},  {8, 12},           {10, 11},     {10, 13},
                                                         {8, p4}, {kNoSlot, kNoSlot}, {10, kNoSlot}};
    if (!BuildPairs(instanced, s, instanced_slots)) return false;
  }
  return true;
}

ShaderSet* FindShaderSet(uint32_t id) {
  Registry* r = g_registry.load(std::memory_order_acquire);
  if (r == nullptr) return nullptr;
  ShaderSet** set = r->sets.Find(id);
  return set ? *set : nullptr;
}

gfx::ComputeShader* FindComputeShader(uint32_t id) {
  Registry* r = g_registry.load(std::memory_order_acquire);
  if (r == nullptr) return nullptr;
  gfx::ComputeShader** shader = r->compute_table.Find(id);
  return shader ? *shader : nullptr;
}

const util::HashTable<ShaderSet*>* ShaderSetTable() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  return r == nullptr ? nullptr : &r->sets;
}

const util::HashTable<gfx::ComputeShader*>* ComputeShaderTable() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  return r == nullptr ? nullptr : &r->compute_table;
}

bool LoadBaseShaderSets(void* image, uint64_t size) {
  Registry& r = KeepImage(0, image);
  r.base_count = 0;
  const uint32_t n = OpenSetArchive(r.base_reader, image, size, r.base_blocks, r.base_sets);
  for (uint32_t i = 0; i < n; ++i) {
    SetImage set_image;
    if (!ParseEntry(r.base_reader, i, &set_image)) continue;
    ShaderStageBlock& block = r.base_blocks[r.base_count];
    block.id = set_image.id;
    CreateStage(block, set_image, 0);
    CreateStage(block, set_image, 1);
    ShaderSet& set = r.base_sets[r.base_count++];
    if (!set.InitBase(set_image.id, set_image.modes, set_image.flags, MadeVertex(&block, 0), MadePixel(&block, 1))) {
      return false;
    }
  }
  return n != 0;
}

bool LoadMaterialShaderSets(void* image, uint64_t size) {
  Registry& r = KeepImage(1, image);
  r.material_count = 0;
  const uint32_t fallback_ids[4] = {kFallbackRigidSet, kFallbackSkinnedSet, kFallbackInstancedSet, kFallbackFlatSet};
  for (int f = 0; f < 4; ++f) {
    r.fallbacks[f] = nullptr;
    for (uint32_t i = 0; i < r.base_count && r.fallbacks[f] == nullptr; ++i) {
      if (r.base_blocks[i].id == fallback_ids[f]) r.fallbacks[f] = &r.base_blocks[i];
    }
  }
  const uint32_t n = OpenSetArchive(r.material_reader, image, size, r.material_blocks, r.material_sets);
  for (uint32_t i = 0; i < n; ++i) {
    SetImage set_image;
    if (!ParseEntry(r.material_reader, i, &set_image)) continue;
    ShaderStageBlock& block = r.material_blocks[r.material_count];
    block.id = set_image.id;
    const bool skinned = set_image.Has(4);
    const bool instanced = set_image.Has(8);
    for (uint32_t slot : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 14u, 16u}) CreateStage(block, set_image, slot);
    if (skinned) CreateStage(block, set_image, 5);
    if (instanced) {
      for (uint32_t slot : {8u, 9u, 10u, 11u, 12u, 13u, 15u}) CreateStage(block, set_image, slot);
    }
    ShaderSet::Stages stages;
    for (uint32_t slot = 0; slot < kShaderBlobSlots; ++slot) {
      stages.vertex[slot] = MadeVertex(&block, slot);
      stages.pixel[slot] = MadePixel(&block, slot);
    }
    // Absent optional stages come from the fallback base sets.
    if (stages.vertex[2] == nullptr) stages.vertex[2] = MadeVertex(r.fallbacks[0], 0);
    if (stages.pixel[7] == nullptr) stages.pixel[7] = MadePixel(r.fallbacks[0], 1);
    if (skinned && stages.vertex[5] == nullptr) stages.vertex[5] = MadeVertex(r.fallbacks[1], 0);
    if (instanced && stages.vertex[10] == nullptr) stages.vertex[10] = MadeVertex(r.fallbacks[2], 0);
    if (instanced && stages.pixel[13] == nullptr) stages.pixel[13] = MadePixel(r.fallbacks[2], 1);
    ShaderSet& set = r.material_sets[r.material_count++];
    if (!set.Init(set_image.id, set_image.modes, set_image.flags, stages, set_image.value_count, set_image.Values())) {
      return false;
    }
  }
  return n != 0;
}

bool LoadComputeShaders(void* image, uint64_t size) {
  Registry& r = KeepImage(2, image);
  for (uint32_t i = 0; i < r.compute_count; ++i) gfx::ReleaseComputeShader(r.compute[i]);
  r.compute_count = 0;
  r.compute_reader.Release();
  if (image == nullptr || !r.compute_reader.Open(image, size)) return false;
  const uint32_t n = r.compute_reader.GetEntryCount();
  if (!r.compute.Reset(n, memory::GlobalAllocator())) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry_size = 0;
    const void* entry = r.compute_reader.GetEntryData(i, &entry_size);
    if (entry == nullptr) continue;
    const char* entry_name = r.compute_reader.GetEntryName(i);
    std::string name(entry_name ? entry_name : "");
    if (name.size() > kMaxComputeName) name.resize(kMaxComputeName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    gfx::CreateComputeShader(r.compute[r.compute_count], util::NameHash(name.c_str()), entry, entry_size);
    ++r.compute_count;
  }
  return true;
}

void BuildShaderSetTables() {
  Registry& r = Reg();
  r.sets.Release();
  r.sets.Reserve(r.base_count + r.material_count);
  for (uint32_t i = 0; i < r.base_count; ++i) r.sets.Insert(r.base_sets[i].id, &r.base_sets[i]);
  for (uint32_t i = 0; i < r.material_count; ++i) r.sets.Insert(r.material_sets[i].id, &r.material_sets[i]);
  r.compute_table.Release();
  r.compute_table.Reserve(r.compute_count);
  for (uint32_t i = 0; i < r.compute_count; ++i) r.compute_table.Insert(r.compute[i].id, &r.compute[i]);

  ShaderSet* layout = FindShaderSet(kPresentCopyLayoutSet);
  ShaderSet* draw = FindShaderSet(kPresentCopyDrawSet);
  if (layout != nullptr && draw != nullptr && layout->rigid[0].vertex != nullptr && draw->rigid[0].vertex != nullptr) {
    gfx::InitializePresentCopy(layout->rigid[0], draw->rigid[0]);
    r.present_copy = true;
  }
}

void ReleaseShaderSets() {
  Registry* r = g_registry.exchange(nullptr, std::memory_order_acq_rel);
  if (r != nullptr && r->present_copy) {
    // The device must not draw with the stages released below.
    gfx::GraphicsDevice& g = gfx::Gfx();
    g.copy_ready = false;
    g.copy_shaders[0] = g.copy_shaders[1] = gfx::GraphicsShader{};
  }
  delete r;
}

uint32_t BaseShaderSetCount() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  return r ? r->base_count : 0;
}

uint32_t MaterialShaderSetCount() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  return r ? r->material_count : 0;
}

uint32_t ComputeShaderCount() {
  Registry* r = g_registry.load(std::memory_order_acquire);
  return r ? r->compute_count : 0;
}

}  // namespace qor::gfxt
