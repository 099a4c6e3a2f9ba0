#include "actors/actor_physics.h"

#include <algorithm>

namespace app::actor::ActorPhysics {

void Job::StartBlend(float frames) {
  // A running blend that ends sooner wins: a caller asking for a slower change must not
  // stretch one already under way.
  const bool running = blend_frames > 0.0f && blend_elapsed < blend_frames;
  const float remaining = running ? blend_frames - blend_elapsed : 0.0f;
  const float wanted = frames > 0.0f ? frames : 0.0f;
  const float length = running ? std::min(remaining, wanted) : wanted;
  blend_start_weight_ = weight;
  blend_elapsed = 0.0f;
  blend_frames = length;
  end_flag = 0;
  if (length <= 0.0f) {
    weight = active != 0 ? 1.0f : 0.0f;
    blend_frames = 0.0f;
    end_flag = active == 0;
  }
}

void Job::Enable(uint32_t bits, float frames) {
  disable_bits &= ~bits;
  if (disable_bits != 0 || active != 0) return;
  active = 1;
  StartBlend(frames);
}

void Job::Disable(uint32_t bits, float frames) {
  const bool was_on = disable_bits == 0;
  disable_bits |= bits;
  if (!was_on || active == 0) return;
  active = 0;
  StartBlend(frames);
}

void Job::SetIKTarget(IKTargetCallback callback, float max_angle_per_frame, void* context) {
  ik_target = callback;
  ik_context = context;
  ik_max_angle = max_angle_per_frame;
}

void Job::Step(float frames) {
  if (blend_frames <= 0.0f) return;
  blend_elapsed = std::min(blend_elapsed + frames, blend_frames);
  const float t = blend_elapsed / blend_frames;
  const float goal = active != 0 ? 1.0f : 0.0f;
  weight = blend_start_weight_ + (goal - blend_start_weight_) * t;
  if (blend_elapsed >= blend_frames) {
    blend_frames = 0.0f;
    blend_elapsed = 0.0f;
    end_flag = active == 0;
  }
}

Job* JobList::Add(std::unique_ptr<Job> job) {
  jobs_.push_back(std::move(job));
  return jobs_.back().get();
}

Job* JobList::Find(uint32_t kind) const {
  for (const auto& job : jobs_)
    if (job->kind == kind) return job.get();
  return nullptr;
}

bool JobList::Remove(const Job* job) {
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    if (it->get() != job) continue;
    jobs_.erase(it);
    return true;
  }
  return false;
}

}  // namespace app::actor::ActorPhysics

namespace app::actor {

ActorPhysics::Job* FindPhysicsJob(const ActorPhysics::JobList* list, uint32_t kind) {
  return list != nullptr ? list->Find(kind) : nullptr;
}

void SuspendPhysicsJobs(ActorPhysics::JobList* list, uint32_t bits) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count(); ++i) list->at(i)->Disable(bits, 0.0f);
}

void ResumePhysicsJobs(ActorPhysics::JobList* list, uint32_t bits) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count(); ++i) list->at(i)->Enable(bits, 0.0f);
}

void SetIKTarget(ActorPhysics::Job* job, ActorPhysics::IKTargetCallback callback, float max_angle_per_frame,
                 void* context) {
  if (job != nullptr) job->SetIKTarget(callback, max_angle_per_frame, context);
}

bool UpdatePhysicsJobs(ActorPhysics::JobList* list, float frames, float seconds) {
  if (list == nullptr) return false;
  bool wants_hierarchy = false;
  for (uint32_t i = 0; i < list->count(); ++i) wants_hierarchy |= list->at(i)->Update(frames, seconds);
  return wants_hierarchy;
}

void RunPhysicsJobsAfterHierarchy(ActorPhysics::JobList* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count(); ++i) list->at(i)->AfterHierarchy();
}

}  // namespace app::actor
