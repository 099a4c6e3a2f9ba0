#pragma once
// The streamed world's owner: the stage field and its zones and chunks, the path-finding
// queue, the chunks' shared environment items, the registered locator and subordinator
// factories, and the per-frame update run by its ticker "StageSystem" in tick phase 2.
// It observes the game world's actor notifications (kinds 1 and 2) to put enemy, crowd
// and event actors into the field and take them out again.
//
// Set-up runs from the update: wait for the database's tables 1-4, create the field and
// the path-finding queue, wait for the field's first update, then report ready. Until a
// world takes over the focus it stays parked at (0, 10000, 0), where no chunk is asked
// for.
#include <atomic>
#include <cstdint>

#include "engine/tick/tick_proxy.h"
#include "runtime/async/atomic_list.h"
#include "stage/streaming/location_point_slots.h"
#include "stage/streaming/stage_environment.h"
#include "stage/streaming/stage_field_chunk_locator.h"
#include "stage/streaming/stage_location_area.h"
#include "stage/streaming/stage_location_tracking.h"

namespace app::system {
class Database;
class StagePathFinder;
}  // namespace app::system
namespace zk {
class GraphicsItem;
class GraphicsItemList;
class Layer;
}  // namespace zk

namespace app::actor {
class Gimmick;
struct GimmickSpawnData;
}  // namespace app::actor

namespace app::game {

using GimmickMap = LocateItemMap<app::actor::Gimmick, app::actor::GimmickSpawnData>;
// Gimmicks built per update at most.
inline constexpr uint32_t kGimmickSpawnBudget = 256;

class StageField;
class StageFieldZone;
class StageManager;

// The stage whose record sizes the navigation grid (a constant of the stage data).
inline constexpr uint32_t kWorldStageId = 1;
// Parameter tables the manager loads: "landing_param", "stage_base_param",
// "stage_gimmick_base_param", "stage_location_param".
inline constexpr uint32_t kStageTables[4] = {1, 2, 3, 4};
// Draw-group masks of the main view while a stage's rendering is active, and after.
inline constexpr uint8_t kStageRenderingMask = 31;
inline constexpr uint8_t kNoStageRenderingMask = 255;

// The main view's draw-group mask, stored by the stage's render command at the frame
// hand-over. No draw groups are numbered for the renderer, so it draws every item of a
// view and nothing reads the mask there.
uint8_t StageViewDrawGroupMask();

class StageSystemTicker : public zk::TickProxy {
 public:
  static const zk::TypeTag kTypeTag;
  static constexpr const char* kName = "StageSystem";
  static constexpr uint32_t kPhase = 2;

  explicit StageSystemTicker(StageManager* manager);
  bool IsA(const zk::TypeTag* tag) const override { return tag == &kTypeTag || zk::TickProxy::IsA(tag); }
  void Tick(const zk::TickArgument& argument) override;

 private:
  StageManager* manager_;
};

class StageManager {
 public:
  // Allocator number handed to the factories (stage objects).
  static constexpr uint32_t kAllocatorNumber = 4;

  struct FactoryWork {
    FactoryWork* previous;
    FactoryWork* next;
    void* factory;
  };
  using FrameCallback = void (*)(void* target, const float* time_step);
  enum class Step : uint8_t { kWaitForStageTables, kCreateStageField, kWaitForFieldReady, kNone };

  // The ticker goes into the tick manager (when one exists) and into `layer` (when
  // given). `database` serves the stage records; `scene_list` receives the stage meshes
  // (the engine's graphics item list).
  StageManager(zk::Layer* layer, system::Database* database, zk::GraphicsItemList* scene_list);
  ~StageManager();
  StageManager(const StageManager&) = delete;
  StageManager& operator=(const StageManager&) = delete;

  // The game world's observer calls.
  bool AcceptsNotification(uint32_t kind) const { return kind == 1 || kind == 2; }
  // `payload` is the actor notifications' payload (app::actor::ActorNotificationPayload).
  void OnNotification(uint32_t kind, const void* payload);

  void Update(float time_step);
  void ChangeStage(uint32_t stage_id);
  // Keeps only the field zones of the listed stages and of the active stage: each listed
  // stage other than the active one gets its zone described again (ApplyStageBase), then
  // the field retains the list with the active stage appended when it is not 0 and not
  // listed. An empty list keeps the active stage's zone alone.
  void RetainStages(const uint32_t* stage_ids, uint32_t count);
  // The stage's ambient sound the action world keeps playing (0 = none) and a request to
  // start it anew. Our own: whoever loads a stage's sound data sets it; the sample stages
  // have none, so nothing sets it yet.
  void SetAmbientSound(uint32_t id, bool restart) {
    ambient_sound_.store(id, std::memory_order_release);
    if (restart) ambient_restart_.store(1, std::memory_order_release);
  }
  uint32_t ambient_sound_id() const { return ambient_sound_.load(std::memory_order_acquire); }
  bool TakeAmbientRestart() { return ambient_restart_.exchange(0, std::memory_order_acq_rel) != 0; }
  void ReleaseStage(uint32_t stage_id);
  void ApplyStageBase(uint32_t stage_id);
  // Switch the active stage's drawing on and off (the view's draw-group mask). Neither
  // holds the zone, which keeps streaming around the focus; switching off lifts a hold.
  void ActivateStageRendering();
  void DeactivateStageRendering();
  void AddLocatorFactory(LocatorFactory factory) { AddFactory(&locator_factories_, reinterpret_cast<void*>(factory)); }
  void AddSubordinatorFactory(SubordinatorFactory factory) {
    AddFactory(&subordinator_factories_, reinterpret_cast<void*>(factory));
  }
  void RemoveLocatorFactory(LocatorFactory factory) {
    RemoveFactory(&locator_factories_, reinterpret_cast<void*>(factory));
  }
  void RemoveSubordinatorFactory(SubordinatorFactory factory) {
    RemoveFactory(&subordinator_factories_, reinterpret_cast<void*>(factory));
  }
  // False without a field; true when no zone holds the focus, the stage id is not 0 and
  // differs from that zone's, or the focus lies at least `radius` away in x and z.
  bool IsFocusAwayFrom(uint32_t stage_id, const float position[3], float radius);
  // Any thread: the item leaves the mesh preparation and is taken out of the scene list
  // and deleted at the start of the next update.
  void DeferGraphicsItemDeletion(zk::GraphicsItem* item);
  static void DeleteGraphicsItemNow(zk::GraphicsItemList* list, zk::GraphicsItem* item);
  // Installing a new callback replaces the previous one; null removes it.
  void SetFrameCallback(FrameCallback callback, void* target);
  void SetParkedFocus(const float focus[3], bool use);
  // The running world's per-tick streaming call: the field streams around `focus` from its
  // next update on; null (no focus this tick, as during a cut scene) leaves the focus where
  // it is. The field's update keeps its own time, and the flag has no defined meaning, so it
  // is ignored: our own body.
  void UpdateStreaming(float frame_time, const float focus[3], uint32_t flag) {
    (void)frame_time, (void)flag;
    if (focus != nullptr) SetParkedFocus(focus, true);
  }
  const float* parked_focus() const { return parked_focus_; }

  // Location areas and points. `UpdateLocationAreas` runs once a frame from the action
  // world's update (`listener` null when there is none this frame).
  void UpdateLocationAreas(float time_step, const float* listener, bool suppress) {
    tracking_.Update(time_step, listener, suppress);
  }
  void RequestRefresh() { tracking_.RequestRefresh(); }
  void DisableLocationAreaRefresh() { tracking_.DisableRefresh(); }
  // Copies of the registered points within `radius` horizontally and `height` vertically
  // of `position`, from the caller's scratch; null with `*count` 0 when none.
  LocationPoint* CollectLocationPointsNear(uint32_t* count, const float position[3], float radius, float height,
                                           qor::memory::LinearAllocator* scratch) {
    return location_points_.CollectNear(count, position, radius, height, scratch);
  }
  LocationPointSlots& location_points() { return location_points_; }
  LocationAreaTracking& location_tracking() { return tracking_; }
  // Null until set-up step 2 made them.
  StageLocationAreaMap* area_map() const { return area_map_; }
  GimmickMap* gimmick_map() const { return gimmick_map_; }

  bool ready() const { return ready_.load(std::memory_order_acquire) != 0; }
  Step step() const { return step_; }
  StageField* field() const { return field_; }
  system::StagePathFinder* path_finding() const { return path_finding_; }
  system::Database* database() const { return database_; }
  zk::GraphicsItemList* scene_list() const { return scene_list_; }
  EnvironmentManager& environment() { return environment_; }
  StageSystemTicker* ticker() const { return ticker_; }
  const FactoryWork* locator_factories() const { return locator_factories_; }
  const FactoryWork* subordinator_factories() const { return subordinator_factories_; }
  uint32_t focus_stage_id() const { return focus_stage_id_; }
  uint32_t active_stage_id() const { return active_stage_id_; }
  bool rendering_active() const { return rendering_active_ != 0; }
  bool use_parked_focus() const { return use_parked_focus_ != 0; }
  // Environment posts of the focus zone so far (each a base height and ocean flag).
  uint32_t environment_posts() const { return environment_posts_; }
  // Items waiting for deferred deletion.
  bool HasDeferredRemovals() const { return !deferred_removals_.IsEmpty(); }

 private:
  void AddFactory(FactoryWork** list, void* factory);
  void RemoveFactory(FactoryWork** list, void* factory);
  void DrainDeferredRemovals();
  void CreateStageField();
  void PostViewMask(uint8_t mask);
  StageFieldZone* ActiveZone();

  Step step_ = Step::kWaitForStageTables;
  StageField* field_ = nullptr;
  system::StagePathFinder* path_finding_ = nullptr;
  GimmickMap* gimmick_map_ = nullptr;
  StageLocationAreaMap* area_map_ = nullptr;
  LocationPointSlots location_points_;
  system::Database* database_;
  zk::GraphicsItemList* scene_list_;
  EnvironmentManager environment_;
  StageSystemTicker* ticker_ = nullptr;
  zk::Layer* layer_;
  FrameCallback frame_callback_ = nullptr;
  void* frame_target_ = nullptr;
  FactoryWork* subordinator_factories_ = nullptr;
  FactoryWork* locator_factories_ = nullptr;
  uint32_t focus_stage_id_ = 0;
  uint32_t active_stage_id_ = 0;
  uint32_t environment_posts_ = 0;
  float parked_focus_[3] = {0.0f, 10000.0f, 0.0f};
  uint8_t use_parked_focus_ = 1;
  uint8_t rendering_active_ = 0;
  std::atomic<uint8_t> ready_{0};
  qor::async::AtomicList deferred_removals_;
  LocationAreaTracking tracking_;
  std::atomic<uint32_t> ambient_sound_{0};
  std::atomic<uint8_t> ambient_restart_{0};
};

}  // namespace app::game
