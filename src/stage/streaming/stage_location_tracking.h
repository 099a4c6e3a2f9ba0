#pragma once
// The stage manager's area tracking, run once a frame from the action world's update:
// which location areas hold the listener and which the camera; the areas' entering flags;
// the announcement of a newly entered place (once per 60 seconds per place); and the
// ambient effect of the camera's area, cross-faded when it changes.
#include <cstdint>
#include <vector>

#include "effects_sound/service/effect_service.h"

namespace core {
class CameraManager;
}

namespace app::game {

class StageLocationArea;
class StageManager;

class LocationAreaTracking {
 public:
  static constexpr float kVisitSeconds = 60.0f;
  // Visited-slot flags.
  static constexpr uint8_t kSeenThisFrame = 1;
  static constexpr uint8_t kAwaySinceFirstSeen = 2;

  explicit LocationAreaTracking(StageManager* manager);
  ~LocationAreaTracking();
  LocationAreaTracking(const LocationAreaTracking&) = delete;
  LocationAreaTracking& operator=(const LocationAreaTracking&) = delete;

  void Update(float time_step, const float* listener, bool suppress);
  void RequestRefresh() { refresh_ = 1; }
  // Clears the refresh request and forgets the collected areas, the visits, the
  // announcement and the forced ambient effect.
  void DisableRefresh();
  // Both ambient effects stop at once (the manager's destruction).
  void StopAmbientEffects();

  // The camera manager whose view-0 camera is the camera point (none: the camera point
  // is not moved). Installed by the action world with its cameras while it is attached
  // to the stage.
  void set_camera_manager(const core::CameraManager* cameras) { cameras_ = cameras; }
  const core::CameraManager* camera_manager() const { return cameras_; }
  // Ambient effects play through the actors' effect service.
  void SetForcedAmbientEffect(uint32_t id, bool use) {
    forced_ambient_ = id;
    use_forced_ambient_ = use ? 1 : 0;
  }

  // State.
  bool refresh() const { return refresh_ != 0; }
  uint32_t announced_location() const { return announced_location_; }
  uint32_t announced_value() const { return announced_value_; }
  bool new_place() const { return new_place_ != 0; }
  // The areas that held the listener in the last update (valid until the next update of
  // the stage manager).
  const std::vector<StageLocationArea*>& collected() const { return collected_; }
  uint32_t current_ambient_id() const { return current_id_; }
  uint32_t fading_ambient_id() const { return fading_id_; }
  system::EffectHandle current_ambient() const { return current_; }
  system::EffectHandle fading_ambient() const { return fading_; }
  const float* camera_point() const { return camera_; }
  const float* listener_point() const { return listener_; }
  uint32_t visited_count() const { return visited_count_; }
  // The visit state of a location parameter id: false when not in the table.
  bool FindVisit(uint32_t parameter_id, float* remaining, uint8_t* flags) const;

 private:
  struct VisitedSlot {
    uint32_t key = 0;
    uint8_t state = 0;  // 0 empty, 1 used, 2 deleted
    uint8_t flags = 0;
    float remaining = 0.0f;
  };

  // Both with the field's read lock held.
  StageLocationArea* CollectAreas(bool listener_given, bool suppress);
  void RefreshAnnouncement();
  void UpdateAreaAmbientEffect(uint32_t wanted);
  void AgeVisitedAreas(float time_step);
  VisitedSlot* FindVisitedSlot(uint32_t key);
  const VisitedSlot* FindVisitedSlot(uint32_t key) const;
  VisitedSlot* InsertVisited(uint32_t key);
  void GrowVisited(uint32_t capacity);

  StageManager* manager_;
  const core::CameraManager* cameras_ = nullptr;
  std::vector<StageLocationArea*> collected_;
  std::vector<VisitedSlot> visited_;
  uint32_t visited_count_ = 0;
  float listener_[3] = {0, 0, 0};
  float camera_[3] = {0, 0, 0};
  system::EffectHandle current_{};
  uint32_t current_id_ = 0;
  system::EffectHandle fading_{};
  uint32_t fading_id_ = 0;
  uint32_t forced_ambient_ = 0;
  uint8_t use_forced_ambient_ = 0;
  uint32_t announced_location_ = 0;
  uint32_t announced_value_ = 0;
  uint8_t new_place_ = 0;
  uint8_t refresh_ = 0;
};

}  // namespace app::game
