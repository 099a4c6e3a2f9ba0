#pragma once
// The actor's physics jobs (inverse kinematics, cloth, look-at): each job runs while no
// disable bit is set and blends in and out over a number of frames.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/name_hash.h"

namespace app::actor::ActorPhysics {

// Kind keys: the NameHash of the job class's name.
inline constexpr uint32_t kLieDownIK = qor::util::NameHashConst("app::actor::ActorPhysics::LieDownIK");
inline constexpr uint32_t kCloth = qor::util::NameHashConst("app::actor::ActorPhysics::Cloth");
// A disable bit no caller of the game uses, free for a job's own suspension.
inline constexpr uint32_t kSuspendBit = 0x80000000u;

// Writes the point an IK job should reach this frame; false when there is none.
using IKTargetCallback = bool (*)(void* context, float out_point[3]);

class Job {
 public:
  explicit Job(uint32_t kind) : kind(kind) {}
  virtual ~Job() = default;

  // Clears the bits; when none is left the job turns on. A blend already running and
  // shorter than `blend_frames` is kept.
  void Enable(uint32_t bits, float blend_frames);
  // Sets the bits; the job turns off, with the same rule for the blend.
  void Disable(uint32_t bits, float blend_frames);
  void SetIKTarget(IKTargetCallback callback, float max_angle_per_frame, void* context);
  // Advances the blend by frames; the weight follows it toward the active state.
  void Step(float frames);
  // The job's share of its owner's update, once a frame: `frames` of game time (1/60 s
  // each), `seconds` the same span. The base advances the blend. True when the job has
  // node work waiting for the owner's next hierarchy refresh (AfterHierarchy).
  virtual bool Update(float frames, float seconds) {
    (void)seconds;
    Step(frames);
    return false;
  }
  // Runs right after the owner's hierarchy was refreshed, on the thread that refreshed it:
  // the one place a job may rewrite its model's node matrices. Nothing for a job that
  // moves no nodes (blend-only jobs such as the IK targets).
  virtual void AfterHierarchy() {}
  // On: no disable bit is set and the active byte is set.
  bool IsOn() const { return disable_bits == 0 && active != 0; }

  uint32_t kind;
  uint32_t disable_bits = 0;
  float blend_frames = 0.0f;  // length of the running blend, 0 = none
  float blend_elapsed = 0.0f;
  float weight = 1.0f;  // 0 off .. 1 fully on
  uint8_t active = 1;
  uint8_t end_flag = 0;  // the last blend-out finished
  IKTargetCallback ik_target = nullptr;
  void* ik_context = nullptr;
  float ik_max_angle = 0.0f;

 private:
  void StartBlend(float frames);
  float blend_start_weight_ = 1.0f;
};

class JobList {
 public:
  // Takes ownership; answers the job.
  Job* Add(std::unique_ptr<Job> job);
  Job* Find(uint32_t kind) const;
  // Deletes the job when the list holds it; false otherwise.
  bool Remove(const Job* job);
  void Clear() { jobs_.clear(); }
  uint32_t count() const { return static_cast<uint32_t>(jobs_.size()); }
  Job* at(uint32_t i) const { return jobs_[i].get(); }

 private:
  std::vector<std::unique_ptr<Job>> jobs_;
};

}  // namespace app::actor::ActorPhysics

namespace app::actor {

// The first job of that kind, or null.
ActorPhysics::Job* FindPhysicsJob(const ActorPhysics::JobList* list, uint32_t kind);
// Disable (enable) every job of the list, whatever its kind, with the disable bits
// `bits`, at once.
void SuspendPhysicsJobs(ActorPhysics::JobList* list, uint32_t bits);
void ResumePhysicsJobs(ActorPhysics::JobList* list, uint32_t bits);
inline ActorPhysics::Job* FindPhysicsJobDBF3(const ActorPhysics::JobList* list) {
  return FindPhysicsJob(list, 0xDBF3078Au);
}
void SetIKTarget(ActorPhysics::Job* job, ActorPhysics::IKTargetCallback callback, float max_angle_per_frame,
                 void* context);
// The owner's per-frame step of its jobs (Job::Update, in list order); true when any job
// waits for the hierarchy refresh. Our own design: no Part gives this loop, only that the
// jobs update during the owner's update.
bool UpdatePhysicsJobs(ActorPhysics::JobList* list, float frames, float seconds);
// Job::AfterHierarchy of every job, in list order.
void RunPhysicsJobsAfterHierarchy(ActorPhysics::JobList* list);

}  // namespace app::actor
