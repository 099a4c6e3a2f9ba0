#include "stage/streaming/stage_manager.h"

#include "runtime/memory/thread_scratch_allocator.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "actors/actor_world_hooks.h"
#include "engine/commands/render_command_queue.h"
#include "engine/field/field.h"
#include "engine/items/graphics_item_list.h"
#include "engine/objects/layer.h"
#include "engine/tick/tick_manager.h"
#include "entity/core/entity.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "renderer/commands/game_render_commands.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/thread_scratch_allocator.h"
#include "runtime/name_hash.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/gimmick_locator.h"
#include "stage/gimmicks/gimmick_map.h"
#include "stage/streaming/path_finding_link.h"
#include "stage/streaming/stage_field.h"
#include "stage/streaming/stage_field_chunk.h"
#include "stage/streaming/stage_field_zone.h"

namespace app::game {

namespace {

std::atomic<PathFindingLink*> g_path_finding{nullptr};
std::atomic<uint8_t> g_view_mask{kNoStageRenderingMask};

qor::memory::AllocatorBase* Allocator() { return qor::memory::GlobalAllocator(); }

constexpr uint32_t kActorHash = qor::util::NameHashConst("app::actor::Actor");
constexpr uint32_t kFieldActorHashes[3] = {
    qor::util::NameHashConst("app::actor::EnemyCharacter"),
    qor::util::NameHashConst("app::actor::MobCharacter"),
    qor::util::NameHashConst("app::actor::EventActor"),
};

struct ViewMaskPayload {
  uint8_t mask;
};

}  // namespace

void SetPathFindingLink(PathFindingLink* link) { g_path_finding.store(link, std::memory_order_release); }
PathFindingLink* GetPathFindingLink() { return g_path_finding.load(std::memory_order_acquire); }
uint8_t StageViewDrawGroupMask() { return g_view_mask.load(std::memory_order_acquire); }

const zk::TypeTag StageSystemTicker::kTypeTag{"app::game::StageManager::StageSystemTicker"};

StageSystemTicker::StageSystemTicker(StageManager* manager) : zk::TickProxy(kName, kPhase), manager_(manager) {}

void StageSystemTicker::Tick(const zk::TickArgument& argument) {
  if (manager_ != nullptr) manager_->Update(argument.time_step);
}

StageManager::StageManager(zk::Layer* layer, system::Database* database, zk::GraphicsItemList* scene_list)
    : database_(database), scene_list_(scene_list), layer_(layer), tracking_(this) {
  SetLocationAreaDatabase(database_);
  app::actor::SetGimmickDatabase(database_);
  ticker_ = new StageSystemTicker(this);
  if (zk::TickManager* ticks = zk::TickManager::Get()) ticks->AddTicker(ticker_);
  if (layer_ != nullptr) layer_->AddObject(ticker_);
  // The two built-in factories: every chunk's gimmick locator and environment items.
  AddSubordinatorFactory(&StageChunkLocatorGimmick::Create);
  AddLocatorFactory(&StageLocatedEnvironmentItem::Create);
  if (database_ != nullptr) database_->LoadParamTables(kStageTables, 4);
  step_ = Step::kWaitForStageTables;
}

StageManager::~StageManager() {
  tracking_.StopAmbientEffects();
  RemoveSubordinatorFactory(&StageChunkLocatorGimmick::Create);
  RemoveLocatorFactory(&StageLocatedEnvironmentItem::Create);
  if (ticker_ != nullptr) {
    // In a layer the ticker goes through the object release queue; otherwise it is ours.
    const bool queued = ticker_->layer() != nullptr;
    ticker_->Detach();
    if (!queued) delete ticker_;
    ticker_ = nullptr;
  }
  if (field_ != nullptr) field_->RemoveAllZones();
  // The zones' locators have let go of their gimmicks and areas; what is left goes with
  // the maps.
  if (GetActiveGimmickMap() == gimmick_map_) SetActiveGimmickMap(nullptr);
  delete gimmick_map_;
  gimmick_map_ = nullptr;
  delete area_map_;
  area_map_ = nullptr;
  location_points_.Clear();
  SetLocationAreaDatabase(nullptr);
  if (app::actor::GetGimmickDatabase() == database_) app::actor::SetGimmickDatabase(nullptr);
  delete path_finding_;
  path_finding_ = nullptr;
  delete field_;
  field_ = nullptr;
  if (database_ != nullptr) database_->ReleaseParamTables(kStageTables, 4);
  // Items still waiting are deleted, not dropped: nothing else would free them.
  DrainDeferredRemovals();
  while (FactoryWork* w = locator_factories_) RemoveFactory(&locator_factories_, w->factory);
  while (FactoryWork* w = subordinator_factories_) RemoveFactory(&subordinator_factories_, w->factory);
}

void StageManager::OnNotification(uint32_t kind, const void* payload) {
  if ((kind != 1 && kind != 2) || payload == nullptr || field_ == nullptr) return;
  const auto* p = static_cast<const actor::ActorNotificationPayload*>(payload);
  core::Entity* entity = core::FindActorById(p->actor_id);
  if (entity == nullptr || !entity->HasTypeHash(kActorHash)) return;
  for (uint32_t hash : kFieldActorHashes) {
    if (!entity->HasTypeHash(hash)) continue;
    auto* item = dynamic_cast<zk::IFieldItem*>(entity);
    if (item == nullptr) continue;
    if (kind == 1) {
      field_->AddItem(0, item, 0);
    } else {
      field_->RemoveItem(0, item);
    }
  }
}

void StageManager::AddFactory(FactoryWork** list, void* factory) {
  FactoryWork* tail = nullptr;
  for (FactoryWork* w = *list; w != nullptr; w = w->next) {
    if (w->factory == factory) return;
    tail = w;
  }
  auto* work = qor::memory::New<FactoryWork>(Allocator(), FactoryWork{tail, nullptr, factory});
  if (work == nullptr) return;
  if (tail != nullptr) {
    tail->next = work;
  } else {
    *list = work;
  }
  if (field_ != nullptr) {
    StageFieldNotice notice{StageFieldNotice::kRebuildAttachments, factory};
    field_->NotifyChunks(&notice);
  }
}

void StageManager::RemoveFactory(FactoryWork** list, void* factory) {
  FactoryWork* work = *list;
  while (work != nullptr && work->factory != factory) work = work->next;
  if (work == nullptr) return;
  if (field_ != nullptr) {
    StageFieldNotice notice{StageFieldNotice::kDropAttachments, factory};
    field_->NotifyChunksRemoval(&notice);
  }
  if (work->previous != nullptr) {
    work->previous->next = work->next;
  } else {
    *list = work->next;
  }
  if (work->next != nullptr) work->next->previous = work->previous;
  qor::memory::Delete(Allocator(), work);
}

void StageManager::SetFrameCallback(FrameCallback callback, void* target) {
  frame_callback_ = callback;
  frame_target_ = target;
}

void StageManager::SetParkedFocus(const float focus[3], bool use) {
  for (int a = 0; a < 3; ++a) parked_focus_[a] = focus[a];
  use_parked_focus_ = use ? 1 : 0;
}

void StageManager::DeleteGraphicsItemNow(zk::GraphicsItemList* list, zk::GraphicsItem* item) {
  if (item == nullptr) return;
  if (list != nullptr) zk::RemoveFromSceneList(list, item);
  delete item;
}

void StageManager::DeferGraphicsItemDeletion(zk::GraphicsItem* item) {
  if (item == nullptr) return;
  zk::UnregisterGraphicsItem(item);
  deferred_removals_.Push(qor::async::AtomicList::NewNode(item));
}

void StageManager::DrainDeferredRemovals() {
  qor::async::ListNode* node = deferred_removals_.ExchangeHead(nullptr);
  while (node != nullptr) {
    qor::async::ListNode* next = node->next.load(std::memory_order_acquire);
    DeleteGraphicsItemNow(scene_list_, static_cast<zk::GraphicsItem*>(node->payload));
    qor::async::AtomicList::RetireNode(node);
    node = next;
  }
}

void StageManager::CreateStageField() {
  field_ = new StageField(this, Allocator());
  const system::StageBaseParam world = database_ != nullptr ? database_->GetStageBaseParam(kWorldStageId)
                                                            : system::StageBaseParam();
  if (PathFindingLink* link = GetPathFindingLink(); link != nullptr && world) {
    PathFindingGrid grid{};
    const int16_t origin[3] = {world.x(), world.y(), world.z()};
    for (int a = 0; a < 3; ++a) {
      grid.pools[a] = 128;
      grid.origin[a] = static_cast<float>(origin[a]);
      grid.chunk_size[a] = static_cast<float>(world.chunk_size(static_cast<uint32_t>(a)));
      grid.corner_offset[a] = static_cast<float>(world.chunk_count(static_cast<uint32_t>(a))) * grid.chunk_size[a] * -0.5f;
    }
    grid.count_x = world.chunk_count(0);
    grid.count_z = world.chunk_count(2);
    path_finding_ = link->CreatePathFindingQueue(grid);
  }
  gimmick_map_ = new GimmickMap(field_, Allocator());
  SetActiveGimmickMap(gimmick_map_);
  area_map_ = new StageLocationAreaMap(field_, Allocator());
}

void StageManager::Update(float time_step) {
  // 1. Graphics items handed over for deletion.
  DrainDeferredRemovals();
  // 2. The world's frame callback.
  if (frame_callback_ != nullptr) frame_callback_(frame_target_, &time_step);
  // 3. Set-up.
  if (step_ == Step::kWaitForStageTables) {
    if (database_ == nullptr || !database_->AreParamTablesLoading(kStageTables, 4)) step_ = Step::kCreateStageField;
  }
  if (step_ == Step::kCreateStageField) {
    CreateStageField();
    step_ = Step::kWaitForFieldReady;
  } else if (step_ == Step::kWaitForFieldReady) {
    if (field_ != nullptr && (field_->flags() & zk::Field::kInitialised) != 0) {
      step_ = Step::kNone;
      ready_.store(1, std::memory_order_release);
    }
  }
  // 4-5. Placements let go of by their last chunk, then the new ones (gimmicks on a
  // budget, areas without a limit).
  if (gimmick_map_ != nullptr) gimmick_map_->DrainRemovals();
  if (area_map_ != nullptr) area_map_->DrainRemovals();
  if (gimmick_map_ != nullptr) gimmick_map_->Generate(kGimmickSpawnBudget);
  if (area_map_ != nullptr) area_map_->Generate(StageLocationAreaMap::kUnlimited);
  // 6. The field, and the zone under its focus.
  if (field_ != nullptr) {
    if (use_parked_focus_ != 0) field_->SetFocus(parked_focus_);
    field_->Update();
    uint32_t focus_stage = 0;
    {
      zk::ReaderWriterLock::ReadScope read(field_->lock());
      if (zk::FieldZone* zone = field_->FindZoneAt(field_->focus(), field_->focus())) focus_stage = zone->zone_id();
    }
    // 7. A new focus zone sends its environment value and ocean flag.
    if (focus_stage != focus_stage_id_ || environment_posts_ == 0) {
      focus_stage_id_ = focus_stage;
      const system::StageBaseParam record =
          database_ != nullptr && focus_stage != 0 ? database_->GetStageBaseParam(focus_stage) : system::StageBaseParam();
      mirra::ZoneEnvironment environment{static_cast<float>(record.environment_value()), record.ocean() ? uint8_t{1} : uint8_t{0}};
      mirra::PostZoneEnvironment(record ? &environment : nullptr);
      ++environment_posts_;
    }
  }
  // 8. Navigation queries.
  if (path_finding_ != nullptr) path_finding_->ProcessRequests();
  // 9. Environment items whose files have loaded.
  environment_.PollEnvironmentItems();
}

void StageManager::ApplyStageBase(uint32_t stage_id) {
  if (field_ == nullptr || database_ == nullptr) return;
  const system::StageBaseParam record = database_->GetStageBaseParam(stage_id);
  if (!record) return;
  zk::FieldZoneDescription d;
  std::memset(&d, 0, sizeof(d));
  StageZoneExtra extra{{record.terrain_cells(0), record.terrain_cells(1), record.terrain_cells(2)}};
  SetStageZoneExtra(&d, &extra);
  d.zone_id = stage_id;
  const int16_t origin[3] = {record.x(), record.y(), record.z()};
  for (uint32_t a = 0; a < 3; ++a) {
    d.centre[a] = static_cast<int32_t>(static_cast<float>(origin[a]));
    d.extent[a] = record.zone_extent(a);
    d.chunk_size[a] = record.chunk_size(a);
    d.chunk_count[a] = record.chunk_count(a);
  }
  for (uint32_t k = 0; k < 6; ++k) d.range[k] = record.streaming_distance(k);
  field_->AddZone(d);
}

StageFieldZone* StageManager::ActiveZone() {
  if (field_ == nullptr || active_stage_id_ == 0) return nullptr;
  return static_cast<StageFieldZone*>(field_->FindZone(active_stage_id_));
}

void StageManager::ChangeStage(uint32_t stage_id) {
  if (active_stage_id_ != 0) {
    if (field_ != nullptr) field_->RemoveZone(active_stage_id_);
    active_stage_id_ = 0;
  }
  ApplyStageBase(stage_id);
  active_stage_id_ = stage_id;
  if (field_ != nullptr && stage_id != 0) {
    zk::ReaderWriterLock::WriteScope write(field_->lock());
    if (StageFieldZone* zone = ActiveZone()) zone->active_stage = 1;
  }
  if (rendering_active_ != 0) ActivateStageRendering();
}

void StageManager::RetainStages(const uint32_t* stage_ids, uint32_t count) {
  if (field_ == nullptr) return;
  if (stage_ids == nullptr || count == 0) {
    const uint32_t keep = active_stage_id_;
    field_->RetainZones(&keep, 1);
    return;
  }
  // The list with the active stage appended lives in this thread's scratch memory.
  qor::memory::ScratchScope scope;
  uint32_t* keep = scope.AllocateArray<uint32_t>(uint64_t{count} + 1);
  if (keep == nullptr) return;
  uint32_t n = 0;
  bool active_listed = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (stage_ids[i] == active_stage_id_) {
      active_listed = true;
    } else {
      ApplyStageBase(stage_ids[i]);
    }
    keep[n++] = stage_ids[i];
  }
  if (active_stage_id_ != 0 && !active_listed) keep[n++] = active_stage_id_;
  field_->RetainZones(keep, n);
}

void StageManager::ReleaseStage(uint32_t stage_id) {
  if (field_ != nullptr) field_->RemoveZone(stage_id);
}

void StageManager::PostViewMask(uint8_t mask) {
  mirra::PostRenderCommand(ViewMaskPayload{mask},
                           [](ViewMaskPayload& p) { g_view_mask.store(p.mask, std::memory_order_release); });
}

void StageManager::ActivateStageRendering() {
  // The zone is not held: a held zone stays at level 2 and is not found under the focus,
  // so the stage being played would never load the collision, navigation and placements
  // around the player. A stage's chunks fall back when the focus is parked away from it.
  if (field_ != nullptr && active_stage_id_ != 0) {
    zk::ReaderWriterLock::WriteScope write(field_->lock());
    if (ActiveZone() != nullptr) PostViewMask(kStageRenderingMask);
  }
  rendering_active_ = 1;
}

void StageManager::DeactivateStageRendering() {
  if (field_ != nullptr && active_stage_id_ != 0) {
    zk::ReaderWriterLock::WriteScope write(field_->lock());
    if (StageFieldZone* zone = ActiveZone()) {
      PostViewMask(kNoStageRenderingMask);
      zone->set_hold_requested(false);
    }
  }
  rendering_active_ = 0;
}

bool StageManager::IsFocusAwayFrom(uint32_t stage_id, const float position[3], float radius) {
  if (field_ == nullptr) return false;
  zk::ReaderWriterLock::ReadScope read(field_->lock());
  const float* focus = field_->focus();
  zk::FieldZone* zone = field_->FindZoneAt(focus, focus);
  if (zone == nullptr) return true;
  if (stage_id != 0 && stage_id != zone->zone_id()) return true;
  const float dx = focus[0] - position[0];
  const float dz = focus[2] - position[2];
  return dx * dx + dz * dz >= radius * radius;
}

}  // namespace app::game
