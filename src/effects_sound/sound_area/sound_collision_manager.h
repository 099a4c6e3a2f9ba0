#pragma once
// The sound collisions of the loaded world: placed shapes with a description of what they
// do near the listening point (play a 2-D sound, set environment sends and a DSP snapshot,
// or feed an AISAC zone value). Entries live in a table sorted by id with reference
// counts; add and remove requests are applied in order at the next update; every live
// entry is tested once per update; audible entries sit in the active list, partners of one
// group share one sound, and each active entry fades its levels toward its shape's.
// What an entry does to sounds is left to the activated, deactivated and updated
// callbacks of the owner.
#include <cstddef>
#include <cstdint>

#include "effects_sound/sound_area/sound_collision_shape.h"
#include "effects_sound/sound_area/sound_collision_test_queue.h"
#include "engine/util/doubly_linked_list.h"
#include "engine/util/instance_container.h"
#include "runtime/async/critical_section.h"

namespace qor::memory {
class AllocatorBase;
}

namespace core {

// 36 bytes, copied unchanged from a placement file record.
struct SoundCollisionDesc {
  static constexpr uint16_t kSound = 0;
  static constexpr uint16_t kEnvironment = 1;
  static constexpr uint16_t kAisacZone = 2;
  static constexpr uint16_t kNoSend = 0xFFFF;
  static constexpr uint32_t kSoundGroup = 0xAE86654Bu;

  struct Sound {
    uint32_t sound_id;
    float volume;
    int32_t pitch;  // at full level
    uint8_t unused[20];
  };
  struct Environment {
    uint16_t send_index[2];
    float send_scale[2];
    uint32_t snapshot_id;  // 0 none
    uint32_t fade_time_ms;
    char snapshot_name[12];
  };
  struct AisacZone {
    uint32_t control_id;
    uint32_t zone_mask;
    uint8_t unused[24];
  };

  uint16_t kind;
  uint16_t group;
  union {
    Sound sound;
    Environment environment;
    AisacZone zone;
  };
};
static_assert(sizeof(SoundCollisionDesc) == 36);
static_assert(offsetof(SoundCollisionDesc, sound) == 4);
static_assert(offsetof(SoundCollisionDesc, environment) + offsetof(SoundCollisionDesc::Environment, snapshot_name) ==
              24);

// The snapshot name of a kind-1 description as a string: at most 11 characters and a
// terminator, whatever the stored bytes hold.
void CopySnapshotName(const SoundCollisionDesc& desc, char (&out)[12]);

// One record of a request. The records of one request are in ascending id order.
struct SoundCollisionRecord {
  uint32_t shape_kind;     // 1 point, 2 line, 3 box
  const void* parameters;  // the shape's parameter block
  const SoundCollisionDesc* desc;
  uint32_t id;
};

struct SoundCollisionEntry : util::DoublyLinkedList::WorkNode {
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kQueued = 1;
  static constexpr uint32_t kTesting = 2;
  static constexpr uint32_t kTested = 3;
  static constexpr uint32_t kInside = 3;
  static constexpr uint32_t kOutside = 2;

  static constexpr uint8_t kRemovalRequested = 1u << 0;
  static constexpr uint8_t kRemoved = 1u << 1;
  static constexpr uint8_t kStartPending = 1u << 2;
  static constexpr uint8_t kFinished = 1u << 3;

  bool active() const { return owner() != nullptr; }
  bool has_sound() const { return !sound_handle.null(); }
  bool has(uint8_t flag) const { return (flags & flag) != 0; }
  void set(uint8_t flag, bool on) { flags = static_cast<uint8_t>(on ? flags | flag : flags & ~flag); }

  // What every test reads comes first, in the entry's first cache line, with the inline
  // shape right behind it.
  SoundCollisionFoundation* shape = nullptr;  // owned; none for a free entry
  SoundCollisionEntry* partner = nullptr;
  uint32_t test_state = kIdle;
  uint8_t flags = 0;
  // The built-in shapes live in shape_storage, beside the entry, so a test walks memory
  // in order.
  bool shape_inline = false;
  alignas(kSoundCollisionShapeAlignment) unsigned char shape_storage[kSoundCollisionShapeStorage];

  uint32_t test_result = 0;
  SoundCollisionDesc desc{};
  uint32_t id = 0;  // 0 for a free entry
  // The effect-service handle of the entry's sound; the null handle means none.
  zk::InstanceHandle sound_handle{};
  // Kind 0.
  float level = 0;
  float directional_level = 0;
  float angle = 0;  // radians
  int32_t pitch_value = 0;
  // Kind 1.
  float environment_levels[2] = {};
  // Kind 2.
  float zone_level = 0;
  int32_t reference_count = 0;
};

class SoundCollisionManagerFoundation {
 public:
  using EntryCallback = void (*)(SoundCollisionEntry* entry, void* context);
  // Called as (2, records, count, context) once a request is done.
  using RequestDoneCallback = void (*)(uint32_t state, const SoundCollisionRecord* records, uint32_t count,
                                       void* context);

  // Entry storage, table and test queue are allocated here once; the queue holds every
  // entry, and reports a capacity of at least `max_entries` whatever `queue_capacity`
  // says. Null allocator: the global one.
  SoundCollisionManagerFoundation(uint32_t max_entries, uint32_t queue_capacity,
                                  qor::memory::AllocatorBase* allocator);
  SoundCollisionManagerFoundation(const SoundCollisionManagerFoundation&) = delete;
  SoundCollisionManagerFoundation& operator=(const SoundCollisionManagerFoundation&) = delete;
  // Deactivates the active entries (with their callbacks), deletes every shape and calls
  // the done callback of every pending remove request.
  virtual ~SoundCollisionManagerFoundation();

  // Queue a request for the next update. The records must stay valid until the done
  // callback (an add's until it is applied).
  void RequestAddCollisions(const SoundCollisionRecord* records, uint32_t count, RequestDoneCallback done,
                            void* context, const float offset[3]);
  void RequestRemoveCollisions(const SoundCollisionRecord* records, uint32_t count, RequestDoneCallback done,
                               void* context);

  // Applies the requests, tests every live entry against the listening point and
  // updates the active entries; `frames` is the step in 60 Hz frames.
  void Update(float frames);

  // Written by the owner before each update.
  void SetListeningPoint(const float point[3], float yaw);

  void SetActivatedCallback(EntryCallback callback, void* context);
  void SetDeactivatedCallback(EntryCallback callback, void* context);
  void SetUpdatedCallback(EntryCallback callback, void* context);

  qor::async::CriticalSection& lock() { return lock_; }
  int32_t max_entries() const { return max_entries_; }
  int32_t used_entries() const { return used_entries_; }
  uint32_t queue_capacity() const { return queue_.capacity(); }
  // The live entry of `id`, or null.
  SoundCollisionEntry* FindEntry(uint32_t id);
  // Table position i < used_entries() holds the live entries in ascending id order.
  SoundCollisionEntry* EntryAt(int32_t position) const { return table_[position]; }
  const util::DoublyLinkedList& active_list() const { return active_list_; }
  uint32_t pending_requests() const { return request_list_.count(); }
  // Add records refused because the table was full or their id did not ascend.
  uint32_t skipped_records() const { return skipped_records_; }

 protected:
  // Extension point for other shape kinds: a shape made with new, or null for the
  // built-in point, line and box shapes.
  virtual SoundCollisionFoundation* CreateShapeHook(uint32_t kind, const void* parameters, const float offset[3]);

 private:
  struct Callback {
    EntryCallback function = nullptr;
    void* context = nullptr;
    void operator()(SoundCollisionEntry* entry) const {
      if (function != nullptr) function(entry, context);
    }
  };

 public:
  class RequestJobFoundation : public util::DoublyLinkedList::Node {
   public:
    static constexpr uint32_t kAdd = 1;
    static constexpr uint32_t kRemove = 2;
    static constexpr uint32_t kPending = 1;
    static constexpr uint32_t kDone = 2;

    RequestJobFoundation(uint32_t job_kind, RequestDoneCallback callback, void* callback_context,
                         const SoundCollisionRecord* job_records, uint32_t job_count)
        : kind(job_kind),
          done(callback),
          context(callback_context),
          records(job_records),
          count(job_count) {}

    uint32_t kind;
    uint32_t state = kPending;
    RequestDoneCallback done;
    void* context;
    const SoundCollisionRecord* records;
    uint32_t count;
  };
  class RequestJobAddCollisions : public RequestJobFoundation {
   public:
    using RequestJobFoundation::RequestJobFoundation;
    float offset[3] = {};
  };
  class RequestJobRemoveCollisions : public RequestJobFoundation {
   public:
    using RequestJobFoundation::RequestJobFoundation;
    SoundCollisionEntry** found = nullptr;  // count entries, filled at the first application
    bool found_filled = false;
  };

 private:
  void QueueJob(RequestJobFoundation* job);
  void DeleteJob(RequestJobFoundation* job);
  void ApplyAddCollisions(RequestJobAddCollisions& job);
  void ApplyRemoveCollisions(RequestJobRemoveCollisions& job);
  void InitCollisionEntry(SoundCollisionEntry& entry, const SoundCollisionRecord& record, const float offset[3]);
  void ReleaseCollisionEntry(SoundCollisionEntry& entry);
  static void DestroyShape(SoundCollisionEntry& entry);
  void ProcessTestQueue();
  // Answers whether the entry goes back into the test queue.
  bool OnCollisionTested(SoundCollisionEntry& entry);
  // The full test of a queued entry and its handling.
  SoundCollisionTestQueue::Outcome TestQueuedEntry(uint32_t index, bool within, const float point[3]);
  // Keeps the entry's attention mark in step with its partner link and removal request.
  void SyncAttention(const SoundCollisionEntry& entry);
  uint32_t Index(const SoundCollisionEntry& entry) const;
  SoundCollisionEntry* FindPartnerCandidate(const SoundCollisionEntry& entry);
  void ActivateEntry(SoundCollisionEntry& entry);
  void DeactivateCollisionEntry(SoundCollisionEntry& entry);
  void UpdateCollisionEntry(SoundCollisionEntry& entry, const float point[3], float yaw, float frames);
  // Deactivated callback (unless the entry has a partner), then deactivation.
  void RetireActiveEntry(SoundCollisionEntry& entry);

  qor::memory::AllocatorBase* allocator_;
  float listening_point_[3] = {};
  SoundCollisionTestQueue queue_;
  qor::async::CriticalSection lock_{4000};
  int32_t max_entries_;
  int32_t used_entries_ = 0;
  float listening_yaw_ = 0;
  Callback activated_;
  Callback deactivated_;
  Callback updated_;
  SoundCollisionEntry* entries_ = nullptr;
  SoundCollisionEntry** table_ = nullptr;
  SoundCollisionEntry** scratch_ = nullptr;
  util::DoublyLinkedList request_list_;
  util::DoublyLinkedList active_list_;
  uint32_t skipped_records_ = 0;
};

}  // namespace core
