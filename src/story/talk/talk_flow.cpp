// The talk flow: the commands of command records, the cursor's moves and jumps, and the
// per-frame state machine that takes the first request from its opening fades to the
// running talk and back through its end sequence.
#include <cstdio>
#include <cstring>

#include "game_data/database.h"
#include "runtime/util/string_utils.h"
#include "script/event/fade_depth_types.h"
#include "script/event/script_links.h"
#include "story/talk/talk_manager.h"

namespace app::game::action {
namespace {

constexpr float kFlowFade = 0.06666666f;
constexpr float kBlack[4] = {0, 0, 0, 1};
constexpr uint32_t kMenuHashes[4] = {0x9D3B1CCBu, 0x0F5A3C9Du, 0xF357BAC0u, 0x4D1C7CB7u};

app::system::ScriptEngineLink* Engine() { return app::system::GetScriptEngineLink(); }

app::system::Database* Db() {
  app::system::ScriptEngineLink* link = Engine();
  return link != nullptr ? link->database() : nullptr;
}

uint32_t PlayCount(uint32_t talk_id) {
  app::system::Database* db = Db();
  return db != nullptr ? db->GetTalkPlayCount(talk_id) : 0;
}

bool FlagSet(uint32_t flag) {
  app::system::Database* db = Db();
  return db != nullptr && db->IsGameFlagSet(flag);
}

bool ExplorationActive() {
  app::system::Database* db = Db();
  return db != nullptr && db->IsExplorationActive();
}

// The flow's own fade: view 1, layer 1, slot 1.
bool FlowFadeBusy() {
  app::system::ScriptEngineLink* e = Engine();
  return e != nullptr && (e->IsFadingToColour(1, 1, 1) || e->IsFadingToClear(1, 1, 1));
}

void StartFlowFade() {
  if (app::system::ScriptEngineLink* e = Engine()) e->StartFade(1, 1, 1, kFlowFade, kBlack);
}

bool AnyFadeShown() {
  for (uint32_t t = 0; t < app::system::kFadeDepthTypeCount; ++t)
    if (app::system::IsFadeDepthTypeActive(Engine(), t) && !app::system::IsFadeDepthTypeChanging(Engine(), t))
      return true;
  return false;
}

}  // namespace

static bool SweepClear(void* context, const TalkVec3& from, const TalkVec3& delta) {
  return static_cast<TalkWorld*>(context)->IsSweepClear(from, delta);
}

bool TalkManager::ComposeShot() {
  if (!world_->IsActionWorld()) return false;
  TalkLens lens;
  if (!world_->GetTalkLens(&lens)) return false;
  const bool two_shot = (camera_.first.size() == 1 && camera_.second.size() == 1) || camera_.first.empty() ||
                        camera_.second.empty();
  TalkShot shot;
  if (two_shot) {
    TalkWorld::ActorView a, b;
    const uint32_t a_id = camera_.first.empty() ? 0 : camera_.first[0].actor_id;
    if (a_id == 0 || !world_->GetTalkActor(a_id, &a)) return true;  // no first actor: the camera stays
    const uint32_t b_id = camera_.second.empty() ? 0 : camera_.second[0].actor_id;
    const bool has_b = b_id != 0 && world_->GetTalkActor(b_id, &b);
    const TwoShotSubject sa{a.first_point, a.second_point, a.height, a.has_model, a.forward};
    const TwoShotSubject sb{b.first_point, b.second_point, b.height, b.has_model, b.forward};
    shot = ComposeTwoShot(sa, has_b ? &sb : nullptr, lens, SweepClear, world_);
    world_->TurnTalkActor(a_id, shot.yaw_a);
    if (has_b) world_->TurnTalkActor(b_id, shot.yaw_b);
  } else {
    std::vector<GroupSubject> subjects;
    std::vector<uint32_t> ids;
    auto add = [&](const TalkParticipant& p, bool in_first) {
      TalkWorld::ActorView view;
      if (!world_->GetTalkActor(p.actor_id, &view)) return;
      TalkVec3 raised = view.first_point;
      if (view.has_model) raised.y += 0.5f;
      subjects.push_back({in_first, p.flag_a, p.flag_b, view.position, view.height, raised, view.second_point});
      ids.push_back(p.actor_id);
    };
    for (const TalkParticipant& p : camera_.first) add(p, true);
    for (const TalkParticipant& p : camera_.second) add(p, false);
    if (subjects.empty()) return true;
    GroupSubject player;
    TalkWorld::ActorView view;
    const bool has_player = world_->GetTalkActor(world_->PlayerActorId(), &view);
    if (has_player) {
      TalkVec3 raised = view.first_point;
      if (view.has_model) raised.y += 0.5f;
      player = {true, false, false, view.position, view.height, raised, view.second_point};
    }
    std::vector<GroupTurn> turns;
    shot = ComposeGroupShot(subjects, has_player ? &player : nullptr, lens, SweepClear, world_, &turns);
    for (const GroupTurn& turn : turns) world_->TurnTalkActor(ids[turn.index], turn.yaw);
  }
  world_->ApplyTalkShot(shot);
  return true;
}

bool TalkManager::IsConversationInWorld(const TalkRequest* request) {
  return request->type == kConversation && world_->IsActionWorld();
}

void TalkManager::MoveCursor(TalkRequest* request) {
  ++request->current;
  ++step_counter_;
  if (request->current >= request->records.count) {
    request->active = false;
    request->finished = true;
  }
  last_choice_ = 0;
}

void TalkManager::JumpToLabel(TalkRequest* request, uint32_t slot) {
  const TalkRecords& r = request->records;
  const uint32_t label = r.Word(request->current, kWordChoiceLabel + 2 * slot);
  const bool has_choices = r.ChoiceCount(request->current) != 0;
  if (label != 0) {
    for (uint32_t k = 1; k < r.count; ++k) {
      if (r.Word(k, kWordLabel) != label) continue;
      if (r.Word(0, kWordLabel) == label) break;  // the first record carries it: the talk ends
      if (has_choices) request->choice = static_cast<int32_t>(slot);
      request->current = k - 1;
      ++step_counter_;
      return;
    }
    request->current = r.count - 1;
    return;
  }
  if (has_choices) request->choice = static_cast<int32_t>(slot);
  request->current = r.count - 1;
  ++step_counter_;
}

// One command; false when it stops execution without moving the cursor.
bool TalkManager::RunCommand(TalkRequest* request, bool* stop) {
  const TalkRecords& r = request->records;
  const uint32_t at = request->current;
  const uint32_t code = r.Word(at, kWordCommand);
  const uint32_t p0 = r.Word(at, kWordP0);
  const uint32_t p1 = r.Word(at, kWordP1);
  const bool conversation = request->type == kConversation;
  const bool in_world = world_->IsActionWorld();
  auto jump_if = [&](bool condition) {
    if (condition) JumpToLabel(request, 0);
  };
  switch (code) {
    case 0:
      request->active = false;
      request->finished = true;
      if (TalkResultEntry* entry = ResultEntry(request->talk_id)) entry->result = static_cast<uint16_t>(p0 & 0xFFFFu);
      *stop = true;
      return false;
    case 1:
      if (in_world && world_->HasCutScenePlayer()) {
        PostLater(1024, 0, p0, 0);
        request->awaiting_cut_scene = true;
      }
      break;
    case 2:
      if (!request->cut_scene_end_posted) {
        if (in_world && world_->HasCutScenePlayer()) PostLater(1024, 1, p0, 0);
        request->cut_scene_end_posted = true;
      }
      break;
    case 3:
      // Menu numbers above 3 open nothing: the record is skipped.
      if (!IsConversationInWorld(request) || p0 > 3) break;
      world_->RequestMenu(p0);
      request->menu_mode = p0;
      *stop = true;
      return false;
    case 4:
      if (app::system::Database* db = Db()) {
        if (p0 == 0) db->CompleteExploration();
        else if (p0 == 1) db->BeginExploration(p1);
        else if (p0 == 2) db->ClearExplorationFlag();
      }
      break;
    case 16: JumpToLabel(request, 0); break;
    case 17: jump_if(FlagSet(p0)); break;
    case 18: jump_if(!FlagSet(p0)); break;
    case 19: jump_if(PlayCount(p0) != 0); break;
    case 20: jump_if(PlayCount(p0) == 0); break;
    case 21: {
      jump_if(PlayCount(p0) == p1);
      MoveCursor(request);
      if (request->finished) {
        *stop = true;
        return false;
      }
      jump_if(PlayCount(r.Word(request->current, kWordP0)) < r.Word(request->current, kWordP1));
      break;
    }
    case 22: jump_if(PlayCount(p0) < p1); break;
    case 23: jump_if(PlayCount(p0) > p1); break;
    case 24: {
      const TalkResultEntry* entry = ResultEntry(p0);
      jump_if((entry != nullptr ? entry->choice : -1) == static_cast<int32_t>(p1));
      break;
    }
    // The Database answers true when it has no hour count, and leaves 0 hours then.
    case 25:
      if (ExplorationActive()) {
        uint32_t hours = 0;
        Db()->GetExplorationHours(&hours);
        jump_if(hours < 1);
      }
      break;
    case 26: jump_if(Db() != nullptr && Db()->IsExplorationInState(p0)); break;
    case 27: jump_if(ExplorationActive()); break;
    case 28: jump_if(ExplorationActive() && Db()->IsExplorationFlagSet()); break;
    case 29:
      if (ExplorationActive()) {
        uint32_t hours = 0;
        jump_if(Db()->GetExplorationHours(&hours));
      }
      break;
    case 32:
      if (in_world && world_->HasGameCamera()) world_->SetCameraTargetFromParam(p0);
      break;
    case 33:
      if (IsConversationInWorld(request) && world_->HasControlManager()) world_->SetTalkMotion(p0, TalkMotionValue(p1));
      break;
    case 34:
      if (request->styled_window) request->style_key = p1;
      else if (IsConversationInWorld(request) && world_->HasControlManager())
        world_->SetTalkExpression(p0, TalkExpressionValue(p1));
      break;
    case 35: {
      int32_t frames = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(p1)) / 1000.0f * 60.0f);
      bool endless = false;
      if (frames <= 0) {
        endless = true;
        request->endless_shake = true;
        request->shake_fade = static_cast<uint32_t>(frames < 0 ? -frames : frames);
        frames = 30;
      }
      if (world_->HasGameCamera())
        world_->RequestShake(static_cast<float>(frames), static_cast<float>(p0) / 100.0f, endless);
      break;
    }
    case 36:
      if (in_world && world_->HasMissions()) world_->AcceptMissionByTalk(p0, request->talk_id);
      break;
    case 37:
      if (app::system::Database* db = Db()) db->GiveItem(p0, p1 == 0 ? 1 : p1, true);
      break;
    case 38: request->styled_window = true; break;
    case 39: request->styled_window = false; break;
    case 40:
      if (request->type != kAmbientTalk)
        world_->PlayTalkMusic(request->SoundBankId(), p0, static_cast<float>(p1) / 1000.0f);
      break;
    case 41:
      if (request->type != kAmbientTalk) world_->StopTalkMusic(static_cast<float>(p0) / 1000.0f);
      break;
    case 42:
      if (request->type != kAmbientTalk)
        world_->SetTalkMusicVolume(static_cast<float>(p0) / 100.0f, static_cast<float>(p1) / 1000.0f);
      break;
    case 43:
      if (conversation) {
        camera_.AddParticipant(p0, p1);
        if (flow_state_ != 3) flow_state_ = 4;
      }
      break;
    case 44:
      if (conversation)
        if (app::system::ScriptEngineLink* e = Engine()) e->StartFade(1, 0, 0, static_cast<float>(p0) / 1000.0f, kBlack);
      break;
    case 45:
      if (conversation)
        if (app::system::ScriptEngineLink* e = Engine()) e->EndFade(1, 0, 0, static_cast<float>(p0) / 1000.0f);
      break;
    case 46: request->placeholders = true; break;
    default:
      // 5-15, 30, 31, 47-253 and 254: skipped. A code-254 record would otherwise keep the
      // cursor in place and run again without end.
      break;
  }
  return true;
}

void TalkManager::ExecuteTalkCommand(TalkRequest* request) {
  for (;;) {
    bool stop = false;
    if (RunCommand(request, &stop)) MoveCursor(request);
    if (stop || request->finished) return;
    if (!request->records.IsCommand(request->current)) break;
  }
  if (request->placeholders) FormatPlaceholders(request);
}

void TalkManager::FormatPlaceholders(TalkRequest* request) {
  uint32_t hours = 0;
  if (ExplorationActive()) {
    uint32_t h = 0;
    Db()->GetExplorationHours(&h);
    hours = h;
  }
  char digits[11];
  std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(hours));
  char16_t number[11] = {};
  for (size_t i = 0; digits[i] != 0; ++i) number[i] = static_cast<char16_t>(digits[i]);
  char16_t text[256] = {};
  request->has_formatted = false;
  if (const char16_t* plain = GetRecordText(request)) {
    size_t n = 0;
    while (n < 255 && plain[n] != 0) {
      text[n] = plain[n];
      ++n;
    }
  }
  qor::util::ReplaceAllWide(text, 256, u"%exploration_time%", number);
  request->formatted = text;
  request->has_formatted = true;
}

void TalkManager::AdvanceTalk() {
  WriteHold hold(this);
  TalkRequest* first = First();
  if (first == nullptr) return;
  if (first->cancelled) {
    first->finished = true;
    return;
  }
  if (first->finished || first->records.count == 0) return;
  if (first->endless_shake) {
    world_->StopShake(static_cast<float>(first->shake_fade));
    first->endless_shake = false;
    first->shake_fade = 0;
  }
  if (first->type != kAmbientTalk && world_->IsActionWorld() && world_->HasControlManager())
    world_->ClearTalkExpressions();
  first->style_key = 0;
  first->placeholders = false;
  first->formatted.clear();
  first->has_formatted = false;
  const uint32_t choices = first->records.ChoiceCount(first->current);
  // An index the record has no choice for makes no jump.
  if (choices != 0 && last_choice_ >= 0 && static_cast<uint32_t>(last_choice_) < choices)
    JumpToLabel(first, static_cast<uint32_t>(last_choice_));
  MoveCursor(first);
  if (!first->finished && first->records.IsCommand(first->current)) ExecuteTalkCommand(first);
}

void TalkManager::StepTalkFlow() {
  WriteHold hold(this);
  TalkRequest* first = First();
  if (first == nullptr) return;
  if (first->sound_requested != first->sound_request_seen) {
    if (first->sound_requested) ++sound_requests_;
    first->sound_request_seen = first->sound_requested;
  }
  if (camera_.projection_marker) {
    world_->SetTalkProjectionFlag(0);
    camera_.projection_marker = false;
  }
  if (first->type == kAmbientTalk) {
    StepAmbient(first);
    return;
  }
  if (first->finished && flow_state_ < 10) flow_state_ = 10;
  if (app::system::ScriptEngineLink* e = Engine()) {
    if (first->records.ChoiceCount(first->current) != 0) e->ShowCursor(kTalkCursorReason);
    else e->HideCursor(kTalkCursorReason);
  }
  StepStates(first);
}

void TalkManager::StepAmbient(TalkRequest* first) {
  if (!first->active) return;
  if (!first->started) {
    if (!first->start_requested) return;
    if (first->records.IsCommand(first->current)) ExecuteTalkCommand(first);
    first->started = true;
    return;
  }
  const bool cut_scene = world_->HasCutScenePlayer() && world_->HasCurrentCutScene();
  const bool travel = world_->IsActionWorld() && !world_->IsFastTravelIdle();
  if (cut_scene || travel) {
    first->cancelled = true;
    if (!first->sound_requested) first->finished = true;
  }
}

void TalkManager::TakeControl(TalkRequest* request) {
  std::vector<uint32_t> ids;
  if (world_->IsActionWorld() && world_->HasControlManager() && world_->PlayerActorId() != 0)
    ids.push_back(world_->PlayerActorId());
  for (uint32_t i = 0; i < request->records.count; ++i) {
    const uint32_t code = request->records.Word(i, kWordCommand);
    if (!request->records.IsCommand(i) || (code != 33 && code != 34 && code != 43)) continue;
    const uint32_t id = request->records.Word(i, kWordP0);
    bool seen = false;
    for (uint32_t other : ids) seen = seen || other == id;
    if (!seen) ids.push_back(id);
  }
  if (!world_->IsActionWorld() || !world_->HasControlManager()) return;
  // Only the first 16 are taken under talk control and saved.
  camera_.Save(ids.data(), static_cast<uint32_t>(ids.size()));
  world_->BeginTalkControl(ids.data(), camera_.saved_count);
  for (uint32_t i = 0; i < camera_.saved_count; ++i) world_->GetActorEulerAngles(camera_.saved[i].actor_id, camera_.saved[i].euler);
}

void TalkManager::EndControl() {
  if (world_->IsActionWorld() && world_->HasControlManager()) {
    uint32_t ids[kMaxSavedParticipants];
    for (uint32_t i = 0; i < camera_.saved_count; ++i) ids[i] = camera_.saved[i].actor_id;
    world_->EndTalkControl(ids, camera_.saved_count);
  }
}

// False while the player's action set is not ready.
bool TalkManager::RestoreParticipants(TalkRequest* request) {
  if (request->type == kConversation && world_->IsActionWorld() && world_->HasControlManager()) {
    if (!world_->IsPlayerActionSetReady()) return false;
    const uint32_t player = world_->PlayerActorId();
    for (uint32_t i = 0; i < camera_.saved_count; ++i)
      if (camera_.saved[i].actor_id != player) world_->SetActorEulerAngles(camera_.saved[i].actor_id, camera_.saved[i].euler);
  }
  if (request->camera_pushed) world_->PopTalkCamera();
  request->camera_pushed = false;
  return true;
}

void TalkManager::StepStates(TalkRequest* first) {
  const bool conversation = first->type == kConversation;
  for (;;) {
    switch (flow_state_) {
      case 0:
        if (!first->active) return;
        flow_state_ = 1;
        break;
      case 1:
        if (!AnyFadeShown()) StartFlowFade();
        flow_state_ = 2;
        break;
      case 2:
        if (FlowFadeBusy()) return;
        if (conversation) TakeControl(first);
        flow_state_ = 3;
        break;
      case 3:
        if (first->type == kCutSceneTalk && world_->HasCutScenePlayer() && !world_->IsCutScenePlayerStarted()) return;
        if (conversation && world_->HasControlManager() && !world_->IsPlayerActionSetReady()) return;
        if (!first->start_requested) return;
        first->started = true;
        if (app::system::Database* db = Db()) db->set_talk_in_progress(true);
        camera_.first.clear();
        camera_.second.clear();
        camera_.first_started = camera_.second_started = false;
        if (first->records.IsCommand(first->current)) ExecuteTalkCommand(first);
        // Ended by its opening commands: straight to the end sequence, without composing a
        // shot and fading in for a talk that shows nothing.
        if (first->finished) {
          flow_state_ = 10;
          break;
        }
        if (flow_state_ == 3) flow_state_ = 6;
        break;
      case 4:
        if (conversation) StartFlowFade();
        flow_state_ = 5;
        break;
      case 5:
        if (FlowFadeBusy()) return;
        flow_state_ = 6;
        break;
      case 6:
        if (conversation) {
          // View 0 shows the talk camera (4) until the conversation ends.
          if (!first->camera_pushed) world_->PushTalkCamera();
          first->camera_pushed = true;
          camera_.first_started = camera_.second_started = false;
          // A new shot raises camera 4's projection option for one frame.
          if (ComposeShot()) {
            world_->SetTalkProjectionFlag(1);
            camera_.projection_marker = true;
          }
        }
        for (uint32_t t = 0; t < app::system::kFadeDepthTypeCount; ++t)
          if (app::system::IsFadeDepthTypeActive(Engine(), t) && !app::system::IsFadeDepthTypeChanging(Engine(), t))
            app::system::EndFadeForDepthType(Engine(), t, kFlowFade);
        if (conversation) world_->FadeInEventChannel();
        flow_state_ = 7;
        break;
      case 7:
        for (uint32_t t = 0; t < app::system::kFadeDepthTypeCount; ++t)
          if (app::system::IsFadeDepthTypeActive(Engine(), t) && app::system::IsFadeDepthTypeClearing(Engine(), t))
            return;
        first->presented = true;
        flow_state_ = 8;
        break;
      case 8:
        if (first->menu_mode <= 3 && world_->IsActionWorld() && world_->OpenMenuHash() == kMenuHashes[first->menu_mode])
          flow_state_ = 9;
        return;
      case 9:
        if (first->menu_mode <= 3 && world_->OpenMenuHash() == kMenuHashes[first->menu_mode]) return;
        first->menu_mode = 4;
        flow_state_ = 8;
        MoveCursor(first);
        if (!first->finished && first->records.IsCommand(first->current)) ExecuteTalkCommand(first);
        return;
      case 10:
        StartFlowFade();
        if (conversation) world_->FadeOutEventChannel();
        flow_state_ = 11;
        break;
      case 11:
        if (FlowFadeBusy() || world_->IsEventChannelFading()) return;
        world_->StopTalkEffects();
        if (app::system::Database* db = Db()) db->set_talk_in_progress(false);
        RecordTalkResult(first);
        frame_wait_ = 0;
        flow_state_ = 12;
        return;
      case 12:
        if (frame_wait_ < 4) {
          ++frame_wait_;
          return;
        }
        if (!world_->IsActionWorld() || world_->IsStageReady()) {
          if (conversation) EndControl();
          flow_state_ = 13;
        }
        return;
      case 13:
        if (!RestoreParticipants(first)) return;
        if (app::system::ScriptEngineLink* e = Engine()) e->EndFade(1, 0, 0, 0.0f);
        flow_state_ = 0;
        return;
      case 14:
        return;
      default:
        flow_state_ = 0;
        return;
    }
  }
}

}  // namespace app::game::action
