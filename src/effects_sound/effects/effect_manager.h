#pragma once
// The particle-effect runtime: the registered effect files and a fixed table of effect
// instances addressed by handle. There is one manager per process; it has no lock of its
// own and runs inside the effect service's work on the main thread. A retired slot keeps
// its resources for two device frames, since a frame handed over earlier may still draw
// them.
#include <cstdint>

#include "effects_sound/effects/effect_file.h"
#include "effects_sound/effects/effect_instance.h"

namespace qor::gfxt {
class CameraView;
}

namespace app::system {

struct EffectFileSlot {
  uint8_t used = 0;
  uint32_t group_id = 0;
  EffectFile file;
};

struct EffectInstanceSlot {
  EffectInstanceSlot* previous = nullptr;
  EffectInstanceSlot* next = nullptr;
  EffectInstanceHandle handle = 0;  // 0 = free
  uint32_t condition_bits = 0;      // 1 pass 1, 2 pass 2, 4 paused
  uint16_t group_mask = 0;
  uint8_t auto_release = 0;
  uint8_t retire_countdown = 0;
  uint8_t in_active_list = 0;
  EffectInstance instance;
};

struct EffectSlotList {
  EffectInstanceSlot* head = nullptr;
  EffectInstanceSlot* tail = nullptr;
};

class EffectManager {
 public:
  static constexpr uint32_t kRetireDelay = 2;
  static constexpr uint32_t kMaxChildDepth = 16;

  // The process-wide manager.
  static EffectManager* Create(qor::memory::AllocatorBase* allocator);
  static void Destroy();
  static EffectManager* Get();

  explicit EffectManager(qor::memory::AllocatorBase* allocator);
  ~EffectManager();
  EffectManager(const EffectManager&) = delete;
  EffectManager& operator=(const EffectManager&) = delete;

  // The instance slot count must be a power of two; false (nothing allocated) otherwise.
  bool Init(uint32_t file_slot_count, uint32_t instance_slot_count, qor::memory::AllocatorBase* allocator);
  void Shutdown();

  // Loads the image of `size` bytes into the first unused file slot. False when every
  // slot is used or the image is malformed (the slot then stays unused). The game has no
  // caller: the effect service hands each instance its own registered file, so the slots
  // serve only the look-up of ids that file lacks.
  bool RegisterEffectFile(const void* image, uint64_t size, uint32_t group_id, qor::memory::AllocatorBase* allocator);
  // The first record with the id in slot order, and its file.
  const EffectRecord* FindRecord(uint32_t effect_id, EffectFile** file_out);

  EffectInstanceHandle CreateInstance(qor::gfxt::SceneGraph* graph, EffectFile* file, uint32_t effect_id,
                                      uint16_t group_mask, uint32_t condition_bits, uint8_t auto_release,
                                      qor::util::ThreadRandom* random, uint8_t priority, bool detached);
  EffectInstance* GetInstance(EffectInstanceHandle handle);
  void DestroyInstance(EffectInstanceHandle handle);
  void SetConditionBits(EffectInstanceHandle handle, uint32_t bits);
  void ClearConditionBits(EffectInstanceHandle handle, uint32_t bits);
  void AssignConditionBits(EffectInstanceHandle handle, uint32_t bits);

  // One update pass with the stored update mask and frame step.
  void Update();

  // Draw preparation of every active instance of the groups: pending visibility changes
  // first, then the instance tree's geometry. The caller stores the current view first.
  void Render(uint16_t group_mask);

  // Tree operations: the instance, then every valid child.
  void SetRenderFlags(EffectInstance& instance, uint8_t a, uint8_t b);
  void SetScale(EffectInstance& instance, const float scale[3]);
  void SetRotation(EffectInstance& instance, const float euler[3]);
  void SetTimeScale(EffectInstance& instance, float value);
  void SetEmissionScale(EffectInstance& instance, float value);
  void SetGroundHeight(EffectInstance& instance, float value);
  void SetColor(EffectInstance& instance, const float colour[4]);
  void ResetInstanceTree(EffectInstance& instance);
  // Not recursive.
  void ResumeEmission(EffectInstance& instance);
  void SetVisible(EffectInstance& instance, uint8_t visible);

  // A child handle that still names its slot.
  EffectInstance* ValidChild(EffectInstanceHandle handle) { return GetInstance(handle); }
  // Retires the slot of a valid handle (children through their parent).
  void RetireHandle(EffectInstanceHandle handle);

  uint32_t update_mask = 0;
  // The depth the instance being created takes (children set it around their creation).
  uint8_t next_child_depth = 0;
  float frame_step = 1.0f;  // the current update's length in 1/60 s frames
  const qor::gfxt::CameraView* current_view = nullptr;

  // State readers.
  uint32_t instance_slot_count() const { return slot_count_; }
  uint32_t handle_counter() const { return counter_; }
  void set_handle_counter(uint32_t value) { counter_ = value; }
  const EffectSlotList& active_list() const { return active_; }
  const EffectSlotList& retired_list() const { return retired_; }
  EffectInstanceSlot* slot(uint32_t index) { return index < slot_count_ ? &slots_[index] : nullptr; }
  uint32_t deferred_bodies() const;
  EffectFileSlot* file_slot(uint32_t index) { return index < file_slot_count_ ? &files_[index] : nullptr; }

 private:
  struct DeferredBody {
    DeferredBody* next;
    uint32_t countdown;
    EffectInstance body;
  };

  EffectInstanceSlot* FindFreeSlot(uint32_t* counter);
  EffectInstanceSlot* FindTakeOverSlot(uint32_t* counter, uint8_t priority);
  void RetireSlot(EffectInstanceSlot& slot);
  void ProcessRetired();
  void DeferBody(EffectInstance& instance);
  static void Unlink(EffectSlotList& list, EffectInstanceSlot& slot);
  static void Append(EffectSlotList& list, EffectInstanceSlot& slot);
  template <class Op>
  void ForTree(EffectInstance& instance, Op op);

  qor::memory::AllocatorBase* allocator_;
  EffectFileSlot* files_ = nullptr;
  uint32_t file_slot_count_ = 0;
  EffectInstanceSlot* slots_ = nullptr;
  uint32_t slot_count_ = 0;
  uint32_t counter_ = 0;
  EffectSlotList active_;
  EffectSlotList retired_;
  uint32_t retire_delay_ = kRetireDelay;
  uint32_t processed_frame_ = 0xFFFFFFFFu;
  DeferredBody* deferred_ = nullptr;
};

}  // namespace app::system
