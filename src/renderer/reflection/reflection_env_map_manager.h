#pragma once
// Reflection captures and the manager that keeps their cube maps in one BC6H cube-map
// array: captures are sorted from the smallest influence box to the largest, each slot
// of the sorted order carries a 40-byte "EnvParameter" record naming the capture's
// array slice, and a capture's faces are copied into its slice once, when it is placed.
// The array grows by 32 slices while every slice is taken, up to the 128 slices the
// free-slice mask covers; captures past that stay pending and are not drawn.
// Registration and removal run in render-command bodies, the update on the rendering
// thread; the two never run at the same time.
#include <cstddef>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/memory/allocated_array.h"
#include "runtime/memory/allocator.h"

namespace mirra {

inline constexpr uint32_t kCaptureFaceSize = 128;
inline constexpr uint32_t kCaptureMips = 8;
inline constexpr uint32_t kCaptureFormat = 62;  // BC6H, unsigned 16-bit float
inline constexpr uint32_t kCaptureCapacityStep = 32;
inline constexpr uint32_t kMaxCaptureSlices = 128;
inline constexpr uint32_t kNoSlice = 0xFFFFFFFFu;

struct ReflectionCapture {
  qor::gfx::Texture cube;  // released once its faces are in the cube-map array
  uint32_t loaded = 2;
  float placement[12] = {};  // capture space to world, 3 x 4 row-major
  float influence[3] = {};
  float blend[3] = {};
};

struct EnvParameter {
  float position[3];
  float radius;
  uint32_t slice;
  uint16_t inverse_influence[3];
  uint16_t influence_over_blend[3];
  uint16_t rotation[4];
};
static_assert(sizeof(EnvParameter) == 40);
static_assert(offsetof(EnvParameter, slice) == 16);
static_assert(offsetof(EnvParameter, inverse_influence) == 20);
static_assert(offsetof(EnvParameter, influence_over_blend) == 26);
static_assert(offsetof(EnvParameter, rotation) == 32);

void FillEnvParameter(EnvParameter& record, const ReflectionCapture& capture, uint32_t slice);

class ReflectionEnvMapManager {
 public:
  explicit ReflectionEnvMapManager(qor::memory::AllocatorBase* allocator);
  ~ReflectionEnvMapManager();
  ReflectionEnvMapManager(const ReflectionEnvMapManager&) = delete;
  ReflectionEnvMapManager& operator=(const ReflectionEnvMapManager&) = delete;

  // Appends a capture to the pending list (a render-command body).
  void AddCapture(ReflectionCapture* capture);
  // Frees the capture's slot and slice, or drops it from the pending list.
  void RemoveCapture(ReflectionCapture* capture);
  // While dirty: sorts every registered capture, places the pending ones, grows the
  // array when needed and uploads the records.
  void Update(qor::gfx::CommandContext** context);

  uint16_t dirty = 0;
  uint16_t capacity = kCaptureCapacityStep;
  uint16_t registered = 0;
  qor::gfx::Texture cube_array;
  qor::memory::AllocatorBase* allocator = nullptr;
  qor::gfx::StructuredBuffer parameters_buffer;  // "EnvParameter" x capacity
  qor::util::AllocatedArray<ReflectionCapture*> slots;
  qor::util::AllocatedArray<EnvParameter> parameters;
  ReflectionCapture** pending = nullptr;
  uint32_t pending_count = 0;
  uint32_t pending_capacity = 0;
  uint32_t free_slices[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  uint32_t placed_count = 0;  // slotted records of the last update

 private:
  struct SortRecord {
    ReflectionCapture* capture;
    int32_t slot;
    float key;
    EnvParameter saved;
  };
  void CreateStorage(uint32_t slice_count);
  void Grow(qor::gfx::CommandContext& context, const SortRecord* records, uint32_t count);
  bool HasFreeSlice() const;
  uint32_t TakeFreeSlice();
  void PlaceReflectionCapture(qor::gfx::CommandContext& context, uint32_t slot, ReflectionCapture* capture);
  void PushPending(ReflectionCapture* capture);
};

}  // namespace mirra
