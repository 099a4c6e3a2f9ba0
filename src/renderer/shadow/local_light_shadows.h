#pragma once
// Shadow maps of up to 16 shadow-casting local lights: the 16 slices of one D16 depth
// array. A slot map keeps a light in the same slice while it stays selected, so a
// stationary light whose casters did not change keeps its map; lights past the nearest
// four are redrawn every fourth frame, staggered by slot. Each slot's view-projection goes
// into a 16-entry matrix buffer the lighting reads. Selection, assignment and the upload
// run on the rendering thread; slot preparation may run on up to six tasks at once, each
// for its own list positions.
#include <atomic>
#include <cstdint>

#include "graphics_device/command_context.h"
#include "graphics_device/gpu_buffers.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/memory/allocated_array.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/draw_packet.h"
#include "scene/lights/local_light.h"

namespace mirra {

inline constexpr uint32_t kLocalShadowSlots = 16;
inline constexpr uint32_t kMaxShadowCandidates = 512;
inline constexpr uint64_t kStampCleared = ~uint64_t{0};
// The stamp of a caster-set signature that falls on 0 (never drawn) or on all ones
// (cleared): an empty caster set signs 0, and its drawn map must not read as never drawn.
inline constexpr uint64_t kStampReservedSignature = 1;

struct ShadowSlotRecord {
  const qor::gfxt::LocalLight* light = nullptr;
  uint32_t slot = 0;
  uint8_t selected = 0;
  uint8_t refreshed = 0;
  uint64_t caster_stamp = 0;  // 0 never drawn, all ones cleared
  float matrix[4][4] = {};
};

// Open addressing with linear probing from the low 32 bits of the light's address. A
// probe never runs past the capacity, and the map is rehashed when used plus deleted
// buckets reach it, so a look-up always ends.
class ShadowSlotMap {
 public:
  enum State : uint8_t { kEmpty = 0, kUsed = 1, kDeleted = 2 };

  ShadowSlotMap() = default;
  ShadowSlotMap(const ShadowSlotMap&) = delete;
  ShadowSlotMap& operator=(const ShadowSlotMap&) = delete;

  // Empty, with `capacity` buckets (a power of two).
  bool Reset(uint32_t capacity);
  void Release();
  ShadowSlotRecord* Find(const qor::gfxt::LocalLight* light);
  // A fresh record for a light not in the map; null when out of memory.
  ShadowSlotRecord* Insert(const qor::gfxt::LocalLight* light);
  void Erase(ShadowSlotRecord* record);

  uint32_t capacity() const { return states_.size(); }
  uint32_t used() const { return used_; }
  uint32_t deleted() const { return deleted_; }
  // The most buckets one look-up or insertion has examined since the last reset.
  uint32_t longest_probe() const { return longest_probe_; }
  State state(uint32_t bucket) const { return static_cast<State>(states_[bucket]); }
  ShadowSlotRecord& bucket(uint32_t i) { return records_[i]; }

 private:
  static uint32_t Home(const qor::gfxt::LocalLight* light);
  bool Rehash(uint32_t capacity);

  qor::util::AllocatedArray<ShadowSlotRecord> records_;
  qor::util::AllocatedArray<uint8_t> states_;
  uint32_t used_ = 0;
  uint32_t deleted_ = 0;
  uint32_t longest_probe_ = 0;
};

struct LocalShadowState {
  ShadowSlotMap map;
  uint16_t free_slots[kLocalShadowSlots] = {};
  uint32_t free_count = 0;
  ShadowSlotRecord* selected[kLocalShadowSlots] = {};
  uint32_t selected_count = 0;
  qor::util::AllocatedArray<ShadowSlotRecord*> in_use;
  uint32_t in_use_count = 0;
  std::atomic<uint8_t> matrices_dirty{0};  // set by any preparing task, cleared by the upload
  uint32_t quality = 0;
  uint32_t size = 0;
  qor::gfx::DepthStencilBuffer depth_array;
  qor::gfx::DepthStencilBuffer slices[kLocalShadowSlots];
  qor::gfx::StructuredBuffer matrices;
};

LocalShadowState& GetLocalShadows();

// Map side {0, 256, 512, 512, 1024} of a shadow quality (qualities past 4 count as 4).
uint32_t LocalShadowMapSize(uint32_t quality);

// Empty map of 16 buckets, free slots 15 down to 0 (0 on top), nothing selected.
void ResetShadowSlotMap();
// (Re)creates the depth array for `quality` and the matrix buffer when missing. Quality 0
// gives no maps: nothing is created and every light stays without a slot.
void CreateLocalLightShadowMaps(uint32_t quality);
void ReleaseLocalLightShadows();

// From the frame's visible lights (first 512): the shadow casters, the 16 nearest by
// bounding-sphere distance from `eye` when more, slotted.
void SelectShadowedLocalLights(const qor::gfxt::LocalLight* const* lights, uint32_t count, const float eye[3]);
void AssignShadowSlots(const qor::gfxt::LocalLight* const* selected, uint32_t count, const float eye[3]);
// The slot a light's packed record carries: its slot while selected and maps exist.
uint16_t ShadowSlotFor(const qor::gfxt::LocalLight* light);

// Builds the light camera of list position `i` into `camera` and decides whether its
// slice is redrawn; true: the slice is bound, cleared and set as viewport and `casters`
// holds at least one caster.
bool PrepareLocalLightShadow(uint32_t i, qor::gfx::CommandContext** context, qor::gfxt::CameraView& camera,
                             qor::gfxt::DrawPacketArray& casters);
// The light camera of a light: looking along its direction (up +X when straight down),
// field of view min(2 outer angle, 3.1241393), near 0.1, far its range.
void BuildLightCamera(const qor::gfxt::LocalLight& light, qor::gfxt::CameraView& camera);
void UploadLocalLightShadowMatrices(qor::gfx::CommandContext** context);

// Distance from `eye` to a light's bounding sphere (0 inside) and to its centre.
float LightSphereDistance(const qor::gfxt::LocalLight& light, const float eye[3]);
float LightCentreDistance(const qor::gfxt::LocalLight& light, const float eye[3]);

// In-place quicksort with the middle element as pivot, recursing into both parts.
template <class T, class Less>
void SortPointers(T** items, int64_t count, Less less) {
  if (count < 2) return;
  int64_t i = 0, j = count - 1;
  T* pivot = items[count / 2];
  while (i <= j) {
    while (less(items[i], pivot)) ++i;
    while (less(pivot, items[j])) --j;
    if (i <= j) {
      T* t = items[i];
      items[i] = items[j];
      items[j] = t;
      ++i;
      --j;
    }
  }
  if (j > 0) SortPointers(items, j + 1, less);
  if (i < count - 1) SortPointers(items + i, count - i, less);
}

}  // namespace mirra
