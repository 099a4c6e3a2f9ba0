#pragma once
// The engine-side base of the game's sound manager. Under one re-entrant lock it forwards
// the listener to the sound layer, derives the listening point placed sounds and
// obstruction use, owns the sound collision manager and applies its entries (2-D sounds,
// environment sends and DSP snapshots, AISAC zones), and applies the results of an
// attached obstruction pool to the played sounds. Its update steps the collision manager,
// then the pool, then the sound layer.
//
// The update is expected to run under the effect service's lock (the service's per-frame
// work): the callbacks call back into the service, and plays on other threads reach
// RequestObstruction with the service lock held.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "effects_sound/obstruction/sound_obstruction.h"
#include "effects_sound/service/effect_service.h"
#include "effects_sound/sound_area/sound_collision_manager.h"
#include "runtime/async/critical_section.h"
#include "runtime/math/math_types.h"

namespace qor::memory {
class AllocatorBase;
}

namespace core {

struct AisacZoneRecord {
  uint32_t zone_mask = 0;
  uint32_t control_id = 0;
  float value = 0.0f;
  bool free() const { return zone_mask == 0 && control_id == 0; }
};

// The listening point placed sounds are tested against and its yaw.
struct ListeningPoint {
  qor::math::Vector3 point{};
  float yaw = 0.0f;
};

class SoundManagerFoundation {
 public:
  static constexpr uint32_t kPlacedSoundGroup = SoundCollisionDesc::kSoundGroup;
  static constexpr uint32_t kObstructionInclude = 4;
  static constexpr uint32_t kObstructionExclude = 0x301;
  static constexpr float kObstructionSpread = 1.0f;

  // `service` plays, stops and looks up the sounds (none: no collision sound plays and
  // every obstruction result releases its job). Memory comes from `allocator`, the
  // global one when null.
  SoundManagerFoundation(qor::memory::AllocatorBase* allocator, app::system::EffectService* service);
  virtual ~SoundManagerFoundation();
  SoundManagerFoundation(const SoundManagerFoundation&) = delete;
  SoundManagerFoundation& operator=(const SoundManagerFoundation&) = delete;

  // `frames` is the elapsed time in 60 Hz frames.
  virtual void UpdateSoundManager(float frames);
  // A cue gets an obstruction job only when it lists this category.
  virtual int32_t GetObstructionCategoryId() const { return -1; }
  // Receives the blocked ratio of an obstructed sound.
  virtual int32_t GetObstructionAisacId() const { return -1; }
  // Receive 1 - level, 1 - directional level and the normalised angle of a collision sound.
  virtual int32_t GetLevelAisacId() const { return -1; }
  virtual int32_t GetDirectionalLevelAisacId() const { return -1; }
  virtual int32_t GetAngleAisacId() const { return -1; }

  void SetListenerFactors(float a, float b);
  void AttachDspBusSetting(const char* name);
  void SetListenerTransform(const qor::math::Matrix34& matrix);
  void SetListenerVector(const qor::math::Vector3& vector);
  void SetGameVariable(uint32_t id, float value);

  void CreateCollisionManager(uint32_t max_entries, uint32_t queue_capacity);
  void DestroyCollisionManager();
  void AttachObstructionPool(SoundObstructionPool* pool, float radius);
  void DetachObstructionPool();

  void RequestAddCollisions(const SoundCollisionRecord* records, uint32_t count,
                            SoundCollisionManagerFoundation::RequestDoneCallback done, void* context,
                            const float offset[3]);
  void RequestRemoveCollisions(const SoundCollisionRecord* records, uint32_t count,
                               SoundCollisionManagerFoundation::RequestDoneCallback done, void* context);

  // Queues an obstruction job for a sound the service started at `matrix`. True only when
  // the sound needed one and no job was free (the service then stops it). Any thread.
  bool RequestObstruction(app::system::EffectHandle handle, uint32_t bank, uint32_t cue,
                          const qor::math::Matrix34* matrix);
  void CancelObstruction(app::system::EffectHandle handle);

  // The listening point from the sound layer's listener: focus + (position - focus) x
  // the listening factor, with the yaw of position - focus.
  static ListeningPoint ComputeListeningPoint();

  // The allocator its memory comes from (the global one when none was given).
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

  // State for tests and diagnostics.
  qor::async::CriticalSection& lock() { return lock_; }
  SoundCollisionManagerFoundation* collision_manager() const { return collisions_; }
  SoundObstructionPool* pool() const { return pool_.load(std::memory_order_acquire); }
  float audible_radius2() const { return audible_radius2_; }
  const AisacZoneRecord& zone_record(uint32_t i) const { return zones_[i & 3]; }
  uint32_t current_snapshot() const { return current_snapshot_; }
  // The obstruction test point: the listening point, never below the listener focus.
  qor::math::Vector3 ObstructionPoint() const;

 private:
  static void OnCollisionActivated(SoundCollisionEntry* entry, void* context);
  static void OnCollisionDeactivated(SoundCollisionEntry* entry, void* context);
  static void OnCollisionUpdated(SoundCollisionEntry* entry, void* context);
  static bool OnObstructionResult(app::system::EffectHandle handle, const ObstructionResult& result, void* context);

  void StartCollisionSound(SoundCollisionEntry& entry);
  void ApplyCollisionSoundControls(const SoundCollisionEntry& entry, app::system::SoundPlayer& player);
  void ApplySnapshot(const SoundCollisionDesc& desc);
  void SetSends(const SoundCollisionEntry& entry, bool clear);
  AisacZoneRecord* FindZoneRecord(const SoundCollisionDesc& desc);
  void ResetSoundEnvironment();
  // Recomputes the cached obstruction point from the sound layer's listener.
  void RefreshObstructionPoint();
  uint32_t ObstructionPattern(const qor::math::Vector3& emitter, const qor::math::Vector3& point) const;

  qor::memory::AllocatorBase* allocator_;
  app::system::EffectService* service_;
  qor::async::CriticalSection lock_{4000};
  // Read by requests from any thread without the manager's lock.
  std::atomic<SoundObstructionPool*> pool_{nullptr};
  float audible_radius2_ = 100.0f;
  SoundCollisionManagerFoundation* collisions_ = nullptr;
  AisacZoneRecord zones_[4];
  uint32_t current_snapshot_ = 0;
  // The obstruction point as of the last listener change, read by requests from any
  // thread without the manager's lock.
  mutable std::mutex point_mutex_;
  qor::math::Vector3 obstruction_point_{};
};

}  // namespace core
