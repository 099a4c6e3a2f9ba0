#pragma once
// The application's camera manager: two views and nine camera slots, the ticker
// "CameraSystem" (phase 5, after "CollisionStatus") that updates the cameras once a frame,
// and camera shakes with distance falloff and priorities. Shake requests come from any
// thread and take the manager's lock; the update runs in the ticker without it.
#include <cstdint>
#include <memory>

#include "engine/tick/tick_proxy.h"
#include "entity/camera/camera_manager.h"
#include "runtime/async/critical_section.h"
#include "runtime/math/math_types.h"

namespace zk {
class TickProxyTray;
}

namespace app::system {

class Database;

class GameCameraManager : public core::CameraManager {
 public:
  static constexpr uint32_t kViewCount = 2;
  static constexpr uint32_t kCameraCount = 9;
  static constexpr uint32_t kNoCameraState = 10;
  static constexpr uint32_t kCollisionInclude = 37;
  static constexpr uint32_t kCollisionExclude = 256;

  struct ShakeRecord {
    qor::math::Vector3 source_position{0.0f, 0.0f, 0.0f};
    int32_t priority = 0;
    float amplitude = 0.0f;
    float strength = 0.0f;
    float outer_radius = 0.0f;
    float inner_radius = 0.0f;
    uint32_t source_actor_id = 0;
    int32_t kind = 0;
    uint8_t active = 0;
    uint8_t flag = 0;
  };
  struct ShakeKind {
    uint32_t view;
    uint32_t camera_mask;
  };
  static constexpr uint32_t kShakeKindCount = 2;
  static const ShakeKind kShakeKinds[kShakeKindCount];

  class SystemTicker : public zk::TickProxy {
   public:
    static const zk::TypeTag kTypeTag;
    static constexpr const char* kName = "CameraSystem";
    static constexpr uint32_t kPhase = 5;
    explicit SystemTicker(GameCameraManager* manager) : zk::TickProxy(kName, kPhase), manager_(manager) {}
    bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::TickProxy::IsA(tag); }
    void Tick(const zk::TickArgument& argument) override;

   private:
    GameCameraManager* manager_;
  };

  // `tray` (the tick manager; may be null for tests that tick by hand) receives the
  // ticker, made to run after "CollisionStatus" when that is there. `database` (may be
  // null) gives the shake presets and entries.
  GameCameraManager(qor::memory::AllocatorBase* allocator, zk::TickProxyTray* tray, const Database* database);
  ~GameCameraManager() override;

  // Shake falloff per view, then the base's camera views, blends, sweeps and shakes.
  void Update(float frames) override;
  // The ticker's work: the cameras' own updates, then Update.
  void Tick(float step_seconds);

  // The camera slot view v shows, kNoCameraState when none.
  uint32_t GetCameraState(uint32_t view) const;

  // `source_position` null: no fixed position. Kinds other than 0 and 1 are ignored.
  void RequestShake(uint32_t kind, float outer_radius, float inner_radius, float duration, uint32_t pattern,
                    float amplitude, int32_t priority, uint32_t source_actor_id,
                    const qor::math::Vector3* source_position, uint8_t flag);
  // The amplitude from the game system values' presets (five per pattern). Hits shake by
  // id, so no caller in the game asks for a preset.
  void RequestShakePreset(uint32_t kind, uint32_t source_actor_id, float outer_radius, float inner_radius,
                          uint32_t pattern, uint32_t preset_index, int32_t priority, float duration, uint8_t flag);
  // Entries 0-7 of the game system values; -1 and ids past the table do nothing.
  void RequestShakeById(int32_t shake_id, const qor::math::Vector3* source_position);
  void StopShake(uint32_t kind, float fade_time);
  void OnViewResized(uint32_t width, uint32_t height);

  float time_scale() const { return time_scale_; }
  void set_time_scale(float scale) { time_scale_ = scale; }
  ShakeRecord shake(uint32_t view) const;
  SystemTicker* ticker() const { return ticker_.get(); }

 private:
  // Falloff 0..1 of a source at distance d.
  static float Falloff(float d, float outer, float inner);
  bool ViewCameraPosition(uint32_t view, qor::math::Vector3* out) const;
  static bool ActorPosition(uint32_t actor_id, qor::math::Vector3* out);

  std::unique_ptr<SystemTicker> ticker_;
  const Database* database_;
  float time_scale_ = 1.0f;
  ShakeRecord shakes_[kViewCount];
  mutable qor::async::CriticalSection lock_{4000};
};

}  // namespace app::system
