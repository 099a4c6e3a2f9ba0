#include "world/action/game_data_manager.h"

#include <iterator>

#include <cmath>
#include <cstring>
#include <thread>

#include "world/action/script_services.h"
#include "world/game_world/world_notifications.h"

namespace app::system {
namespace {

std::atomic<GameDataManager*> g_instance{nullptr};

// Ids of the slots the refresh writes.
enum : uint32_t {
  kIdFrameStep = 0,
  kIdCameraHeading = 1,
  kIdStage = 2,
  kIdPlayerPosition = 3,
  kIdPlayerSecondPosition = 4,
  kIdFormKind = 5,
  kIdPlayerHp = 6,
  kIdPlayerMaxHp = 7,
  kIdPlayerTimerA = 8,
  kIdPlayerTimerB = 9,
  kIdPlayerHud = 10,
  kIdExtraMode = 11,
  kIdRatio = 12,
  kIdStandardFlag = 13,
  kIdControlFlag = 14,
  kIdStockReady = 15,
  kIdStock = 16,
  kIdMaxStock = 17,
  kIdRowCount = 18,
  kIdRowActor = 19,
  kIdRowPosition = 49,
  kIdRowFloat = 79,
  kIdRowSecondPosition = 109,
  kIdRowDisplay = 139,
  kIdRowGauge = 169,
  kIdRowHp = 199,
  kIdRowMaxHp = 229,
  kIdRowTargeted = 259,
  kIdRowStatus = 289,
  kIdRowCompanion = 319,
  kIdRowDesignated = 349,
  kIdTalkLine = 385,
  kIdTalkClass = 386,
  kIdTalkSilent = 387,
  kIdTalkText = 388,
  kIdTalkSecondText = 389,
  kIdTalkChoiceCount = 390,
  kIdTalkChoice = 391,
  kIdCaptionId = 395,
  kIdCaptionShown = 396,
  kIdCaptionText = 397,
  kIdCaptionSecondText = 398,
  kIdObjectiveKind = 432,
  kIdObjectiveCurrent = 433,
  kIdObjectiveTarget = 434,
  kIdHudNow = 602,
  kIdTalkCursor = 608,
  kIdPlaceCounter = 609,
  kIdPlaceText = 610,
  kIdScriptDisplayFlag = 611,
};

constexpr uint32_t kStandardActionFlagBit = 1u << 17;

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

void GameDataEntry::SetBool(GameDataEntry& e, bool value) {
  const uint8_t v = value ? 1 : 0;
  e.changed = !(e.valid != 0 && e.boolValue == v);
  e.valid = 1;
  e.boolValue = v;
}

void GameDataEntry::SetFloat(GameDataEntry& e, float value) {
  // NaN compares unequal to everything, so it always counts as changed.
  e.changed = !(e.valid != 0 && e.floatValue == value);
  e.valid = 1;
  e.floatValue = value;
}

void GameDataEntry::SetInt(GameDataEntry& e, int32_t value) {
  e.changed = !(e.valid != 0 && e.intValue == value);
  e.valid = 1;
  e.intValue = value;
}

void GameDataEntry::SetUint(GameDataEntry& e, uint32_t value) {
  e.changed = !(e.valid != 0 && e.uintValue == value);
  e.valid = 1;
  e.uintValue = value;
}

void GameDataEntry::SetVector2(GameDataEntry& e, const float value[2]) {
  const bool same = e.valid != 0 && e.vector2Value[0] == value[0] && e.vector2Value[1] == value[1];
  e.changed = !same;
  e.valid = 1;
  e.vector2Value[0] = value[0];
  e.vector2Value[1] = value[1];
}

void GameDataEntry::SetVector3(GameDataEntry& e, const float value[3]) {
  const bool same = e.valid != 0 && e.vector3Value[0] == value[0] && e.vector3Value[1] == value[1] &&
                    e.vector3Value[2] == value[2];
  e.changed = !same;
  e.valid = 1;
  for (int i = 0; i < 3; ++i) e.vector3Value[i] = value[i];
}

void GameDataEntry::SetText(GameDataEntry& e, const char16_t* value) {
  e.changed = !(e.valid != 0 && e.textValue == value);
  e.valid = 1;
  e.textValue = value;
}

void GameDataEntry::Invalidate(GameDataEntry& e) {
  e.changed = e.valid;
  e.valid = 0;
}

void GameDataEntry::Announce(GameDataEntry& e) {
  e.valid = 1;
  e.changed = 1;
  ++e.uintValue;
}

GameDataManager::GameDataManager() { Reset(); }

GameDataManager* GameDataManager::CreateInstance() {
  GameDataManager* existing = g_instance.load(std::memory_order_acquire);
  if (existing != nullptr) return existing;
  auto* created = new GameDataManager();
  if (!g_instance.compare_exchange_strong(existing, created, std::memory_order_acq_rel)) {
    delete created;
    return existing;
  }
  return created;
}

GameDataManager* GameDataManager::Instance() { return g_instance.load(std::memory_order_acquire); }

void GameDataManager::DestroyInstance() { delete g_instance.exchange(nullptr, std::memory_order_acq_rel); }

bool GameDataManager::AcceptsNotification(uint32_t kind) { return kind == kWorldNotifyUIActionEnd; }

void GameDataManager::OnNotification(const GameWorld::Notification& notification) {
  if (notification.kind != kWorldNotifyUIActionEnd || notification.payload == nullptr) return;
  const int32_t value = notification.As<int32_t>();
  if (value >= 0 && value <= 5) {
    missionBannerBusy.exchange(0);
  } else if (value == 6 || value == 7) {
    karmaBannerBusy.exchange(0);
  }
}

void GameDataManager::Reset() {
  for (GameDataEntry& e : entries) e = GameDataEntry{};
  lastWorldTextId = 0;
  lastGroupStatusId = 0;
  lastGroupStatusStamp = 0;
  missionBannerBusy.exchange(0);
  karmaBannerBusy.exchange(0);
  missionDisplayCounter.exchange(0);
  trackedMissionIndex = -1;
  hudVisible = 1;
  missionInfo = game::action::MissionTrackerView{};
}

const GameDataEntry* GameDataManager::entry(int32_t id) const {
  if (id < 0 || static_cast<uint32_t>(id) >= kGameDataIdCount) return nullptr;
  return &entries[id];
}

bool GameDataManager::PublishesText(const void* text) const {
  if (text == nullptr) return false;
  for (const GameDataEntry& e : entries)
    if (e.valid != 0 && e.textValue == text) return true;
  return false;
}

void GameDataManager::Refresh(float step_seconds) {
  GameDataSource* source = this->source();
  GameDataEntry::SetFloat(entries[kIdFrameStep], step_seconds * 60.0f);
  RefreshCamera(source);

  bool hud_now = hudVisible != 0;
  if (source != nullptr && source->TalkHidesHud()) hud_now = false;
  GameDataEntry::SetBool(entries[kIdHudNow], hud_now);

  RefreshStage(source);
  RefreshNearbyPoints(source, hud_now);
  RefreshPlayer(source, hud_now);
  {
    // The player's action blocks read one copy of its components.
    GameDataPlayerActions actions;
    const GameDataPlayerActions* player_actions =
        (source != nullptr && source->ReadPlayerActions(&actions)) ? &actions : nullptr;
    RefreshActionSlots(source, player_actions);
    RefreshInteraction(source);
    RefreshTargeting(source, player_actions, hud_now);
    RefreshHint(source, player_actions);
    RefreshEnemyGroup(source);
  }
  RefreshRows(source);
  RefreshDamageDirection(source);
  RefreshRewards(source);
  const bool tracked_purpose = RefreshMissions(source, hud_now);
  RefreshKarma(source);
  RefreshTalk(source, RefreshCaption(source));
  if (!tracked_purpose) RefreshObjective(source);
}

void GameDataManager::RefreshObjective(GameDataSource* source) {
  float remaining = 0.0f;
  uint32_t count = 0;
  if (source == nullptr || !source->ReadTimedObjective(&remaining, &count)) {
    GameDataEntry::Invalidate(entries[kIdObjectiveKind]);
    return;
  }
  GameDataEntry::SetInt(entries[kIdObjectiveKind], 2);
  GameDataEntry::SetFloat(entries[kIdObjectiveCurrent], remaining);
  GameDataEntry::SetFloat(entries[kIdObjectiveTarget], static_cast<float>(count));
}

bool GameDataManager::RefreshCaption(GameDataSource* source) {
  bool flag = false;
  if (source != nullptr && source->ReadScriptDisplayFlag(&flag)) {
    GameDataEntry::SetBool(entries[kIdScriptDisplayFlag], flag);
  } else {
    GameDataEntry::Invalidate(entries[kIdScriptDisplayFlag]);
  }
  game::action::CaptionView caption;
  const GameDataSource::CaptionSource from =
      source != nullptr ? source->ReadCaption(&caption) : GameDataSource::CaptionSource::kNone;
  // Neither a script caption nor a cut-scene player: the slots keep what they hold, and
  // read as unchanged by this refresh.
  if (from == GameDataSource::CaptionSource::kNone) {
    for (uint32_t id = kIdCaptionId; id <= kIdCaptionSecondText; ++id) entries[id].changed = 0;
    return false;
  }
  const bool shown = caption.text != nullptr && caption.text[0] != u'\0';
  GameDataEntry::SetUint(entries[kIdCaptionId], caption.id);
  GameDataEntry::SetBool(entries[kIdCaptionShown], shown);
  if (shown) {
    GameDataEntry::SetText(entries[kIdCaptionText], caption.text);
  } else {
    GameDataEntry::Invalidate(entries[kIdCaptionText]);
  }
  if (shown && from == GameDataSource::CaptionSource::kCutScene && caption.second_text != nullptr) {
    GameDataEntry::SetText(entries[kIdCaptionSecondText], caption.second_text);
  } else {
    GameDataEntry::Invalidate(entries[kIdCaptionSecondText]);
  }
  return shown;
}

void GameDataManager::RefreshTalk(GameDataSource* source, bool caption_shown) {
  bool published = false;
  game::action::TalkLineView line;
  if (source != nullptr && source->ReadTalkLine(&line) && !line.held) {
    GameDataEntry::SetUint(entries[kIdTalkLine], line.line_id);
    GameDataEntry::SetBool(entries[kIdTalkSilent], line.silent);
    if (!line.silent) {
      GameDataEntry::SetInt(entries[kIdTalkClass], line.type == 0 ? 0 : 1);
      GameDataEntry::SetText(entries[kIdTalkText], line.text);
      if (line.second_text != nullptr) {
        GameDataEntry::SetText(entries[kIdTalkSecondText], line.second_text);
      } else {
        GameDataEntry::Invalidate(entries[kIdTalkSecondText]);
      }
      const uint32_t count = line.choice_count < 4 ? line.choice_count : 4;
      if (count != 0) {
        GameDataEntry::SetUint(entries[kIdTalkChoiceCount], count);
      } else {
        GameDataEntry::Invalidate(entries[kIdTalkChoiceCount]);
      }
      for (uint32_t k = 0; k < 4; ++k) {
        if (k < count) {
          GameDataEntry::SetText(entries[kIdTalkChoice + k], line.choices[k]);
        } else {
          GameDataEntry::Invalidate(entries[kIdTalkChoice + k]);
        }
      }
      GameDataEntry::SetInt(entries[kIdTalkCursor], line.cursor);
      published = true;
    }
  }
  // Neither a line nor a caption shown: the line's slots go invalid.
  if (!published && !caption_shown) {
    GameDataEntry::Invalidate(entries[kIdTalkClass]);
    for (uint32_t id = kIdTalkText; id <= kIdTalkChoice + 3; ++id) GameDataEntry::Invalidate(entries[id]);
    GameDataEntry::Invalidate(entries[kIdTalkCursor]);
  }
}

void GameDataManager::RefreshCamera(GameDataSource* source) {
  float axis[3];
  if (source != nullptr && source->MainCameraAxis(axis)) {
    GameDataEntry::SetFloat(entries[kIdCameraHeading], std::atan2(axis[0], axis[2]));
  } else {
    GameDataEntry::Invalidate(entries[kIdCameraHeading]);
  }
}

void GameDataManager::RefreshStage(GameDataSource* source) {
  const uint32_t stage = source != nullptr ? source->StageId() : 0;
  if (stage != 0) {
    GameDataEntry::SetUint(entries[kIdStage], stage);
  } else {
    GameDataEntry::Invalidate(entries[kIdStage]);
  }
  // A counter announced in an earlier refresh reads as unchanged until the next one.
  entries[kIdPlaceCounter].changed = 0;
  if (source == nullptr) return;
  const uint32_t name = source->PlaceNameId();
  if (name == lastWorldTextId) return;
  lastWorldTextId = name;
  if (name != 0) {
    GameDataEntry::SetText(entries[kIdPlaceText], source->MessageText(name));
    GameDataEntry::Announce(entries[kIdPlaceCounter]);
  } else {
    GameDataEntry::Invalidate(entries[kIdPlaceText]);
  }
}

void GameDataManager::RefreshPlayer(GameDataSource* source, bool hud_now) {
  GameDataPlayer p;
  if (source == nullptr || !source->ReadPlayer(&p)) {
    for (uint32_t id = kIdPlayerPosition; id <= kIdMaxStock; ++id) GameDataEntry::Invalidate(entries[id]);
    return;
  }
  GameDataEntry::SetVector3(entries[kIdPlayerPosition], p.position);
  GameDataEntry::SetVector3(entries[kIdPlayerSecondPosition], p.second_position);
  const int32_t form_kind = p.form_slot < 4 ? p.form_kind : 0;
  GameDataEntry::SetInt(entries[kIdFormKind], form_kind);
  GameDataEntry::SetInt(entries[kIdPlayerHp], p.hp);
  GameDataEntry::SetInt(entries[kIdPlayerMaxHp], p.max_hp);
  GameDataEntry::SetUint(entries[kIdPlayerTimerA], p.timer_ms[0] / 1000);
  GameDataEntry::SetUint(entries[kIdPlayerTimerB], p.timer_ms[1] / 1000);
  GameDataEntry::SetBool(entries[kIdPlayerHud], hud_now);

  if (form_kind == 2 && p.has_extra_mode != 0) {
    const float a = p.extra_mode_timers[0];
    const float b = p.extra_mode_timers[1];
    GameDataEntry::SetFloat(entries[kIdExtraMode], (a <= b && b != 0.0f) ? 1.0f - a / b : 0.0f);
  } else {
    GameDataEntry::Invalidate(entries[kIdExtraMode]);
  }
  const float ratio =
      p.ratio[1] == 0 ? 1.0f : static_cast<float>(p.ratio[0]) / static_cast<float>(p.ratio[1]);
  GameDataEntry::SetFloat(entries[kIdRatio], ratio);
  GameDataEntry::SetBool(entries[kIdStandardFlag], (p.standard_action_flags & kStandardActionFlagBit) != 0);

  if (p.has_playable_control != 0) {
    GameDataEntry::SetBool(entries[kIdControlFlag], p.control_flag != 0);
    GameDataEntry::SetBool(entries[kIdStockReady], p.stock_threshold <= p.stock_count);
    const float filled = p.refill_full > 0.0f ? Clamp01(1.0f - p.refill_remaining / p.refill_full) : 0.0f;
    GameDataEntry::SetFloat(entries[kIdStock], static_cast<float>(p.stock_count) + filled);
    GameDataEntry::SetFloat(entries[kIdMaxStock], static_cast<float>(p.max_stock));
  } else {
    for (uint32_t id = kIdControlFlag; id <= kIdMaxStock; ++id) GameDataEntry::Invalidate(entries[id]);
  }
}

void GameDataManager::RefreshRows(GameDataSource* source) {
  if (source == nullptr || hudVisible == 0) {
    GameDataEntry::SetInt(entries[kIdRowCount], 0);
    return;
  }
  uint32_t rows = 0;
  uint32_t count = 0;
  const GameDataCharacterSlot* slots = source->CharacterSlots(&count);
  if (slots == nullptr) count = 0;
  for (uint32_t i = 0; i < count && rows < kRowCapacity; ++i) {
    const GameDataCharacterSlot& slot = slots[i];
    if (slot.character == nullptr) continue;
    // The row is copied while the character's lock word is held, so a writer on
    // another thread never changes it half-way through the read.
    GameDataCharacter c;
    if (slot.lock != nullptr) {
      uint32_t expected = 0;
      while (!slot.lock->compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        std::this_thread::yield();
      }
      c = *slot.character;
      slot.lock->store(0, std::memory_order_release);
    } else {
      c = *slot.character;
    }
    if (c.exclusion != 0 || c.has_status == 0 || c.dead != 0) continue;
    if (c.enemy != 0 && (c.hidden != 0 || (c.shown == 0 && c.display_test == 0))) continue;

    const uint32_t k = rows++;
    GameDataEntry::SetUint(entries[kIdRowActor + k], c.actor_id);
    GameDataEntry::SetVector3(entries[kIdRowPosition + k], c.position);
    GameDataEntry::SetFloat(entries[kIdRowFloat + k], c.first_float);
    GameDataEntry::SetVector3(entries[kIdRowSecondPosition + k], c.second_position);
    GameDataEntry::SetInt(entries[kIdRowHp + k], c.hp);
    GameDataEntry::SetInt(entries[kIdRowMaxHp + k], c.max_hp);
    GameDataEntry::SetBool(entries[kIdRowCompanion + k], c.enemy == 0);
    if (c.enemy != 0) {
      GameDataEntry::SetInt(entries[kIdRowDisplay + k], c.display_test == 0 ? 0 : (c.record_usable != 0 ? 1 : 2));
      const float gauge = c.gauge_scale != 0 ? Clamp01(c.gauge / static_cast<float>(c.gauge_scale)) : 0.0f;
      GameDataEntry::SetFloat(entries[kIdRowGauge + k], gauge);
      GameDataEntry::SetBool(entries[kIdRowTargeted + k], c.targeted != 0);
      GameDataEntry::SetBool(entries[kIdRowStatus + k], c.status_word != 0);
      GameDataEntry::SetBool(entries[kIdRowDesignated + k], c.designated != 0);
    } else {
      GameDataEntry::Invalidate(entries[kIdRowDisplay + k]);
      GameDataEntry::Invalidate(entries[kIdRowGauge + k]);
      GameDataEntry::Invalidate(entries[kIdRowTargeted + k]);
      GameDataEntry::Invalidate(entries[kIdRowStatus + k]);
      GameDataEntry::Invalidate(entries[kIdRowDesignated + k]);
    }
  }
  GameDataEntry::SetInt(entries[kIdRowCount], static_cast<int32_t>(rows));
}

// Script getters: the global instance, no lock, never modifying the slot.
namespace {
const GameDataEntry* ValidEntry(int32_t id) {
  GameDataManager* manager = GameDataManager::Instance();
  if (manager == nullptr) return nullptr;
  const GameDataEntry* e = manager->entry(id);
  return (e != nullptr && e->valid != 0) ? e : nullptr;
}
}  // namespace

bool GetGameDataBool(int32_t id, bool& out) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  out = e->boolValue != 0;
  return true;
}

bool GetGameDataFloat(int32_t id, float& out) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  out = e->floatValue;
  return true;
}

bool GetGameDataInt(int32_t id, int32_t& out) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  out = e->intValue;
  return true;
}

bool GetGameDataUint(int32_t id, uint32_t& out) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  out = e->uintValue;
  return true;
}

bool GetGameDataVector2(int32_t id, float& x, float& y) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  x = e->vector2Value[0];
  y = e->vector2Value[1];
  return true;
}

bool GetGameDataVector3(int32_t id, float& x, float& y, float& z) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  x = e->vector3Value[0];
  y = e->vector3Value[1];
  z = e->vector3Value[2];
  return true;
}

bool GetGameDataText(int32_t id, const void*& out) {
  const GameDataEntry* e = ValidEntry(id);
  if (e == nullptr) return false;
  out = e->textValue;
  return true;
}

bool IsGameDataChanged(int32_t id) {
  GameDataManager* manager = GameDataManager::Instance();
  const GameDataEntry* e = manager != nullptr ? manager->entry(id) : nullptr;
  return e != nullptr && e->changed != 0;
}

const GameDataScriptFunction* GameDataScriptFunctions(uint32_t* count) {
  using Native = void (*)();
  static const GameDataScriptFunction functions[] = {
      {"bool get_game_data_bool(int,bool &out)", reinterpret_cast<Native>(&GetGameDataBool)},
      {"bool get_game_data_float(int,float &out)", reinterpret_cast<Native>(&GetGameDataFloat)},
      {"bool get_game_data_int(int,int &out)", reinterpret_cast<Native>(&GetGameDataInt)},
      {"bool get_game_data_uint(int,uint &out)", reinterpret_cast<Native>(&GetGameDataUint)},
      {"bool get_game_data_vector2(int,float &out,float &out)", reinterpret_cast<Native>(&GetGameDataVector2)},
      {"bool get_game_data_vector3(int,float &out,float &out,float &out)",
       reinterpret_cast<Native>(&GetGameDataVector3)},
      {"bool get_game_data_text(int,vptr &out)", reinterpret_cast<Native>(&GetGameDataText)},
      {"bool is_game_data_changed(int)", reinterpret_cast<Native>(&IsGameDataChanged)},
  };
  *count = static_cast<uint32_t>(std::size(functions));
  return functions;
}

void RegisterGameDataScriptApi(game::action::ScriptServices* scripts) {
  if (scripts == nullptr) return;
  uint32_t count = 0;
  const GameDataScriptFunction* functions = GameDataScriptFunctions(&count);
  for (uint32_t i = 0; i < count; ++i) scripts->RegisterGlobalFunction(functions[i].declaration, functions[i].function);
}

}  // namespace app::system
