// The enemy manager's defeat events: a fallen member whose record names a talk with pause
// or a cut scene holds the game under one scene pause while its events run one after
// another, each behind a fade to black, and is retired when its event is done.
#include <algorithm>

#include "characters/character.h"
#include "characters/character_status.h"
#include "control/manager/character_control_manager.h"
#include "world/action/script_services.h"
#include "world/action/story_services.h"
#include "world/enemies/enemy_manager.h"
#include "world/game_world/engine_link.h"
#include "world/game_world/game_scene_manager.h"

namespace app::game::action {
namespace {

constexpr uint32_t kFadeView = 2;
constexpr int32_t kFadeLayer = 0, kFadeSlot = 1;
constexpr float kFadeSeconds = 0.5f;
constexpr float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr uint16_t kReasonRemovedFromPlay = 0x20;

// Event states.
enum : uint32_t {
  kCheckHead = 0,
  kWaitPause = 1,
  kFadeOut = 2,
  kFading = 3,
  kChooseStep = 4,
  kRunning = 5,
  kReleasePause = 6,
  kWaitRelease = 7,
  kFadeIn = 8,
  kDone = 9,
};

bool IsDead(actor::Character* c) {
  return c->character_status() != nullptr && c->character_status()->IsDead();
}

}  // namespace

void EnemyManager::QueueCutSceneEvent(EnemyWorkData* work, EnemyGroup* group, const float position[3], float yaw) {
  auto* event = new EnemyEvent();
  event->work = work;
  event->group = group;
  event->kind = EnemyEvent::kCutScene;
  for (int a = 0; a < 3; ++a) event->position[a] = position[a];
  event->yaw = yaw;
  event->left_area = 1;
  events_.push_back(event);
  event_state_.store(kCheckHead, std::memory_order_release);
}

void EnemyManager::QueueTalkEvent(EnemyWorkData* work, EnemyGroup* group, bool left_area) {
  auto* event = new EnemyEvent();
  event->work = work;
  event->group = group;
  event->kind = EnemyEvent::kTalk;
  event->left_area = left_area ? 1 : 0;
  events_.push_back(event);
  event_state_.store(kCheckHead, std::memory_order_release);
}

uint32_t EnemyManager::queued_event_count() {
  qor::async::ScopedCriticalSection hold(group_lock_);
  return static_cast<uint32_t>(events_.size());
}

void EnemyManager::DropEventsOf(const EnemyWorkData* work, const EnemyGroup* group) {
  // The head event may be running: its pause and fade stay and end as an empty event.
  for (size_t i = 0; i < events_.size();) {
    EnemyEvent* event = events_[i];
    if ((work != nullptr && event->work == work) || (group != nullptr && event->group == group)) {
      if (i == 0 && event_state_.load(std::memory_order_acquire) != kCheckHead) {
        event->work = nullptr;
        event->group = nullptr;
        ++i;
        continue;
      }
      delete event;
      events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool EnemyManager::OnPauseGranted(uint32_t, void* owner, uint32_t*) {
  static_cast<EnemyManager*>(owner)->event_state_.store(kFadeOut, std::memory_order_release);
  return false;
}

void EnemyManager::OnPauseReleased(uint32_t, uint64_t argument) {
  reinterpret_cast<EnemyManager*>(argument)->event_state_.store(kFadeIn, std::memory_order_release);
}

void EnemyManager::EndEvent(bool retire) {
  EnemyEvent* event = events_.front();
  events_.erase(events_.begin());
  if (retire && event->work != nullptr && event->group != nullptr) {
    EnemyGroup* group = event->group;
    event->work->event_queued = 0;
    group->RetireMember(event->work, event->left_area != 0);
    if (group->located != nullptr) static_cast<EnemyLocateGroup*>(group->located)->OnGroupAnnihilated();
  }
  delete event;
}

void EnemyManager::UpdateEvents() {
  actor::Character* player = player_character();
  system::EngineLink* link = system::GetEngineLink();
  for (;;) {
    switch (event_state_.load(std::memory_order_acquire)) {
      case kCheckHead: {
        if (events_.empty()) {
          event_state_.store(kEventIdle, std::memory_order_release);
          return;
        }
        if (services_.may_start_event != nullptr && !services_.may_start_event(services_.context)) return;
        if (player != nullptr && IsDead(player)) return;
        EnemyEvent* head = events_.front();
        if (head->group == nullptr || head->work == nullptr || head->group->list != EnemyListKind::kActive ||
            head->group->ShouldDeactivate()) {
          // The group left or is leaving: dropped without pause, fade or retirement.
          if (head->work != nullptr) head->work->event_queued = 0;
          EndEvent(false);
          continue;
        }
        event_state_.store(kWaitPause, std::memory_order_release);
        if (services_.scenes == nullptr) {
          event_state_.store(kFadeOut, std::memory_order_release);
          continue;
        }
        if (!services_.scenes->RequestPause(system::kScenePauseEnemyDefeat, kEventPauseId, &OnPauseGranted, this)) {
          // Every request slot is taken: ask again next tick.
          event_state_.store(kCheckHead, std::memory_order_release);
        }
        return;
      }
      case kWaitPause:
        return;
      case kFadeOut:
        if (link != nullptr) link->StartFade(kFadeView, kFadeLayer, kFadeSlot, kFadeSeconds, kBlack);
        event_state_.store(kFading, std::memory_order_release);
        continue;
      case kFading:
        if (link != nullptr && link->IsFadeChanging(kFadeView, kFadeLayer, kFadeSlot)) return;
        event_state_.store(kChooseStep, std::memory_order_release);
        continue;
      case kChooseStep: {
        if (player != nullptr && !IsDead(player)) player->RequestNeutralState();
        const EnemyEvent* head = events_.front();
        if (head->kind == EnemyEvent::kTalk) talk_step_ = 0;
        else cut_scene_step_ = 0;
        event_state_.store(kRunning, std::memory_order_release);
        continue;
      }
      case kRunning:
        if ((cut_scene_step_ != kCutSceneIdle && StepCutSceneEvent()) || (talk_step_ != kTalkIdle && StepTalkEvent())) {
          event_state_.store(kDone, std::memory_order_release);
          continue;
        }
        return;
      case kDone:
        EndEvent(true);
        event_state_.store(events_.empty() ? kReleasePause : kFadeOut, std::memory_order_release);
        continue;
      case kReleasePause:
        event_state_.store(kWaitRelease, std::memory_order_release);
        if (services_.scenes == nullptr) {
          event_state_.store(kFadeIn, std::memory_order_release);
          continue;
        }
        services_.scenes->ReleasePause(kEventPauseId, &OnPauseReleased, reinterpret_cast<uint64_t>(this));
        return;
      case kWaitRelease:
        return;
      case kFadeIn:
        if (link != nullptr) link->EndFade(kFadeView, kFadeLayer, kFadeSlot, kFadeSeconds);
        event_state_.store(kEventIdle, std::memory_order_release);
        return;
      default:
        return;
    }
  }
}

bool EnemyManager::StepCutSceneEvent() {
  const EnemyEvent* head = events_.front();
  const uint32_t cut_scene_id = head->work != nullptr ? RecordU32(head->work->member, enemy_member::kEventId) : 0;
  actor::Character* player = player_character();
  ScriptServices* scripts = GetScriptServices();
  StoryServices* story = GetStoryServices();
  if (cut_scene_step_ == 0) {
    if (scripts != nullptr && head->work != nullptr && head->work->character != nullptr) {
      const float rotation[3] = {0.0f, head->yaw, 0.0f};
      const uint32_t values[4] = {0, 0, 1, 0};
      cut_scene_script_ = scripts->StartCutSceneScript(cut_scene_id, head->position, rotation, values,
                                                       head->work->character->registry_id, true);
    }
    cut_scene_step_ = 1;
  }
  if (cut_scene_step_ == 1) {
    const bool player_gone = player != nullptr && ((player->ReadDisableWord() & kReasonRemovedFromPlay) != 0 || IsDead(player));
    if (player_gone) {
      if (cut_scene_script_ != nullptr && scripts != nullptr) {
        if (scripts->IsScriptWaiting(cut_scene_script_)) scripts->RemoveScript(cut_scene_script_);
        else scripts->CancelScript(cut_scene_script_);
      }
      cut_scene_script_ = nullptr;
      cut_scene_step_ = kCutSceneIdle;
      return true;
    }
    // Without a script or a cut-scene player nothing would ever start: the event ends.
    if (cut_scene_script_ == nullptr || story == nullptr || !story->HasCutScenePlayer()) {
      cut_scene_script_ = nullptr;
      cut_scene_step_ = kCutSceneIdle;
      return true;
    }
    if (story->GetActiveCutSceneId() != cut_scene_id || !story->IsCutSceneStarted()) return false;
    cut_scene_step_ = 2;
  }
  if (cut_scene_step_ == 2) {
    if (system::EngineLink* link = system::GetEngineLink()) link->EndFade(kFadeView, kFadeLayer, kFadeSlot, kFadeSeconds);
    cut_scene_step_ = 3;
  }
  if (cut_scene_step_ == 3) {
    if (story != nullptr && !story->IsCutSceneEnded()) return false;
    cut_scene_script_ = nullptr;
    cut_scene_step_ = kCutSceneIdle;
    return true;
  }
  return cut_scene_step_ == kCutSceneIdle;
}

bool EnemyManager::StepTalkEvent() {
  const EnemyEvent* head = events_.front();
  const uint32_t talk_id = head->work != nullptr ? RecordU32(head->work->member, enemy_member::kEventId) : 0;
  StoryServices* story = GetStoryServices();
  if (talk_step_ == 0) {
    actor::Character* player = player_character();
    // The talk starts with the player standing on the ground and ready.
    if (player != nullptr && (!player->IsOnGround() || player->ready == 0)) return false;
    talk_step_ = 1;
  }
  if (talk_step_ == 1) {
    if (story != nullptr && talk_id != 0) story->RequestTalk(talk_id, 1, true, 0);
    talk_step_ = 2;
  }
  if (talk_step_ == 2) {
    if (story != nullptr && story->IsTalking(talk_id)) return false;
    if (head->work != nullptr && head->work->character != nullptr) head->work->character->AddSuspendFlags(1);
    talk_step_ = kTalkIdle;
    return true;
  }
  return talk_step_ == kTalkIdle;
}

}  // namespace app::game::action
