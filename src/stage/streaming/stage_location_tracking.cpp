#include "stage/streaming/stage_location_tracking.h"

#include <algorithm>

#include "actors/actor_services.h"
#include "effects_sound/effects/effect_manager.h"
#include "engine/field/field.h"
#include "entity/camera/camera_manager.h"
#include "game_data/database.h"
#include "runtime/memory/linear_allocator.h"
#include "stage/streaming/special_locations.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_location_area.h"
#include "stage/streaming/stage_manager.h"

namespace app::game {

namespace {

system::EffectService* Effects() { return actor::GetActorEffectService(); }

// The instance is still there; moves it to `p`.
bool MoveInstance(system::EffectHandle handle, const float p[3]) {
  system::EffectService* service = Effects();
  if (service == nullptr || handle.null()) return false;
  system::EffectReference ref = service->GetInstance(handle);
  if (!ref) return false;
  system::EffectRequest::SetPosition(ref.get(), p[0], p[1], p[2]);
  return true;
}

void StopInstance(system::EffectHandle handle) {
  if (system::EffectService* service = Effects(); service != nullptr && !handle.null()) service->Stop(handle, 0.0f);
}

// Lets a running ambient effect end where it is: no longer kept, its emission stopped.
bool EndInstance(system::EffectHandle handle, const float p[3]) {
  system::EffectService* service = Effects();
  if (service == nullptr || handle.null()) return false;
  system::EffectReference ref = service->GetInstance(handle);
  if (!ref) return false;
  ref->flags = static_cast<uint8_t>(ref->flags & ~system::kEffectKeep);
  if (ref.effect != nullptr && service->effects() != nullptr) service->effects()->ResetInstanceTree(*ref.effect);
  system::EffectRequest::SetPosition(ref.get(), p[0], p[1], p[2]);
  return true;
}

// Undoes EndInstance; false when the instance is gone.
bool ReviveInstance(system::EffectHandle handle) {
  system::EffectService* service = Effects();
  if (service == nullptr || handle.null()) return false;
  system::EffectReference ref = service->GetInstance(handle);
  if (!ref) return false;
  ref->flags = static_cast<uint8_t>(ref->flags | system::kEffectKeep);
  if (ref.effect != nullptr && service->effects() != nullptr) service->effects()->ResumeEmission(*ref.effect);
  return true;
}

}  // namespace

LocationAreaTracking::LocationAreaTracking(StageManager* manager) : manager_(manager) {
  collected_.reserve(16);
  visited_.resize(8);
}

LocationAreaTracking::~LocationAreaTracking() = default;

void LocationAreaTracking::StopAmbientEffects() {
  StopInstance(current_);
  StopInstance(fading_);
  current_ = fading_ = system::EffectHandle{};
  current_id_ = fading_id_ = 0;
}

void LocationAreaTracking::DisableRefresh() {
  refresh_ = 0;
  collected_.clear();
  for (VisitedSlot& s : visited_) s = VisitedSlot{};
  visited_count_ = 0;
  announced_location_ = 0;
  new_place_ = 1;
  forced_ambient_ = 0;
  use_forced_ambient_ = 0;
}

void LocationAreaTracking::Update(float time_step, const float* listener, bool suppress) {
  if (listener != nullptr) std::copy(listener, listener + 3, listener_);
  bool camera_found = false;
  if (!suppress && cameras_ != nullptr && cameras_->GetViewCamera(1) == nullptr) {
    if (const core::CameraViewRecord* view = cameras_->GetViewCamera(0)) {
      std::copy(view->camera.eye, view->camera.eye + 3, camera_);
      camera_found = true;
    }
  }
  uint32_t ambient = 0;
  collected_.clear();
  if (StageField* field = manager_->field()) {
    // The collected areas stay in the field (and alive) while the read lock is held: the
    // area map takes an area out under the write lock before deleting it.
    zk::ReaderWriterLock::ReadScope read(field->lock());
    StageLocationArea* camera_area = CollectAreas(listener != nullptr, suppress);
    if (refresh_ != 0) RefreshAnnouncement();
    if (camera_found && camera_area != nullptr) ambient = camera_area->ambient_effect_id();
  }
  if (use_forced_ambient_ != 0) ambient = forced_ambient_;
  UpdateAreaAmbientEffect(ambient);
  AgeVisitedAreas(time_step);
}

StageLocationArea* LocationAreaTracking::CollectAreas(bool listener_given, bool suppress) {
  StageField* field = manager_->field();
  if (!listener_given && suppress) return nullptr;
  float lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    if (!listener_given) {
      lo[a] = hi[a] = camera_[a];
    } else if (suppress) {
      lo[a] = hi[a] = listener_[a];
    } else {
      lo[a] = std::min(camera_[a], listener_[a]);
      hi[a] = std::max(camera_[a], listener_[a]);
    }
  }
  static thread_local qor::memory::LinearAllocator scratch;
  StageLocationArea* camera_area = nullptr;
  {
    zk::AABBTreePickupContainerAllocator<zk::Field::PickupData> pickups(&scratch);
    zk::Field::PickupList list(&pickups);
    field->QueryBox(list, 0, lo, hi, nullptr);
    for (const auto& pick : list) {
      auto* area = dynamic_cast<StageLocationArea*>(pick.item->item->item());
      if (area == nullptr || !area->parameter()) continue;
      // An area over several chunks is picked once per chunk tree.
      if (area->ContainsPoint(listener_) &&
          std::find(collected_.begin(), collected_.end(), area) == collected_.end()) {
        collected_.push_back(area);
      }
      if (area->ambient_effect_id() != 0 && area->ContainsPoint(camera_)) camera_area = area;
    }
  }
  scratch.Rewind(nullptr);
  return camera_area;
}

void LocationAreaTracking::RefreshAnnouncement() {
  system::Database* db = manager_->database();
  bool special = false;
  bool known = false;
  uint32_t chosen_id = 0;
  uint32_t chosen_value = 0;
  uint32_t unnamed_value = 0;
  for (StageLocationArea* area : collected_) {
    const uint32_t id = area->location_id();
    const uint32_t value = area->location_value();
    if (id == SPECIAL_LOCATION_A || id == SPECIAL_LOCATION_B) special = true;
    if (db != nullptr) {
      for (uint32_t k = 0; k < 2; ++k) {
        if (area->entering_flag(k) != 0) db->SetGameFlag(area->entering_flag(k));
      }
    }
    if (id == 0 && value == 0) continue;
    if (VisitedSlot* slot = FindVisitedSlot(area->parameter_id())) {
      slot->remaining = kVisitSeconds;
      slot->flags |= kSeenThisFrame;
      known = (slot->flags & kAwaySinceFirstSeen) != 0;
    } else {
      if (VisitedSlot* added = InsertVisited(area->parameter_id())) {
        added->remaining = kVisitSeconds;
        added->flags = kSeenThisFrame;
      }
      known = false;
    }
    if (chosen_id == 0 && id != 0) {
      chosen_id = id;
      chosen_value = value;
    }
    if (id == 0 && unnamed_value == 0) unnamed_value = value;
  }
  if (chosen_id == 0) chosen_value = unnamed_value;
  const uint32_t announced = known ? 0 : chosen_id;
  if (announced != announced_location_) {
    if (db != nullptr) {
      db->CheckLocationDiscovery();
      if (special) db->SetGameFlagAndUnlock(SPECIAL_LOCATION_FLAG);
    }
    announced_location_ = announced;
  }
  announced_value_ = chosen_value;
  new_place_ = known ? 0 : 1;
}

void LocationAreaTracking::UpdateAreaAmbientEffect(uint32_t wanted) {
  // 1. A fading effect follows the camera until it is gone.
  if (!fading_.null() && !MoveInstance(fading_, camera_)) {
    StopInstance(fading_);
    fading_ = system::EffectHandle{};
    fading_id_ = 0;
  }
  // 2. The same effect: it follows the camera.
  if (wanted == current_id_) {
    if (!current_.null() && !MoveInstance(current_, camera_)) {
      current_ = system::EffectHandle{};
      current_id_ = 0;
    }
    return;
  }
  // 3. The current effect is told to end.
  if (!current_.null() && !EndInstance(current_, camera_)) {
    current_ = system::EffectHandle{};
    current_id_ = 0;
  }
  // 4. The wanted one: started, or the fading one revived. With none wanted and another
  // one fading, the ending effect stays where it is; with none fading it becomes the
  // fading one below, so that coming back revives it. (The two mode words the request
  // would be given have no field in our effect requests: the play is the plain kept one.)
  system::EffectHandle started{};
  uint32_t started_id = 0;
  if (wanted != fading_id_) {
    if (wanted == 0) return;
    if (system::EffectService* service = Effects()) {
      const qor::math::Quaternion identity{0, 0, 0, 1};
      service->PlayEffectEx(started, 0, wanted, camera_, identity);
    }
    if (!started.null()) started_id = wanted;
  } else if (wanted != 0) {
    if (ReviveInstance(fading_)) {
      started = fading_;
      started_id = fading_id_;
    }
    fading_ = system::EffectHandle{};
    fading_id_ = 0;
  }
  // 5. The ending effect fades out; an older fading one stops at once.
  if (!current_.null()) {
    StopInstance(fading_);
    fading_ = current_;
    fading_id_ = current_id_;
  }
  // 6.
  current_ = started;
  current_id_ = started_id;
}

void LocationAreaTracking::AgeVisitedAreas(float time_step) {
  for (VisitedSlot& s : visited_) {
    if (s.state != 1) continue;
    s.remaining -= time_step;
    if (s.remaining <= 0.0f) {
      s.state = 2;
      --visited_count_;
      continue;
    }
    if ((s.flags & kSeenThisFrame) == 0) s.flags |= kAwaySinceFirstSeen;
    s.flags = static_cast<uint8_t>(s.flags & ~kSeenThisFrame);
  }
}

LocationAreaTracking::VisitedSlot* LocationAreaTracking::FindVisitedSlot(uint32_t key) {
  return const_cast<VisitedSlot*>(static_cast<const LocationAreaTracking*>(this)->FindVisitedSlot(key));
}

const LocationAreaTracking::VisitedSlot* LocationAreaTracking::FindVisitedSlot(uint32_t key) const {
  const size_t mask = visited_.size() - 1;
  for (size_t i = 0, at = key & mask; i < visited_.size(); ++i, at = (at + 1) & mask) {
    const VisitedSlot& s = visited_[at];
    if (s.state == 0) return nullptr;
    if (s.state == 1 && s.key == key) return &s;
  }
  return nullptr;
}

bool LocationAreaTracking::FindVisit(uint32_t parameter_id, float* remaining, uint8_t* flags) const {
  const VisitedSlot* s = FindVisitedSlot(parameter_id);
  if (s == nullptr) return false;
  *remaining = s->remaining;
  *flags = s->flags;
  return true;
}

void LocationAreaTracking::GrowVisited(uint32_t capacity) {
  std::vector<VisitedSlot> old(capacity);
  old.swap(visited_);
  visited_count_ = 0;
  for (const VisitedSlot& s : old) {
    if (s.state != 1) continue;
    VisitedSlot* slot = InsertVisited(s.key);
    slot->remaining = s.remaining;
    slot->flags = s.flags;
  }
}

LocationAreaTracking::VisitedSlot* LocationAreaTracking::InsertVisited(uint32_t key) {
  // Room for one more, with a free slot left so that a probe always ends.
  if ((visited_count_ + 2) * 4 > visited_.size() * 3) GrowVisited(static_cast<uint32_t>(visited_.size() * 2));
  const size_t mask = visited_.size() - 1;
  for (size_t i = 0, at = key & mask; i < visited_.size(); ++i, at = (at + 1) & mask) {
    VisitedSlot& s = visited_[at];
    if (s.state == 1) continue;
    s = VisitedSlot{key, 1, 0, 0.0f};
    ++visited_count_;
    return &s;
  }
  return nullptr;
}

}  // namespace app::game
