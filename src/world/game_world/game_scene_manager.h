#pragma once
// Pause requests of kinds 1-9 that stop and resume parts of the running scene: the
// effects by group mask, the tick manager's and the entity task manager's run masks,
// the camera manager's pause mask, rendering and actor collision. Requests are queued
// and take effect at the next Update; the active pauses stack by kind, each new one of a
// higher kind than the newest active one. Six pending and six active requests at most.
#include <cstdint>

#include "runtime/async/critical_section.h"

namespace app::system {

class EffectService;

// The kinds the action world and the enemy manager use.
enum ScenePauseKind : uint32_t {
  kScenePauseCharacter = 1,
  kScenePauseScript = 4,
  kScenePauseEnemyDefeat = 6,
  kScenePauseExclusiveScene = 7,
  kScenePauseMenu = 8,
  kScenePausePhotoEdit = 9,
};

// What a pause stops. The default targets are the running game's services (each
// skipped while it does not exist); tests install their own.
class ScenePauseTargets {
 public:
  virtual ~ScenePauseTargets() = default;
  virtual void PauseEffects(uint64_t mask) = 0;
  virtual void ResumeEffects(uint64_t mask) = 0;
  virtual void HideEffects(uint64_t mask) = 0;
  virtual void ShowEffects(uint64_t mask) = 0;
  virtual void SetCameraPauseMask(uint64_t mask) = 0;
  // Both the tick manager's and the entity task manager's.
  virtual void SetRunMasks(uint64_t mask) = 0;
  virtual void SetRenderingSuspended(bool suspended) = 0;
  virtual void SetActorCollisionSuspended(bool suspended) = 0;
  virtual void SetEntityTimeScale(float scale) = 0;
};

// The default targets over the tick manager, the entity framework's task manager and
// system, the render commands, the actor collision manager, and the effect service and
// camera manager given here (none until set).
ScenePauseTargets* DefaultScenePauseTargets();
void SetScenePauseEffectService(EffectService* service);
void SetScenePauseCameraManager(void* camera_manager);  // a core::CameraManager

class GameSceneManager {
 public:
  static constexpr uint32_t kSlotCount = 6;
  static constexpr uint64_t kAllBits = ~uint64_t{0};

  // Asked when the request is about to become active; true refuses it.
  using AcceptCallback = bool (*)(uint32_t id, void* owner, uint32_t* kind);
  using ReleaseCallback = void (*)(uint32_t id, uint64_t argument);
  // The world's callbacks before the manager's own work; false skips that work.
  using PauseCallback = bool (*)(void* context, uint32_t kind);

  // Null targets take DefaultScenePauseTargets().
  explicit GameSceneManager(ScenePauseTargets* targets = nullptr);
  virtual ~GameSceneManager() = default;
  GameSceneManager(const GameSceneManager&) = delete;
  GameSceneManager& operator=(const GameSceneManager&) = delete;

  // False, queueing nothing, when all six request slots are taken or the kind is not 1-9.
  bool RequestPause(uint32_t kind, uint32_t id, AcceptCallback accept, void* owner);
  bool ReleasePause(uint32_t id, ReleaseCallback release, uint64_t argument);
  // Sets the entity system's time scale, then ends released pauses and activates at
  // most one pending request (while a work slot is free).
  virtual void Update(float time_scale);
  // Ends every active pause (without release callbacks) and drops every pending request.
  void ReleaseAll();
  void SetPauseCallbacks(PauseCallback begin, PauseCallback end, void* context);

  // State for tests and diagnostics.
  uint32_t pending_count();
  uint32_t active_count();
  // Kind of the newest active request, 0 when none.
  uint32_t newest_active_kind();

 private:
  struct Request {
    Request* previous;
    Request* next;
    uint32_t kind;  // 0 = free slot
    uint32_t id;
    AcceptCallback accept;
    ReleaseCallback release;
    void* owner;
    uint64_t argument;
    uint8_t releasing;
  };
  struct List {
    Request* head = nullptr;
    Request* tail = nullptr;
    void Append(Request* r);
    void Unlink(Request* r);
  };
  void BeginPause(uint32_t kind);
  void EndPause(uint32_t kind);
  Request* FreeSlot(Request* slots);

  ScenePauseTargets* targets_;
  qor::async::CriticalSection lock_{4000};
  List pending_;
  Request requests_[kSlotCount] = {};
  List active_;
  Request works_[kSlotCount] = {};
  PauseCallback begin_ = nullptr;
  PauseCallback end_ = nullptr;
  void* callback_context_ = nullptr;
};

}  // namespace app::system
