#include "graphics_device/input_layout_cache.h"

#include <atomic>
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

// The first slot probed for a hash. The last word is only XORed in, so its high bits
// never reach the low bits the slot mask keeps; folding the halves lets keys that
// differ only there (flag bits of a format mask) start apart.
uint32_t HomeSlot(uint32_t hash) { return hash ^ (hash >> 16); }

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

// One generation of the open-addressing table. Readers probe a published table without
// the lock; a grown table replaces it and the old one stays allocated (entries never
// move and are never removed) until ReleaseInputLayouts, so a reader holding an old table
// still reads valid entries. A reader that misses looks again under the lock.
struct LayoutTable {
  uint32_t capacity;
  std::atomic<uint32_t> longest_probe;
  LayoutTable* retired;  // the table this one replaced
  std::atomic<LayoutEntry*>* slots;  // capacity entries, in the same block after the table

  static LayoutTable* Make(uint32_t capacity, LayoutTable* retired) {
    static_assert(sizeof(LayoutTable) % alignof(std::atomic<LayoutEntry*>) == 0);
    void* memory = qor::memory::Allocate(sizeof(LayoutTable) + sizeof(std::atomic<LayoutEntry*>) * capacity);
    if (!memory) throw std::bad_alloc();
    auto* t = new (memory) LayoutTable;
    t->capacity = capacity;
    t->longest_probe.store(0, std::memory_order_relaxed);
    t->retired = retired;
    t->slots = reinterpret_cast<std::atomic<LayoutEntry*>*>(static_cast<uint8_t*>(memory) + sizeof(LayoutTable));
    for (uint32_t i = 0; i < capacity; ++i) new (&t->slots[i]) std::atomic<LayoutEntry*>(nullptr);
    return t;
  }
  LayoutEntry* Find(const LayoutKey& key, uint32_t hash) const {
    const uint32_t mask = capacity - 1;
    const uint32_t probes = longest_probe.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < probes; ++i) {
      LayoutEntry* e = slots[(HomeSlot(hash) + i) & mask].load(std::memory_order_acquire);
      if (!e) return nullptr;
      if (e->hash == hash && e->key == key) return e;
    }
    return nullptr;
  }
  // Writers only, under the cache's lock.
  void Place(LayoutEntry* entry) {
    const uint32_t mask = capacity - 1;
    for (uint32_t i = 0; i < capacity; ++i) {
      std::atomic<LayoutEntry*>& slot = slots[(HomeSlot(entry->hash) + i) & mask];
      if (!slot.load(std::memory_order_relaxed)) {
        slot.store(entry, std::memory_order_release);
        if (i + 1 > longest_probe.load(std::memory_order_relaxed)) longest_probe.store(i + 1, std::memory_order_release);
        return;
      }
    }
  }
};

class LayoutCache {
 public:
  const InputLayoutRecord* Get(const GraphicsShader& shader, const VertexBuffer* buffers, uint32_t count);
  void Initialize(uint32_t room) {
    qor::async::ScopedCriticalSection lock(section_);
    if (!table_.load(std::memory_order_relaxed)) Grow(room);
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
  LayoutEntry* Find(const LayoutKey& key, uint32_t hash) const {
    const LayoutTable* t = table_.load(std::memory_order_acquire);
    return t ? t->Find(key, hash) : nullptr;
  }

  qor::async::CriticalSection section_{4000};
  std::atomic<LayoutTable*> table_{nullptr};
  uint32_t count_ = 0;  // under the lock
};

LayoutCache& Cache() {
  static LayoutCache cache;
  return cache;
}

void LayoutCache::Grow(uint32_t room) {
  LayoutTable* old = table_.load(std::memory_order_relaxed);
  LayoutTable* t = LayoutTable::Make(CapacityFor(room), old);
  if (old) {
    for (uint32_t i = 0; i < old->capacity; ++i)
      if (LayoutEntry* e = old->slots[i].load(std::memory_order_relaxed)) t->Place(e);
  }
  table_.store(t, std::memory_order_release);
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
  if (LayoutEntry* e = Find(key, hash)) return &e->record;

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

  const LayoutTable* table = table_.load(std::memory_order_relaxed);
  if (!table || CapacityFor(count_ + 1) > table->capacity) Grow(count_ + 1 > 128 ? count_ + 1 : 128);
  void* memory = qor::memory::Allocate(sizeof(LayoutEntry));
  if (!memory) {
    if (record.layout) record.layout->Release();
    throw std::bad_alloc();
  }
  auto* entry = new (memory) LayoutEntry{key, hash, record};
  table_.load(std::memory_order_relaxed)->Place(entry);
  ++count_;
  return &entry->record;
}

void LayoutCache::Release() {
  qor::async::ScopedCriticalSection lock(section_);
  LayoutTable* t = table_.exchange(nullptr, std::memory_order_acq_rel);
  if (t) {
    for (uint32_t i = 0; i < t->capacity; ++i) {
      if (LayoutEntry* e = t->slots[i].load(std::memory_order_relaxed)) {
        if (e->record.layout) e->record.layout->Release();
        e->~LayoutEntry();
        qor::memory::Free(e);
      }
    }
  }
  while (t) {
    LayoutTable* retired = t->retired;
    t->~LayoutTable();
    qor::memory::Free(t);
    t = retired;
  }
  count_ = 0;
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
