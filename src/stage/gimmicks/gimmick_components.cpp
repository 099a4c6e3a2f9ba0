#include "stage/gimmicks/gimmick_components.h"

#include <cmath>
#include <cstring>

#include "actors/actor_services.h"
#include "behaviours/action_world_link.h"
#include "behaviours/owner_binding_callback.h"
#include "entity/core/entity_operations.h"
#include "game_data/database.h"
#include "runtime/math/quaternion.h"
#include "runtime/util/thread_random.h"
#include "stage/gimmicks/gimmick.h"
#include "stage/gimmicks/gimmick_links.h"
#include "stage/gimmicks/gimmick_map.h"

namespace app::actor {

const zk::TypeTag GimmickComponent::kTypeTag{"app::actor::GimmickComponent"};
const zk::TypeTag GimmickComponentForSwitchControl::kTypeTag{"app::actor::GimmickComponentForSwitchControl"};
const zk::TypeTag GimmickComponentForSwitchControlTarget::kTypeTag{
    "app::actor::GimmickComponentForSwitchControlTarget"};
const zk::TypeTag GimmickComponentForAccessLock::kTypeTag{"app::actor::GimmickComponentForAccessLock"};
const zk::TypeTag GimmickComponentForAlwaysEffector::kTypeTag{"app::actor::GimmickComponentForAlwaysEffector"};

namespace {

template <typename T>
T Read(const void* data, uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
  return value;
}

// The switch's access parameters while it may be worked: access kind 5 within 3 units
// and 30 degrees of its front.
constexpr float kSwitchAccessRange = 3.0f;
constexpr uint32_t kSwitchAccessCosBits = 0x3F5DB3D0u;  // 0.86602497
constexpr uint32_t kSwitchAccessType = 5;

float SwitchAccessCos() {
  float f;
  std::memcpy(&f, &kSwitchAccessCosBits, 4);
  return f;
}

void SetSwitchAccess(Gimmick* g, bool open) {
  g->access_type = open ? kSwitchAccessType : 0;
  g->access_range = open ? kSwitchAccessRange : 0.0f;
  g->access_cos_angle = open ? SwitchAccessCos() : 0.0f;
  g->ignore_facing = 0;
}

Gimmick* GimmickById(uint32_t actor_id) {
  core::Entity* e = actor_id != 0 ? core::FindActorById(actor_id) : nullptr;
  return e != nullptr && e->IsA(&Gimmick::kTypeTag) ? static_cast<Gimmick*>(e) : nullptr;
}

}  // namespace

GimmickComponent::GimmickComponent(uint32_t role, Gimmick* gimmick) : ActorComponent(role), gimmick_(gimmick) {
  owner = gimmick;
}

// Switch control.

GimmickComponentForSwitchControl::GimmickComponentForSwitchControl(Gimmick* g) : GimmickComponent(kRoleKey, g) {
  app::system::Database* db = GetGimmickDatabase();
  if (g->game_flag_ids[0] != 0 && db != nullptr && db->IsGameFlagSet(g->game_flag_ids[0])) solved = 1;
}

GimmickComponentForSwitchControl::~GimmickComponentForSwitchControl() { ClearActorLock(gimmick()); }

void GimmickComponentForSwitchControl::Setup(const void* payload, uint32_t size) {
  if (payload != nullptr && size >= kSwitchControlSettingSize) {
    time_limit = Read<float>(payload, 0);
    warning_time = Read<float>(payload, 4);
  }
  const std::vector<uint8_t>& block = gimmick()->override_blob;
  if (block.size() < kSwitchControlBlockSize) return;
  for (int a = 0; a < 3; ++a) {
    box_min[a] = Read<float>(block.data(), 12 + 4 * a);
    box_max[a] = Read<float>(block.data(), 24 + 4 * a);
  }
  zk::FieldItemLocation& where = gimmick()->location;
  bool changed = false;
  for (int a = 0; a < 3; ++a) changed = changed || where.min[a] != box_min[a] || where.max[a] != box_max[a];
  if (changed) {
    std::memcpy(where.min, box_min, sizeof(box_min));
    std::memcpy(where.max, box_max, sizeof(box_max));
    where.changed = 1;
  }
  for (int i = 0; i < 3; ++i) {
    const uint32_t id = Read<uint32_t>(block.data(), 4 * i);
    if (id != 0) AddSwitch(id);
  }
}

bool GimmickComponentForSwitchControl::AddSwitch(uint32_t placement_id) {
  for (uint32_t i = 0; i < entry_count; ++i) {
    if (entries[i].placement_id == placement_id) return true;
  }
  if (entry_count >= 3) return false;
  entries[entry_count++] = SwitchEntry{placement_id, 0, 0};
  return true;
}

GimmickComponentForSwitchControl::SwitchEntry* GimmickComponentForSwitchControl::FindEntry(uint32_t actor_id) {
  for (uint32_t i = 0; i < entry_count; ++i) {
    if (entries[i].actor_id != 0 && entries[i].actor_id == actor_id) return &entries[i];
  }
  return nullptr;
}

void GimmickComponentForSwitchControl::Resolve() {
  app::game::GimmickMap* map = app::game::GetActiveGimmickMap();
  if (GetActionWorldLink() == nullptr || map == nullptr || map->HasPending()) return;
  for (uint32_t i = 0; i < entry_count; ++i) {
    if (entries[i].actor_id != 0) continue;
    entries[i].actor_id = app::game::FindGimmickActorId(map, entries[i].placement_id);
    break;  // one look-up per update
  }
  bool all = true;
  for (uint32_t i = 0; i < entry_count && all; ++i) {
    Gimmick* sw = GimmickById(entries[i].actor_id);
    auto* target = sw != nullptr ? sw->FindComponent<GimmickComponentForSwitchControlTarget>() : nullptr;
    if (target == nullptr) {
      all = false;
      break;
    }
    target->controller = gimmick();
  }
  if (all) resolved = 1;
}

void GimmickComponentForSwitchControl::UpdateSwitchControl(float dt) {
  if (resolved == 0) Resolve();
  if (resolved == 0) return;
  uint32_t n = 0;
  bool running = false;
  bool warning = false;
  if (solved == 0) {
    for (uint32_t i = 0; i < entry_count; ++i) n += (entries[i].flags & kOn) != 0 ? 1 : 0;
    if (n == entry_count) {
      solved = 1;
      gimmick()->ExecuteCommand(GimmickCategory::kGimmick, qor::util::NameHashConst("Access"), nullptr);
    } else if (timer > 0.0f || n > 0) {
      timer += dt;
      warning = time_limit - warning_time <= timer;
      if (timer < time_limit) {
        running = true;
      } else {
        for (uint32_t i = 0; i < entry_count; ++i) entries[i].flags &= static_cast<uint8_t>(~kOn);
        timer = 0.0f;
        n = 0;
      }
    }
  } else {
    n = entry_count;
  }
  if (running != (timer_running != 0)) {
    if (running) {
      SetActorLock(gimmick());
    } else {
      ClearActorLock(gimmick());
    }
    timer_running = running ? 1 : 0;
  }
  for (uint32_t i = 0; i < entry_count; ++i) {
    SwitchEntry& e = entries[i];
    if (e.actor_id == 0) continue;
    Gimmick* sw = GimmickById(e.actor_id);
    if (sw == nullptr) {
      // The switch went: the puzzle waits for it to come back.
      e = SwitchEntry{e.placement_id, 0, 0};
      resolved = 0;
      continue;
    }
    auto* action = sw->FindComponent<ActorComponentForStandardAction>();
    uint32_t scratch = 0;
    uint32_t& word = action != nullptr ? action->flag_word : scratch;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t bit = 1u << (ActorComponentForStandardAction::kSwitchCountShift + k);
      word = n == k ? (word | bit) : (word & ~bit);
    }
    if ((e.flags & kTrigger) != 0) {
      e.flags &= static_cast<uint8_t>(~kTrigger);
      word &= ~ActorComponentForStandardAction::kFlagRequest;
    } else if ((e.flags & kOn) == 0 && solved == 0) {
      SetSwitchAccess(sw, true);
    } else if ((e.flags & kOn) == 0) {
      e.flags |= kTrigger;
      word |= ActorComponentForStandardAction::kFlagRequest;
      SetSwitchAccess(sw, false);
    } else {
      SetSwitchAccess(sw, false);
    }
    word = warning ? (word | ActorComponentForStandardAction::kFlagWarning)
                   : (word & ~ActorComponentForStandardAction::kFlagWarning);
  }
}

GimmickComponentForSwitchControl::SwitchEntry* GimmickComponentForSwitchControlTarget::ControllerEntry() const {
  auto* control = controller != nullptr ? controller->FindComponent<GimmickComponentForSwitchControl>() : nullptr;
  if (control == nullptr || control->resolved == 0) return nullptr;
  return control->FindEntry(core::AcquireActorId(gimmick()));
}

// Access lock.

void GimmickComponentForAccessLock::UpdateAccessLock(float frame_step) {
  if (active != 0) {
    float required = required_time;
    app::system::Database* db = GetGimmickDatabase();
    if (gimmick()->type_flag_b != 0 && db != nullptr) required -= required * db->player_factors().access_time_reduction;
    elapsed += frame_step;
    if (elapsed >= required) {
      elapsed = required;
      progress = 1.0f;
    } else {
      progress = elapsed / required;
    }
  }
  if (auto* action = gimmick()->FindComponent<ActorComponentForStandardAction>()) {
    action->flag_word &= ~ActorComponentForStandardAction::kFlagRequest;
  }
}

// Effector.

namespace {

struct EffectorAttach {
  qor::node::ControlNode* node;
  Gimmick* gimmick;
  const float* scale;
};

void ConfigureEffector(void* context, app::system::EffectPlayOptions* options) {
  const auto* a = static_cast<const EffectorAttach*>(context);
  options->attach_node = a->node;
  options->attach_actor = a->gimmick;
  options->owner_id = core::AcquireActorId(a->gimmick);
  for (int k = 0; k < 3; ++k) options->scale[k] *= a->scale[k];
  options->speed = a->gimmick->GetTimeScale();
}

bool IsNone(const app::system::EffectHandle& h) { return h.index == 0xFFFFFFFFu; }

}  // namespace

GimmickComponentForAlwaysEffector::GimmickComponentForAlwaysEffector(Gimmick* g, const void* payload,
                                                                     qor::node::ControlNode* node)
    : GimmickComponent(kRoleKey, g), attach_node(node) {
  for (int k = 0; k < 3; ++k) {
    offset[k] = Read<float>(payload, 4 + 4 * k);
    scale[k] = Read<float>(payload, 28 + 4 * k);
  }
  EulerToQuaternion(rotation, Read<float>(payload, 16), Read<float>(payload, 20), Read<float>(payload, 24));
  interval_min = Read<float>(payload, 40);
  interval_max = Read<float>(payload, 44);
  const uint32_t base = 48 + 24 * g->variant;
  for (int k = 0; k < 3; ++k) effect_ids[k] = Read<uint32_t>(payload, base + 4 * k);
  interval_mode = std::fabs(interval_min) > 1.1920929e-7f || std::fabs(interval_max) > 1.1920929e-7f ? 1 : 0;
  active = 1;
}

int32_t GimmickComponentForAlwaysEffector::SlotForRange(int8_t range_level) {
  const uint8_t level = static_cast<uint8_t>(range_level);
  if (level == 0xFF) return -1;
  if (level <= 1) return 2;
  if (level == 2) return 1;
  return 0;
}

void GimmickComponentForAlwaysEffector::StopAlwaysEffector() {
  if (!IsNone(effect)) {
    if (app::system::EffectService* service = GetActorEffectService()) service->Stop(effect, 0.0f);
  }
  effect = app::system::EffectHandle{};
  current_slot = -1;
  active = 0;
}

void GimmickComponentForAlwaysEffector::UpdateAlwaysEffector(float dt) {
  if (active == 0) return;
  const int32_t wanted = SlotForRange(gimmick()->range_level);
  if (interval_mode != 0) {
    if (!IsNone(effect)) {
      app::system::EffectService* service = GetActorEffectService();
      app::system::EffectReference ref = service != nullptr ? service->GetInstance(effect) : app::system::EffectReference{};
      const bool alive = static_cast<bool>(ref) && (ref->flags & app::system::kEffectStopped) == 0;
      ref.Release();
      if (alive) return;
      effect = app::system::EffectHandle{};
      current_slot = -1;
    }
    countdown -= dt;
    if (countdown > 0.0f) return;
    SelectEffectSlot(wanted);
    return;
  }
  if (current_slot != wanted) SelectEffectSlot(wanted);
}

void GimmickComponentForAlwaysEffector::SelectEffectSlot(int32_t slot) {
  const uint32_t old_id = current_slot >= 0 ? effect_ids[current_slot] : 0;
  current_slot = slot;
  const uint32_t new_id = slot >= 0 ? effect_ids[slot] : 0;
  if (old_id == new_id) return;
  app::system::EffectService* service = GetActorEffectService();
  if (!IsNone(effect)) {
    // The old effect is let finish: no longer kept, and its emission stopped, so that an
    // endless one dies out instead of playing on beside the new one.
    EndEffectInPlace(effect);
    effect = app::system::EffectHandle{};
  }
  if (new_id == 0) return;
  countdown = interval_min + (interval_max - interval_min) * qor::util::ThreadRandom::Get().NextFloat();
  if (service == nullptr) return;
  EffectorAttach attach{attach_node, gimmick(), scale};
  if (interval_mode != 0) {
    service->PlayEffect(effect, gimmick()->effect_group, new_id, offset, rotation, {&attach, &ConfigureEffector});
  } else {
    service->PlayEffectEx(effect, gimmick()->effect_group, new_id, offset, rotation, {&attach, &ConfigureEffector});
  }
}

}  // namespace app::actor
