// The game data manager's player-side blocks: the stage's nearby points, the six
// action-guide slots, the interaction prompt, the targeting reticle, the hint, the
// displayed enemy and the damage direction.
#include <algorithm>
#include <cmath>

#include "runtime/math/quaternion.h"
#include "world/action/game_data_manager.h"

namespace app::system {
namespace {

enum : uint32_t {
  kIdStage = 2,
  kIdGroupActor = 379,
  kIdGroupName = 380,
  kIdGroupHp = 381,
  kIdGroupMaxHp = 382,
  kIdGroupCounter = 383,
  kIdTargetingMode = 384,
  kIdPromptShown = 399,
  kIdPromptText = 400,
  kIdPromptHold = 401,
  kIdHintShown = 402,
  kIdHintText = 403,
  kIdSlotFlag = 404,
  kIdSlotName = 405,
  kIdSlotValue = 411,
  kIdSlotUsable = 417,
  kIdDamageCounter = 526,
  kIdDamageHeading = 527,
  kIdPointCount = 589,
  kIdPointIndex = 590,
  kIdPointPosition = 593,
  kIdPointValue = 596,
  kIdPointKind = 599,
  kIdReticleTarget = 603,
  kIdReticlePosition = 604,
  kIdPromptGauge = 606,
  kIdPromptTimer = 607,
};

constexpr uint32_t kSlotCount = 6;
// Slot s shows action entry kSlotAction[s] (when below 5), else extra entry kSlotExtra[s]
// (when below 2).
constexpr uint32_t kSlotAction[kSlotCount] = {5, 4, 0, 1, 3, 2};
constexpr uint32_t kSlotExtra[kSlotCount] = {0, 1, 2, 2, 2, 2};

// Display option bits.
constexpr uint32_t kOptionNoTargetLock = 1u << 7;
constexpr uint32_t kOptionNoReticleTarget = 1u << 9;
constexpr uint32_t kOptionNoActionGuides = 1u << 11;
constexpr uint32_t kOptionNoExtraGuides = 1u << 12;

constexpr uint32_t kAttackGuideFlag = 1u << 14;
constexpr uint32_t kCameraSlotsWithReticle = 3;  // camera slots 0-2 show the reticle
constexpr float kNearbyPointRadius = 80.0f;
constexpr uint32_t kNearbyPointMax = 3;

// Messages.
constexpr uint32_t kPromptMessage = 0xc9bb1cd1u;
constexpr uint32_t kPromptMessageEvent = 0xaff324bau;  // interaction state 5
constexpr uint32_t kPromptMessageTalk = 0xa4fd8a50u;   // interaction state 7
constexpr uint32_t kHintMessage = 0xbc2cbf93u;
constexpr char16_t kEmptyText[] = u"";

using qor::math::kPi;
using qor::math::kTwoPi;

float HeadingOf(const float v[3]) { return qor::math::WrapAngle(std::atan2(v[0], v[2])); }

// The limiter's display bytes let its hint and the reticle's target show while the first
// is clear or the second is set; without a limiter they show.
bool LimiterDisplays(const GameDataPlayerActions& a) {
  return a.has_limiter == 0 || a.limiter_display[0] == 0 || a.limiter_display[1] != 0;
}

}  // namespace

void GameDataManager::RefreshNearbyPoints(GameDataSource* source, bool hud_now) {
  const GameDataEntry& stage = entries[kIdStage];
  GameDataPlayer player;
  if (source == nullptr || stage.valid == 0 || stage.uintValue == 0 || !hud_now || !source->ReadPlayer(&player)) {
    GameDataEntry::Invalidate(entries[kIdPointCount]);
    return;
  }
  GameDataPoint points[kNearbyPointMax];
  const uint32_t count = std::min(
      source->FindNearbyPoints(stage.uintValue, player.position, kNearbyPointRadius, points, kNearbyPointMax),
      kNearbyPointMax);
  GameDataEntry::SetInt(entries[kIdPointCount], static_cast<int32_t>(count));
  for (uint32_t k = 0; k < count; ++k) {
    GameDataEntry::SetUint(entries[kIdPointIndex + k], k);
    GameDataEntry::SetVector3(entries[kIdPointPosition + k], points[k].position);
    GameDataEntry::SetFloat(entries[kIdPointValue + k], 0.0f);
    const int32_t kind = points[k].flags[0] != 0 ? 1 : (points[k].flags[1] != 0 ? 2 : 0);
    GameDataEntry::SetInt(entries[kIdPointKind + k], kind);
  }
}

void GameDataManager::RefreshActionSlots(GameDataSource* source, const GameDataPlayerActions* actions) {
  if (source == nullptr || actions == nullptr) {
    for (uint32_t id = kIdSlotFlag; id < kIdSlotUsable + kSlotCount; ++id) GameDataEntry::Invalidate(entries[id]);
    return;
  }
  const GameDataPlayerActions& a = *actions;
  if (a.has_attack_action != 0) {
    GameDataEntry::SetBool(entries[kIdSlotFlag], (a.attack_flags & kAttackGuideFlag) != 0);
  } else {
    GameDataEntry::Invalidate(entries[kIdSlotFlag]);
  }
  const uint32_t options = source->DisplayOptions();
  for (uint32_t s = 0; s < kSlotCount; ++s) {
    const GameDataActionEntry* entry = nullptr;
    if (kSlotAction[s] < GameDataPlayerActions::kActionEntries && (options & kOptionNoActionGuides) == 0) {
      const GameDataActionEntry& e = a.action_entries[kSlotAction[s]];
      if (e.present != 0 && e.shown != 0) entry = &e;
    }
    if (entry == nullptr && kSlotExtra[s] < GameDataPlayerActions::kExtraEntries &&
        (options & kOptionNoExtraGuides) == 0) {
      const GameDataActionEntry& e = a.extra_entries[kSlotExtra[s]];
      if (e.present != 0 && e.shown != 0) entry = &e;
    }
    if (entry != nullptr && entry->message_id != 0) {
      GameDataEntry::SetText(entries[kIdSlotName + s], source->MessageText(entry->message_id));
    } else {
      GameDataEntry::Invalidate(entries[kIdSlotName + s]);
    }
    const uint32_t value = (entry != nullptr && a.has_attack_action != 0) ? entry->action_value : 0;
    GameDataEntry::SetUint(entries[kIdSlotValue + s], value);
    const bool blocked = a.has_limiter != 0 && ((a.limiter_blocked >> s) & 1u) != 0;
    GameDataEntry::SetBool(entries[kIdSlotUsable + s], !blocked);
  }
}

void GameDataManager::RefreshInteraction(GameDataSource* source) {
  uint32_t state = 0;
  float timer = 0.0f;
  if (source == nullptr || !source->ReadInteraction(&state, &timer)) {
    for (uint32_t id : {kIdPromptShown, kIdPromptText, kIdPromptHold, kIdPromptGauge, kIdPromptTimer})
      GameDataEntry::Invalidate(entries[id]);
    return;
  }
  uint32_t message = kPromptMessage;
  bool shown = true;
  bool hold = false;
  bool gauge = false;
  if (state == 0) {
    shown = false;
  } else if (state == 3) {
    gauge = timer > 0.0f;
    shown = !gauge;
    hold = !gauge;
  } else if (state == 5) {
    message = kPromptMessageEvent;
  } else if (state == 7) {
    message = kPromptMessageTalk;
  }
  if (shown) {
    GameDataEntry::SetBool(entries[kIdPromptShown], true);
  } else {
    GameDataEntry::Invalidate(entries[kIdPromptShown]);
  }
  GameDataEntry::SetText(entries[kIdPromptText], source->MessageText(message));
  GameDataEntry::SetBool(entries[kIdPromptHold], hold);
  // The hold gauge shows only while a held interaction's timer runs; in every other state
  // it goes, so that a finished hold leaves no gauge behind.
  if (gauge) {
    GameDataEntry::SetBool(entries[kIdPromptGauge], true);
    GameDataEntry::SetFloat(entries[kIdPromptTimer], timer);
  } else {
    GameDataEntry::Invalidate(entries[kIdPromptGauge]);
    GameDataEntry::Invalidate(entries[kIdPromptTimer]);
  }
}

void GameDataManager::RefreshTargeting(GameDataSource* source, const GameDataPlayerActions* actions, bool hud_now) {
  uint32_t camera_state = 0;
  const bool on = hud_now && source != nullptr && actions != nullptr && actions->has_reticle != 0 &&
                  source->MainCameraState(&camera_state) && camera_state < kCameraSlotsWithReticle;
  const uint32_t options = on ? source->DisplayOptions() : 0;
  int32_t mode = 0;
  if (on) mode = ((options & kOptionNoTargetLock) == 0 && actions->reticle_target_id != 0) ? 2 : 1;
  GameDataEntry::SetInt(entries[kIdTargetingMode], mode);

  const bool target = on && (options & kOptionNoReticleTarget) == 0 && actions->reticle_has_target != 0 &&
                      LimiterDisplays(*actions);
  static constexpr float kNoPosition[3] = {0.0f, 0.0f, 0.0f};
  GameDataEntry::SetInt(entries[kIdReticleTarget], target ? 1 + (actions->reticle_target_kind != 0 ? 1 : 0) : 0);
  GameDataEntry::SetVector3(entries[kIdReticlePosition], target ? actions->reticle_target_position : kNoPosition);
}

void GameDataManager::RefreshHint(GameDataSource* source, const GameDataPlayerActions* actions) {
  const GameDataEntry& slot_flag = entries[kIdSlotFlag];
  const bool slot_flag_set = slot_flag.valid != 0 && slot_flag.boolValue != 0;
  if (source != nullptr && actions != nullptr && !slot_flag_set && actions->has_limiter != 0 &&
      (actions->limiter_flags & 1u) != 0 && LimiterDisplays(*actions)) {
    GameDataEntry::SetBool(entries[kIdHintShown], true);
    GameDataEntry::SetText(entries[kIdHintText], source->MessageText(kHintMessage));
  } else {
    GameDataEntry::Invalidate(entries[kIdHintShown]);
    GameDataEntry::SetText(entries[kIdHintText], kEmptyText);
  }
}

void GameDataManager::RefreshEnemyGroup(GameDataSource* source) {
  // An announcement of an earlier refresh reads as unchanged until the next one.
  entries[kIdGroupCounter].changed = 0;
  GameDataGroupStatus g;
  const bool reported = source != nullptr && source->ReadGroupStatus(&g);
  const uint64_t stamp = reported ? std::max(g.stamps[0], g.stamps[1]) : 0;
  if (!reported || stamp < lastGroupStatusStamp) {
    for (uint32_t id = kIdGroupActor; id <= kIdGroupCounter; ++id) GameDataEntry::Invalidate(entries[id]);
    return;
  }
  GameDataEntry::SetUint(entries[kIdGroupActor], g.actor_id);
  if (g.name_id != 0) {
    GameDataEntry::SetText(entries[kIdGroupName], source->MessageText(g.name_id));
  } else {
    GameDataEntry::Invalidate(entries[kIdGroupName]);
  }
  GameDataEntry::SetInt(entries[kIdGroupHp], g.dead != 0 ? 0 : g.hp);
  GameDataEntry::SetInt(entries[kIdGroupMaxHp], g.max_hp);
  // The status word seen last time, stamped anew, is announced (whichever enemy carries
  // it); a first sight after a reset has no last word to compare with.
  const bool seen = lastGroupStatusStamp != 0;
  if (seen && g.status_word == lastGroupStatusId && stamp > lastGroupStatusStamp)
    GameDataEntry::Announce(entries[kIdGroupCounter]);
  lastGroupStatusId = g.status_word;
  lastGroupStatusStamp = stamp;
}

void GameDataManager::RefreshDamageDirection(GameDataSource* source) {
  float direction[3];
  float axis[3];
  if (source == nullptr || !source->ReadDamageDirection(direction) || !source->MainCameraAxis(axis)) {
    // No announcement: validity and values stay, only the changed flags clear.
    entries[kIdDamageCounter].changed = 0;
    entries[kIdDamageHeading].changed = 0;
    return;
  }
  float difference = HeadingOf(axis) - HeadingOf(direction);
  if (difference > kPi) difference -= kTwoPi;
  if (difference < -kPi) difference += kTwoPi;
  GameDataEntry::Announce(entries[kIdDamageCounter]);
  GameDataEntry::SetFloat(entries[kIdDamageHeading], difference);
}

}  // namespace app::system
