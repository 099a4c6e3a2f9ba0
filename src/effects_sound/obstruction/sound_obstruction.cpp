#include "effects_sound/obstruction/sound_obstruction.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "collision/collision_records.h"
#include "effects_sound/sound/sound_player.h"
#include "entity/move/collision_mesh_world.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"

namespace core {

using qor::math::Matrix34;
using qor::math::Vector3;
using qor::math::operator+;
using qor::math::operator-;
using qor::math::operator*;

namespace {

constexpr app::system::EffectHandle kFreeHandle{};

Vector3 Translation(const Matrix34& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

void SetTranslation(Matrix34& m, Vector3 t) {
  m.m[0][3] = t.x;
  m.m[1][3] = t.y;
  m.m[2][3] = t.z;
}

Matrix34 Identity() {
  Matrix34 m{};
  m.m[0][0] = m.m[1][1] = m.m[2][2] = 1.0f;
  return m;
}

float Length(Vector3 v) { return std::sqrt(qor::math::Dot(v, v)); }

// Plain head/tail lists with null ends.
void Append(SoundObstructionJob*& head, SoundObstructionJob*& tail, SoundObstructionJob* job) {
  job->set_previous(tail);
  job->set_next(nullptr);
  if (tail != nullptr) tail->set_next(job); else head = job;
  tail = job;
}

void InsertBefore(SoundObstructionJob*& head, SoundObstructionJob* at, SoundObstructionJob* job) {
  job->set_next(at);
  job->set_previous(at->previous());
  if (at->previous() != nullptr) at->previous()->set_next(job); else head = job;
  at->set_previous(job);
}

void InsertAfter(SoundObstructionJob*& tail, SoundObstructionJob* at, SoundObstructionJob* job) {
  job->set_previous(at);
  job->set_next(at->next());
  if (at->next() != nullptr) at->next()->set_previous(job); else tail = job;
  at->set_next(job);
}

void Unlink(SoundObstructionJob*& head, SoundObstructionJob*& tail, SoundObstructionJob* job) {
  if (job->previous() != nullptr) job->previous()->set_next(job->next()); else head = job->next();
  if (job->next() != nullptr) job->next()->set_previous(job->previous()); else tail = job->previous();
  job->set_previous(nullptr);
  job->set_next(nullptr);
}

void FreeJob(SoundObstructionJob& job) {
  job.state = kObstructionFree;
  job.handle = kFreeHandle;
  job.stop_mark.store(0, std::memory_order_relaxed);
  job.resumed_mark = 0;
  job.state_data.emitter = nullptr;
  job.state_data.apparent_set = 0;
}

bool RayBlocked(CollisionMeshWorld* world, Vector3 from, Vector3 to, const ObstructionState& s) {
  if (world == nullptr) return false;
  CollisionMeshQuery query;
  const Vector3 d = to - from;
  query.direction[0] = d.x;
  query.direction[1] = d.y;
  query.direction[2] = d.z;
  query.include_mask = s.include_mask;
  query.exclude_mask = s.exclude_mask;
  const float origin[3] = {from.x, from.y, from.z};
  zk::CollisionHitRecord hit{};
  return RaycastCollisionMeshes(*world, origin, query, &hit, 0);
}

// The detour length on one side from the results of its four rays: the direct side ray
// or the one from the side point, then the straight side ray, then the crossing one.
float SidePath(const ObstructionState& s, int side_ray, int from_side_ray, int straight_ray, int crossing_ray, float d,
               float h) {
  const float sp = s.spread;
  if (s.ray_results[side_ray] == 0 || s.ray_results[from_side_ray] == 0) return (h - d) + sp;
  if (s.ray_results[straight_ray] == 0) return 2.0f * sp - (h - d);
  if (s.ray_results[crossing_ray] == 0) return std::sqrt(4.0f * sp * sp + d * d) - d + 2.0f * sp;
  return 0.0f;
}

}  // namespace

SoundObstructionPool::SoundObstructionPool(uint32_t job_count, uint32_t ray_budget,
                                           qor::memory::AllocatorBase* allocator, CollisionMeshWorld* world,
                                           app::system::EffectService* service)
    : ray_budget_(ray_budget),
      allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()),
      world_(world),
      service_(service) {
  if (job_count == 0) return;
  void* memory = allocator_->Allocate(uint64_t{sizeof(SoundObstructionJob)} * job_count, alignof(SoundObstructionJob));
  if (memory == nullptr) return;
  jobs_ = static_cast<SoundObstructionJob*>(memory);
  for (uint32_t i = 0; i < job_count; ++i) {
    SoundObstructionJob* job = new (&jobs_[i]) SoundObstructionJob();
    job->state_data.apparent_matrix = Identity();
  }
  job_count_ = job_count;
}

SoundObstructionPool::~SoundObstructionPool() {
  qor::async::ScopedCriticalSection incoming(incoming_lock_);
  qor::async::ScopedCriticalSection active(active_lock_);
  for (uint32_t i = 0; i < job_count_; ++i) {
    SoundObstructionJob& job = jobs_[i];
    if (!job.handle.null() && service_ != nullptr) {
      // The stop takes effect at the service's next update, after the sound layer has
      // placed the player once more: a player heard from this job's apparent position
      // follows its own matrix again rather than the freed job.
      if (app::system::EffectReference ref = service_->GetInstance(job.handle); ref && ref.player != nullptr) {
        if (ref.player->GetFollowMatrix() == &job.state_data.apparent_matrix) {
          ref.player->SetFollowMatrix(job.state_data.emitter);
        }
      }
      service_->Stop(job.handle, 0.0f);
    }
    job.~SoundObstructionJob();
  }
  if (jobs_ != nullptr) allocator_->Free(jobs_);
}

void SoundObstructionPool::SetResultCallback(ResultCallback callback, void* context) {
  qor::async::ScopedCriticalSection active(active_lock_);
  callback_ = callback;
  callback_context_ = context;
}

void InitObstructionRays(ObstructionState& s, const Matrix34* emitter, const float listening_point[3], float spread,
                         uint32_t include_mask, uint32_t exclude_mask, uint32_t pattern) {
  for (uint8_t& r : s.ray_results) r = ObstructionState::kNotCast;
  s.all_blocked = 1;
  s.ratio_result = 0.0f;
  s.next_ray = 0;
  s.blocked_count = 0;
  s.include_mask = include_mask;
  s.exclude_mask = exclude_mask;
  s.spread = spread;
  s.pattern = pattern;
  s.emitter = emitter;
  s.listening_point = {listening_point[0], listening_point[1], listening_point[2]};
  s.ray_count = pattern == kObstructionFull ? 9u : 1u;
}

void SetupObstructionRays(ObstructionState& s) {
  const Vector3 e = Translation(*s.emitter);
  const Vector3 l = s.listening_point;
  s.emitter_position = e;
  s.emitter_points[0] = e;
  s.listener_points[0] = l;
  if (s.pattern != kObstructionFull) return;
  Vector3 d = l - e;
  qor::math::NormalizeVector3(d);
  s.direction = d;
  s.side = Vector3{-d.z, 0.0f, d.x} * s.spread;
  s.emitter_points[1] = e + s.side;
  s.emitter_points[2] = e - s.side;
  s.listener_points[1] = l + s.side;
  s.listener_points[2] = l - s.side;
}

void ResolveObstruction(const ObstructionState& s, float* ratio, Vector3* offset) {
  *ratio = static_cast<float>(s.blocked_count / static_cast<int32_t>(s.ray_count));
  *offset = {0.0f, 0.0f, 0.0f};
  if (s.pattern != kObstructionFull) return;
  const Vector3 e = s.emitter_position;
  const Vector3 l = s.listening_point;
  const float sp = s.spread;
  const float d = Length(l - e);
  const float h = std::sqrt(sp * sp + d * d);
  if (s.all_blocked != 0) {
    *offset = s.direction * (-4.0f * sp - d);
    return;
  }
  if (s.ray_results[0] == 0) return;
  float a = SidePath(s, 1, 3, 4, 5, d, h);
  float b = SidePath(s, 2, 6, 8, 7, d, h);
  if (std::fabs(a + b) <= FLT_EPSILON) return;
  if (std::fabs(a) <= FLT_EPSILON) {
    const float na = b + h;
    b = a;
    a = na;
  } else if (std::fabs(b) <= FLT_EPSILON) {
    const float nb = a + h;
    a = b;
    b = nb;
  }
  const float w = a / (a + b) * 2.0f;
  const Vector3 q = (Vector3{0.0f, 0.0f, 0.0f} - s.side) * w;
  Vector3 u = e + s.side + q - l;
  qor::math::NormalizeVector3(u);
  *offset = l + u * (a + b + d) - e;
}

bool CastObstructionRay(ObstructionState& s, CollisionMeshWorld* world) {
  const int32_t k = s.next_ray;
  if (k < 0 || k >= static_cast<int32_t>(s.ray_count)) return true;
  const bool blocked = RayBlocked(world, s.emitter_points[k / 3], s.listener_points[k % 3], s);
  s.ray_results[k] = blocked ? 1 : 0;
  if (blocked) ++s.blocked_count; else s.all_blocked = 0;
  s.next_ray = k + 1;
  if (s.next_ray < static_cast<int32_t>(s.ray_count) && s.ray_results[0] == 1) return false;
  Vector3 offset;
  ResolveObstruction(s, &s.ratio_result, &offset);
  s.apparent_offset = offset;
  s.blocked_target = s.ratio_result;
  if (s.apparent_set == 0) {
    s.apparent_position = s.emitter_position + offset;
    s.blocked_ratio = s.blocked_target;
    SetTranslation(s.apparent_matrix, s.apparent_position);
    s.apparent_set = 1;
  }
  return true;
}

void SmoothObstruction(ObstructionState& s) {
  const Vector3 target = Translation(*s.emitter) + s.apparent_offset;
  const Vector3 delta = target - s.apparent_position;
  const float gap2 = qor::math::Dot(delta, delta);
  if (s.position_step * s.position_step > gap2) {
    s.apparent_position = target;
  } else {
    const float gap = std::sqrt(gap2);
    s.apparent_position = s.apparent_position + delta * (s.position_step * std::fmax(1.0f, 1.0f / gap));
  }
  const float change = s.blocked_target - s.blocked_ratio;
  if (s.ratio_step * s.ratio_step > change * change) {
    s.blocked_ratio = s.blocked_target;
  } else {
    s.blocked_ratio += change > 0.0f ? s.ratio_step : -s.ratio_step;
  }
  SetTranslation(s.apparent_matrix, s.apparent_position);
}

SoundObstructionJob* FindObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle) {
  for (uint32_t i = 0; i < pool.job_count_; ++i) {
    SoundObstructionJob& job = pool.jobs_[i];
    if (job.state != kObstructionFree && job.handle == handle) return &job;
  }
  return nullptr;
}

bool AddObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle, const Matrix34* emitter,
                       const float listening_point[3], float spread, uint32_t include_mask, uint32_t exclude_mask,
                       uint32_t pattern) {
  if (emitter == nullptr) return false;
  qor::async::ScopedCriticalSection incoming(pool.incoming_lock_);
  for (uint32_t i = 0; i < pool.job_count_; ++i) {
    SoundObstructionJob& job = pool.jobs_[i];
    if (job.state != kObstructionFree) continue;
    Append(pool.incoming_head_, pool.incoming_tail_, &job);
    job.state = kObstructionRequested;
    job.stop_mark.store(0, std::memory_order_relaxed);
    job.resumed_mark = 0;
    job.handle = handle;
    job.kind = kObstructionNew;
    InitObstructionRays(job.state_data, emitter, listening_point, spread, include_mask, exclude_mask, pattern);
    return true;
  }
  return false;
}

bool RefreshObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle, const Matrix34* emitter,
                           const float listening_point[3], float spread, uint32_t include_mask, uint32_t exclude_mask,
                           uint32_t pattern) {
  if (emitter == nullptr) return false;
  qor::async::ScopedCriticalSection incoming(pool.incoming_lock_);
  SoundObstructionJob* job = FindObstructionJob(pool, handle);
  if (job == nullptr) return false;
  job->state = kObstructionRequested;
  job->stop_mark.store(0, std::memory_order_relaxed);
  // The sound was resumed at the job's first result; a re-test does not resume it again,
  // which would undo a pause made since.
  job->kind = kObstructionRefresh;
  InitObstructionRays(job->state_data, emitter, listening_point, spread, include_mask, exclude_mask, pattern);
  return true;
}

void CancelObstructionJob(SoundObstructionPool& pool, app::system::EffectHandle handle) {
  // The incoming lock only: the update holds the active lock while it takes the incoming
  // one, so taking both here could deadlock against an update on another thread.
  qor::async::ScopedCriticalSection incoming(pool.incoming_lock_);
  SoundObstructionJob* job = FindObstructionJob(pool, handle);
  if (job != nullptr) job->stop_mark.store(1, std::memory_order_release);
}

void UpdateObstructionJobs(SoundObstructionPool& pool) {
  {
    qor::async::ScopedCriticalSection incoming(pool.incoming_lock_);
    qor::async::ScopedCriticalSection active(pool.active_lock_);
    while (SoundObstructionJob* job = pool.incoming_head_) {
      Unlink(pool.incoming_head_, pool.incoming_tail_, job);
      SoundObstructionJob* head = pool.active_head_;
      if (job->stop_mark.load(std::memory_order_acquire) != 0) {
        FreeJob(*job);
      } else if (job->kind == kObstructionRefresh) {
        Append(pool.active_head_, pool.active_tail_, job);
      } else if (head == nullptr) {
        Append(pool.active_head_, pool.active_tail_, job);
      } else if (head->state_data.next_ray < 1) {
        InsertBefore(pool.active_head_, head, job);
      } else {
        InsertAfter(pool.active_tail_, head, job);
      }
    }
  }

  qor::async::ScopedCriticalSection active(pool.active_lock_);
  uint32_t casts = 0;
  SoundObstructionJob* job = pool.active_head_;
  while (job != nullptr) {
    SoundObstructionJob* next = job->next();
    bool resume = false;
    bool report = false;
    ObstructionResult result{};
    app::system::EffectHandle handle;
    {
      qor::async::ScopedCriticalSection incoming(pool.incoming_lock_);
      ObstructionState& s = job->state_data;
      if (job->stop_mark.load(std::memory_order_acquire) != 0) {
        Unlink(pool.active_head_, pool.active_tail_, job);
        FreeJob(*job);
        job = next;
        continue;
      }
      if ((job->state == kObstructionRequested || job->state == kObstructionTesting) &&
          static_cast<int32_t>(s.ray_count) - s.next_ray > 0) {
        const int32_t remaining = static_cast<int32_t>(s.ray_count) - s.next_ray;
        for (int32_t steps = 0; steps < remaining && casts < pool.ray_budget_; ++steps) {
          ++casts;
          const Vector3 t = s.emitter != nullptr ? Translation(*s.emitter) : Vector3{0.0f, 0.0f, 0.0f};
          if (job->state == kObstructionRequested && t.x == 0.0f && t.y == 0.0f && t.z == 0.0f) continue;
          job->state = kObstructionTesting;
          if (s.next_ray < 1) SetupObstructionRays(s);
          if (CastObstructionRay(s, pool.world_)) {
            job->state = kObstructionDone;
            break;
          }
        }
      }
      if (job->state == kObstructionDone) {
        handle = job->handle;
        resume = job->resumed_mark == 0;
        job->resumed_mark = 1;
        if (s.apparent_set != 0) SmoothObstruction(s);
        result = {s.emitter, &s.apparent_matrix, s.blocked_ratio};
        report = pool.callback_ != nullptr;
      }
    }
    if (resume && pool.service_ != nullptr) pool.service_->Resume(handle, 0.0f);
    if (report && pool.callback_(handle, result, pool.callback_context_)) {
      qor::async::ScopedCriticalSection incoming(pool.incoming_lock_);
      Unlink(pool.active_head_, pool.active_tail_, job);
      FreeJob(*job);
    }
    job = next;
  }
}

}  // namespace core
