#pragma once
// Obstruction of positioned sounds: a fixed pool of jobs, each casting a few rays through
// the cling collision meshes from a sound's emitter to the listening point. A finished test
// gives a blocked ratio (1 when every ray of the pattern was blocked) and an apparent
// position around the obstacle; both are smoothed over updates and handed to the owner's
// result callback. At most `ray budget` rays are cast per update over all jobs.
//
// Requests (add, refresh, cancel) may come from any thread and take the incoming lock only.
// The update holds the active lock while it walks the active list and takes the incoming
// lock around the work on each job, never around the owner's callback or a call into the
// effect service.
#include <atomic>
#include <cstdint>

#include "effects_sound/service/effect_service.h"
#include "runtime/async/critical_section.h"
#include "runtime/math/math_types.h"
#include "runtime/util/linked_list_node.h"

namespace qor::memory {
class AllocatorBase;
}

namespace core {

class CollisionMeshWorld;

enum ObstructionPattern : uint32_t { kObstructionSingle = 0, kObstructionFull = 2 };

enum ObstructionJobState : uint32_t {
  kObstructionFree = 0,
  kObstructionRequested = 1,
  kObstructionTesting = 2,
  kObstructionDone = 3,
};

enum ObstructionJobKind : uint32_t { kObstructionNew = 0, kObstructionRefresh = 1 };

struct ObstructionState {
  static constexpr uint8_t kNotCast = 0xFF;

  const qor::math::Matrix34* emitter = nullptr;  // not owned; read every update
  qor::math::Vector3 apparent_offset{};          // apparent position - emitter, last test
  qor::math::Vector3 apparent_position{};        // smoothed
  qor::math::Matrix34 apparent_matrix{};         // identity basis, translation = apparent position
  float blocked_target = 0.0f;
  float blocked_ratio = 0.0f;  // smoothed
  float position_step = 0.1f;
  float ratio_step = 0.04f;
  uint32_t pattern = kObstructionSingle;
  uint32_t ray_count = 1;
  qor::math::Vector3 listening_point{};
  uint32_t include_mask = 0;
  uint32_t exclude_mask = 0;
  float spread = 0.0f;
  // Working values of the running test.
  qor::math::Vector3 emitter_position{};
  qor::math::Vector3 direction{};
  qor::math::Vector3 side{};
  qor::math::Vector3 emitter_points[3]{};
  qor::math::Vector3 listener_points[3]{};
  float ratio_result = 0.0f;
  int32_t next_ray = 0;
  int32_t blocked_count = 0;
  uint8_t ray_results[9] = {kNotCast, kNotCast, kNotCast, kNotCast, kNotCast, kNotCast, kNotCast, kNotCast, kNotCast};
  uint8_t all_blocked = 0;
  uint8_t apparent_set = 0;
};

class SoundObstructionJob : public qor::util::TLinkedListNode<SoundObstructionJob> {
 public:
  ObstructionState state_data;
  app::system::EffectHandle handle{};  // index 0xFFFFFFFF when free
  uint32_t state = kObstructionFree;
  uint32_t kind = kObstructionNew;
  std::atomic<uint8_t> stop_mark{0};  // set by a cancel under the incoming lock only
  uint8_t resumed_mark = 0;
};

// What the owner hears about a finished job. The apparent matrix lives in the job and
// stays valid (a sound may follow it) as long as the pool.
struct ObstructionResult {
  const qor::math::Matrix34* emitter;
  const qor::math::Matrix34* apparent;
  float blocked_ratio;
};

class SoundObstructionPool {
 public:
  // Answers true when the job is finished (its sound is gone) and may be freed.
  using ResultCallback = bool (*)(app::system::EffectHandle handle, const ObstructionResult& result, void* context);

  // `world` is the collision-mesh world the rays are cast through (none: every ray is
  // clear); `service` resumes tested sounds and stops the sounds of the jobs left at
  // destruction (none: neither). Memory comes from `allocator`, the global one when null.
  SoundObstructionPool(uint32_t job_count, uint32_t ray_budget, qor::memory::AllocatorBase* allocator,
                       CollisionMeshWorld* world = nullptr, app::system::EffectService* service = nullptr);
  ~SoundObstructionPool();
  SoundObstructionPool(const SoundObstructionPool&) = delete;
  SoundObstructionPool& operator=(const SoundObstructionPool&) = delete;

  // Must be set before any job is added.
  void SetResultCallback(ResultCallback callback, void* context);

  // State for tests and diagnostics (read between updates).
  uint32_t job_count() const { return job_count_; }
  uint32_t ray_budget() const { return ray_budget_; }
  const SoundObstructionJob& job(uint32_t i) const { return jobs_[i]; }
  const SoundObstructionJob* incoming_head() const { return incoming_head_; }
  const SoundObstructionJob* active_head() const { return active_head_; }

 private:
  friend bool AddObstructionJob(SoundObstructionPool&, app::system::EffectHandle, const qor::math::Matrix34*,
                                const float[3], float, uint32_t, uint32_t, uint32_t);
  friend bool RefreshObstructionJob(SoundObstructionPool&, app::system::EffectHandle, const qor::math::Matrix34*,
                                    const float[3], float, uint32_t, uint32_t, uint32_t);
  friend void CancelObstructionJob(SoundObstructionPool&, app::system::EffectHandle);
  friend SoundObstructionJob* FindObstructionJob(SoundObstructionPool&, app::system::EffectHandle);
  friend void UpdateObstructionJobs(SoundObstructionPool&);

  qor::async::CriticalSection incoming_lock_{4000};
  qor::async::CriticalSection active_lock_{4000};
  SoundObstructionJob* jobs_ = nullptr;
  uint32_t job_count_ = 0;
  uint32_t ray_budget_ = 0;
  SoundObstructionJob* incoming_head_ = nullptr;
  SoundObstructionJob* incoming_tail_ = nullptr;
  SoundObstructionJob* active_head_ = nullptr;
  SoundObstructionJob* active_tail_ = nullptr;
  ResultCallback callback_ = nullptr;
  void* callback_context_ = nullptr;
  qor::memory::AllocatorBase* allocator_;
  CollisionMeshWorld* world_;
  app::system::EffectService* service_;
};

// Takes the first free job for the sound and queues it as new; false when none is free.
bool AddObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle, const qor::math::Matrix34* emitter,
                       const float listening_point[3], float spread, uint32_t include_mask, uint32_t exclude_mask,
                       uint32_t pattern);
// Asks the sound's job for a new test; false when the sound has none.
bool RefreshObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle,
                           const qor::math::Matrix34* emitter, const float listening_point[3], float spread,
                           uint32_t include_mask, uint32_t exclude_mask, uint32_t pattern);
// Marks the sound's job to be freed by the next update, before any further ray.
void CancelObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle);
// The first job in use for the handle, or null. Call under the incoming lock or between updates.
SoundObstructionJob* FindObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle);
void UpdateObstructionJobs(SoundObstructionPool& pool);

// The steps of one test, exposed for the tests of their geometry.
void InitObstructionRays(ObstructionState& s, const qor::math::Matrix34* emitter, const float listening_point[3],
                         float spread, uint32_t include_mask, uint32_t exclude_mask, uint32_t pattern);
void SetupObstructionRays(ObstructionState& s);
// Casts the next ray; true when the test has ended (its result then taken over).
bool CastObstructionRay(ObstructionState& s, CollisionMeshWorld* world);
// The ratio and apparent offset of the rays cast so far.
void ResolveObstruction(const ObstructionState& s, float* ratio, qor::math::Vector3* offset);
void SmoothObstruction(ObstructionState& s);

}  // namespace core
