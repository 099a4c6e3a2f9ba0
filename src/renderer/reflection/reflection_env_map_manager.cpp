#include "renderer/reflection/reflection_env_map_manager.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "renderer/math_operations.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace mirra {
namespace {

float SquaredLength(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

}  // namespace

void FillEnvParameter(EnvParameter& record, const ReflectionCapture& capture, uint32_t slice) {
  const float* p = capture.placement;
  record.position[0] = p[3];
  record.position[1] = p[7];
  record.position[2] = p[11];
  record.radius = std::sqrt(SquaredLength(capture.influence));
  record.slice = slice;
  for (int i = 0; i < 3; ++i) {
    FloatToHalf(&record.inverse_influence[i], 1.0f / capture.influence[i]);
    FloatToHalf(&record.influence_over_blend[i], capture.influence[i] / capture.blend[i]);
  }
  const float rotation[9] = {p[0], p[1], p[2], p[4], p[5], p[6], p[8], p[9], p[10]};
  float m[9];
  if (!InvertMatrix33(m, rotation)) std::memcpy(m, rotation, sizeof m);
  float q[4] = {m[5] - m[7], m[6] - m[2], m[1] - m[3], 1.0f + m[0] + m[4] + m[8]};
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (length != 0.0f)
    for (float& v : q) v /= length;
  for (int i = 0; i < 4; ++i) FloatToHalf(&record.rotation[i], q[i]);
}

ReflectionEnvMapManager::ReflectionEnvMapManager(qor::memory::AllocatorBase* a)
    : allocator(a != nullptr ? a : qor::memory::GlobalAllocator()) {
  CreateStorage(capacity);
}

ReflectionEnvMapManager::~ReflectionEnvMapManager() {
  cube_array.Release();
  parameters_buffer.Release();
  if (pending != nullptr) allocator->Free(pending);
}

void ReflectionEnvMapManager::CreateStorage(uint32_t slice_count) {
  cube_array.CreateCube(kCaptureFormat, kCaptureFaceSize, slice_count, kCaptureMips);
  parameters_buffer.Create(sizeof(EnvParameter), slice_count, qor::gfx::kBufferDefault, 0, 0, nullptr);
  slots.Reset(slice_count, allocator);
  parameters.Reset(slice_count, allocator);
  for (ReflectionCapture*& s : slots) s = nullptr;
}

void ReflectionEnvMapManager::PushPending(ReflectionCapture* capture) {
  if (pending_count == pending_capacity) {
    const uint32_t grown = pending_capacity == 0 ? 8u : pending_capacity + pending_capacity / 2;
    const uint32_t n = grown > pending_count + 1 ? grown : pending_count + 1;
    auto* list = static_cast<ReflectionCapture**>(allocator->Allocate(sizeof(ReflectionCapture*) * uint64_t{n}, 0));
    if (list == nullptr) return;
    if (pending != nullptr) {
      std::memcpy(list, pending, sizeof(ReflectionCapture*) * pending_count);
      allocator->Free(pending);
    }
    pending = list;
    pending_capacity = n;
  }
  pending[pending_count++] = capture;
}

void ReflectionEnvMapManager::AddCapture(ReflectionCapture* capture) {
  PushPending(capture);
  ++registered;
  dirty = 1;
}

void ReflectionEnvMapManager::RemoveCapture(ReflectionCapture* capture) {
  bool found = false;
  for (uint32_t j = 0; j < slots.size() && !found; ++j) {
    if (slots[j] != capture) continue;
    slots[j] = nullptr;
    const uint32_t slice = parameters[j].slice;
    if (slice < kMaxCaptureSlices) free_slices[slice / 32] |= 1u << (slice % 32);
    found = true;
  }
  for (uint32_t i = 0; i < pending_count && !found; ++i) {
    if (pending[i] != capture) continue;
    std::memmove(pending + i, pending + i + 1, sizeof(ReflectionCapture*) * (pending_count - i - 1));
    --pending_count;
    found = true;
  }
  if (!found) return;
  dirty = 1;
  --registered;
}

bool ReflectionEnvMapManager::HasFreeSlice() const {
  for (uint32_t w = 0; w < capacity / 32u && w < 4; ++w)
    if (free_slices[w] != 0) return true;
  return false;
}

uint32_t ReflectionEnvMapManager::TakeFreeSlice() {
  const uint32_t words = capacity / 32;
  for (uint32_t w = 0; w < words && w < 4; ++w) {
    if (free_slices[w] == 0) continue;
    const uint32_t bit = static_cast<uint32_t>(std::countr_zero(free_slices[w]));
    free_slices[w] &= ~(1u << bit);
    return 32 * w + bit;
  }
  return kNoSlice;
}

void ReflectionEnvMapManager::PlaceReflectionCapture(qor::gfx::CommandContext& c, uint32_t slot,
                                                     ReflectionCapture* capture) {
  const uint32_t slice = TakeFreeSlice();
  slots[slot] = capture;
  FillEnvParameter(parameters[slot], *capture, slice);
  if (capture->cube.resource != nullptr) c.CopyCubeFaces(cube_array, capture->cube, slice, 0);
  capture->cube.Release();
}

void ReflectionEnvMapManager::Grow(qor::gfx::CommandContext& c, const SortRecord* records, uint32_t count) {
  // Steps of 32 slices until the capacity exceeds the count, within the mask's slices.
  uint32_t grown = capacity + kCaptureCapacityStep;
  while (grown <= count && grown + kCaptureCapacityStep <= kMaxCaptureSlices) grown += kCaptureCapacityStep;
  qor::gfx::Texture old;
  // The old array's resource moves into `old` so the new one can be made in place.
  old.resource = cube_array.resource;
  old.shader_view = cube_array.shader_view;
  cube_array.resource = nullptr;
  cube_array.shader_view = nullptr;
  cube_array.Release();
  parameters_buffer.Release();
  CreateStorage(grown);
  for (uint32_t i = 0; i < count; ++i)
    if (records[i].slot >= 0) c.CopyCubeFaces(cube_array, old, records[i].saved.slice, records[i].saved.slice);
  old.Release();
  capacity = static_cast<uint16_t>(grown);
}

void ReflectionEnvMapManager::Update(qor::gfx::CommandContext** context) {
  if (dirty == 0 || context == nullptr || *context == nullptr) return;
  qor::gfx::CommandContext& c = **context;
  qor::memory::ScratchScope scope;
  const uint32_t total = slots.size() + pending_count;
  auto* records = scope.AllocateArray<SortRecord>(total == 0 ? 1 : total);
  if (records == nullptr) return;
  // Records in build order, each inserted before the first whose key is not smaller:
  // among equal keys the later-built record comes first.
  uint32_t count = 0;
  const auto insert = [&](ReflectionCapture* capture, int32_t slot) {
    const float key = SquaredLength(capture->influence);
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (records[mid].key < key) lo = mid + 1;
      else hi = mid;
    }
    std::memmove(records + lo + 1, records + lo, sizeof(SortRecord) * (count - lo));
    SortRecord& r = records[lo];
    r.capture = capture;
    r.slot = slot;
    r.key = key;
    if (slot >= 0) r.saved = parameters[static_cast<uint32_t>(slot)];
    ++count;
  };
  for (uint32_t j = 0; j < slots.size(); ++j)
    if (slots[j] != nullptr) insert(slots[j], static_cast<int32_t>(j));
  for (uint32_t i = 0; i < pending_count; ++i) insert(pending[i], -1);

  // The capacity must exceed the registered count, up to the slices the mask covers.
  if (count >= capacity && capacity + kCaptureCapacityStep <= kMaxCaptureSlices) Grow(c, records, count);
  uint32_t j = 0, still_pending = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const SortRecord& r = records[i];
    if (r.slot >= 0) {
      slots[j] = r.capture;
      parameters[j] = r.saved;
      ++j;
    } else if (j < capacity && HasFreeSlice()) {
      PlaceReflectionCapture(c, j, r.capture);
      ++j;
    } else {
      pending[still_pending++] = r.capture;  // no slice left: waits, undrawn
    }
  }
  for (uint32_t k = j; k < slots.size(); ++k) slots[k] = nullptr;
  if (j != 0)
    c.UpdateSubresource(parameters_buffer, parameters.data(), j * static_cast<uint32_t>(sizeof(EnvParameter)));
  pending_count = still_pending;
  placed_count = j;
  dirty = 0;
}

}  // namespace mirra
