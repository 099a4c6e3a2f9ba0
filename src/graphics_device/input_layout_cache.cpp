#include "graphics_device/input_layout_cache.h"

#include <cstring>
#include <new>

#include "graphics_device/command_context.h"
#include "graphics_device/device_binding.h"
#include "runtime/async/critical_section.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/bits.h"
#include "runtime/util/vertex_format.h"

namespace qor::gfx {
namespace gpu = host::gpu;

namespace {

constexpr uint32_t kMaxKeyWords = 2 + kMaxLayoutBuffers;

struct LayoutKey {
  uint32_t words[kMaxKeyWords];
  uint32_t count;
  bool operator==(const LayoutKey& o) const {
    return count == o.count && std::memcmp(words, o.words, count * sizeof(uint32_t)) == 0;
  }
};

uint32_t Fnv1a(const LayoutKey& key) {
  uint32_t h = 0x811C9DC5u;
  for (uint32_t i = 0; i < key.count; ++i) h = (h * 16777619u) ^ key.words[i];
  return h;
}

// Entries are allocated one by one and never move; the table holds pointers to them.
struct LayoutEntry {
  LayoutKey key;
  uint32_t hash;
  InputLayoutRecord record;
};

struct StreamInfo {
  const char* semantic;
  uint32_t index;
  gpu::Format format;
  gpu::Format half_format;
  uint32_t half_bit;
};
constexpr StreamInfo kStreams[kMaxLayoutBuffers] = {
    {"POSITION", 0, gpu::Format::kR32G32B32Float, gpu::Format::kR16G16B16A16Float, util::kVertexHalfPosition},
    {"NORMAL", 0, gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, 0},
    {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, 0},
    {"TEXCOORD", 0, gpu::Format::kR32G32Float, gpu::Format::kR16G16Float, util::kVertexHalfTexCoords},
    {"TEXCOORD", 1, gpu::Format::kR32G32Float, gpu::Format::kR16G16Float, util::kVertexHalfTexCoords},
    {"TEXCOORD", 2, gpu::Format::kR32G32Float, gpu::Format::kR16G16Float, util::kVertexHalfTexCoords},
    {"TEXCOORD", 3, gpu::Format::kR32G32Float, gpu::Format::kR16G16Float, util::kVertexHalfTexCoords},
    {"TANGENT", 0, gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, 0},
    {"BITANGENT", 0, gpu::Format::kR8G8B8A8Unorm, gpu::Format::kR8G8B8A8Unorm, 0},
    {"BLENDWEIGHT", 0, gpu::Format::kR32G32B32A32Float, gpu::Format::kR32G32B32A32Float, 0},
    {"BLENDINDECES", 0, gpu::Format::kR32Uint, gpu::Format::kR32Uint, 0},
};

class LayoutCache {
 public:
  const InputLayoutRecord* Get(const GraphicsShader& shader, const VertexBuffer* buffers, uint32_t count);
  void Initialize(uint32_t room) {
    qor::async::ScopedCriticalSection lock(section_);
    if (capacity_ == 0) Grow(room);
  }
  void Release();
  uint32_t count() {
    qor::async::ScopedCriticalSection lock(section_);
    return count_;
  }
  InputLayoutRecord empty{};

 private:
  static uint32_t CapacityFor(uint32_t n) { return util::NextPowerOfTwo(n + n / 2 + 1); }
  void Grow(uint32_t room);
  LayoutEntry* Find(const LayoutKey& key, uint32_t hash) const;
  void Place(LayoutEntry* entry);

  qor::async::CriticalSection section_{4000};
  LayoutEntry** slots_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t longest_probe_ = 0;
};

LayoutCache& Cache() {
  static LayoutCache cache;
  return cache;
}

void LayoutCache::Grow(uint32_t room) {
  const uint32_t capacity = CapacityFor(room);
  auto** slots = static_cast<LayoutEntry**>(qor::memory::Allocate(sizeof(LayoutEntry*) * capacity));
  if (!slots) throw std::bad_alloc();
  std::memset(slots, 0, sizeof(LayoutEntry*) * capacity);
  LayoutEntry** old = slots_;
  const uint32_t old_capacity = capacity_;
  slots_ = slots;
  capacity_ = capacity;
  longest_probe_ = 0;
  for (uint32_t i = 0; i < old_capacity; ++i)
    if (old[i]) Place(old[i]);
  if (old) qor::memory::Free(old);
}

void LayoutCache::Place(LayoutEntry* entry) {
  const uint32_t mask = capacity_ - 1;
  for (uint32_t i = 0; i < capacity_; ++i) {
    LayoutEntry*& slot = slots_[(entry->hash + i) & mask];
    if (!slot) {
      slot = entry;
      if (i + 1 > longest_probe_) longest_probe_ = i + 1;
      return;
    }
  }
}

LayoutEntry* LayoutCache::Find(const LayoutKey& key, uint32_t hash) const {
  if (capacity_ == 0) return nullptr;
  const uint32_t mask = capacity_ - 1;
  for (uint32_t i = 0; i < longest_probe_; ++i) {
    LayoutEntry* e = slots_[(hash + i) & mask];
    if (!e) return nullptr;
    if (e->hash == hash && e->key == key) return e;
  }
  return nullptr;
}

const InputLayoutRecord* LayoutCache::Get(const GraphicsShader& shader, const VertexBuffer* buffers,
                                          uint32_t count) {
  if (count > kMaxLayoutBuffers) count = kMaxLayoutBuffers;
  const VertexShaderStage& stage = *shader.vertex;
  LayoutKey key{};
  key.words[0] = stage.input_mask;
  key.words[1] = count;
  key.count = 2 + count;
  uint32_t union_mask = 0;
  for (uint32_t b = 0; b < count; ++b) {
    key.words[2 + b] = buffers[b].vertex_format_mask;
    union_mask |= buffers[b].vertex_format_mask;
  }
  if (count == 0 || union_mask == 0) return &empty;
  const uint32_t hash = Fnv1a(key);

  qor::async::ScopedCriticalSection lock(section_);
  if (LayoutEntry* e = Find(key, hash)) return &e->record;

  gpu::InputElementDesc elements[kMaxLayoutBuffers];
  uint32_t element_count = 0;
  InputLayoutRecord record{};
  uint32_t slot = 0;
  for (uint32_t b = 0; b < count && slot < kMaxLayoutBuffers; ++b) {
    const uint32_t mask = buffers[b].vertex_format_mask;
    const uint32_t streams = mask & 0xFFFF;
    if ((stage.input_mask & streams) == 0) continue;
    const bool split = (mask & kVertexStreamSplit) != 0;
    uint32_t offset = 0;
    for (uint32_t s = 0; s < kMaxLayoutBuffers && slot < kMaxLayoutBuffers; ++s) {
      if (!((streams >> s) & 1u)) continue;
      const uint32_t size = util::VertexStreamElementSize(s, mask);
      if ((stage.input_mask >> s) & 1u) {
        const StreamInfo& info = kStreams[s];
        gpu::InputElementDesc& e = elements[element_count++];
        e.semantic_name = info.semantic;
        e.semantic_index = info.index;
        e.format = (mask & info.half_bit) ? info.half_format : info.format;
        e.input_slot = slot;
        e.aligned_byte_offset = split ? 0 : offset;
        e.per_instance = 0;
        e.instance_step_rate = 0;
        if (split) {
          record.streams[slot++] = {static_cast<uint8_t>(b), static_cast<uint8_t>(size), static_cast<uint8_t>(offset),
                                    0};
        }
      }
      offset += size;
    }
    if (!split) record.streams[slot++] = {static_cast<uint8_t>(b), static_cast<uint8_t>(buffers[b].stride), 0, 0};
  }
  if (element_count > 0) {
    ThrowIfFailed(CurrentDevice() ? CurrentDevice()->CreateInputLayout(elements, element_count, stage.bytecode,
                                                                       stage.bytecode_size, &record.layout)
                                  : gpu::kInvalidCall);
  }
  record.format_mask = union_mask;
  record.input_mask = stage.input_mask;
  record.stream_count = slot;

  if (CapacityFor(count_ + 1) > capacity_) Grow(count_ + 1 > 128 ? count_ + 1 : 128);
  void* memory = qor::memory::Allocate(sizeof(LayoutEntry));
  if (!memory) {
    if (record.layout) record.layout->Release();
    throw std::bad_alloc();
  }
  auto* entry = new (memory) LayoutEntry{key, hash, record};
  Place(entry);
  ++count_;
  return &entry->record;
}

void LayoutCache::Release() {
  qor::async::ScopedCriticalSection lock(section_);
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (LayoutEntry* e = slots_[i]) {
      if (e->record.layout) e->record.layout->Release();
      e->~LayoutEntry();
      qor::memory::Free(e);
    }
  }
  if (slots_) qor::memory::Free(slots_);
  slots_ = nullptr;
  capacity_ = count_ = longest_probe_ = 0;
}

}  // namespace

void InitializeInputLayoutCache() {
  Cache().empty = InputLayoutRecord{};
  Cache().Initialize(128);
}

void ReleaseInputLayouts() { Cache().Release(); }

const InputLayoutRecord* GetInputLayout(const GraphicsShader& shader, const VertexBuffer* buffers,
                                        uint32_t count) {
  return Cache().Get(shader, buffers, count);
}

uint32_t CachedInputLayoutCount() { return Cache().count(); }

uint32_t StreamByteOffset(const InputLayoutRecord& record, uint32_t slot, const VertexBuffer* buffers) {
  const InputLayoutStream& s = record.streams[slot];
  const VertexBuffer& vb = buffers[s.buffer_index];
  const uint32_t vertices = vb.stride ? vb.byte_size / vb.stride : 0;
  return vertices * s.offset_factor;
}

void BindInputLayoutStreams(CommandContext& context, const InputLayoutRecord& record,
                            const VertexBuffer* buffers) {
  for (uint32_t i = 0; i < record.stream_count; ++i) {
    const InputLayoutStream& s = record.streams[i];
    context.SetVertexBuffer(i, buffers[s.buffer_index], s.stride, StreamByteOffset(record, i, buffers));
  }
}

}  // namespace qor::gfx
