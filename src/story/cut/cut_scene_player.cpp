#include "story/cut/cut_scene_player.h"

#include <algorithm>
#include <cstdio>

#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/engine_heaps.h"
#include "engine/core/engine_proxy.h"
#include "entity/camera/camera_manager.h"
#include "runtime/math/quaternion.h"
#include "script/event/fade_depth_types.h"
#include "script/event/script_system.h"
#include "story/cut/cut_scene_player_internal.h"
#include "world/game_world/game_event_holder.h"
#include "world/game_world/world_notifications.h"

namespace app::game::action {

using Scope = qor::async::ScopedCriticalSection;

namespace {
// Ten minutes of cut at 60 steps a second: the most one fast-forward runs.
constexpr int kMaxFastForwardSteps = 36000;
}  // namespace

namespace cut_internal {

void Request(zk::AssetHandle* handle, uint32_t folder, const char* name) {
  *handle = 0;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  char path[256];
  if (assets == nullptr || !zk::BuildDataPath(path, sizeof(path), folder, name)) return;
  assets->RequestAsset(handle, path, zk::AllocatorAt(1), 2);
}

bool Loading(zk::AssetHandle handle) {
  zk::AssetManager* assets = zk::AssetManager::Instance();
  return handle != 0 && assets != nullptr && assets->IsAssetLoading(handle);
}

void* Data(zk::AssetHandle handle, uint64_t* size) {
  *size = 0;
  zk::AssetManager* assets = zk::AssetManager::Instance();
  return handle != 0 && assets != nullptr ? assets->GetAssetDataAndExtra(size, handle, false) : nullptr;
}

void Release(zk::AssetHandle* handle) {
  if (zk::AssetManager* assets = zk::AssetManager::Instance(); assets != nullptr && *handle != 0)
    assets->ReleaseAsset(*handle);
  *handle = 0;
}

app::system::EffectService* Effects() {
  app::system::ScriptEngineLink* link = app::system::GetScriptEngineLink();
  return link != nullptr ? link->effect_service() : nullptr;
}

app::system::script::ScriptSystem* Scripts() { return app::system::GetActiveScriptSystem(); }

void ResetSkipState() {
  if (app::system::script::ScriptSystem* system = Scripts()) system->ResetSkipState();
}

}  // namespace cut_internal

using namespace cut_internal;

uint64_t CutSceneCast::PlayCut(CutScenePlayer&, CutSceneCutSequence&, const app::system::script::CutStream& stream,
                               uint64_t offset, float ratio, bool) {
  CutRecord record;
  while (app::system::script::PeekCutRecord(stream, offset, &record) && record.time < ratio)
    offset += app::system::script::kCutRecordHead + record.size;
  return offset;
}

app::system::script::CutStream CutSceneCutSequence::script_stream() const {
  return script_writer != nullptr ? script_writer->stream() : app::system::script::CutStream{};
}

CutScenePlayer::CutScenePlayer(uint32_t allocator_index, CutSceneWorld* world, CutSceneCast* cast,
                               app::system::ScriptManager* scripts)
    : allocator_index_(allocator_index),
      world_(world != nullptr ? world : &default_world_),
      cast_(cast != nullptr ? cast : &default_cast_),
      scripts_(scripts),
      subtitles_(allocator_index, 0, 0) {
  root_.UpdateSelf();
}

CutScenePlayer::~CutScenePlayer() {
  ReleasePreloads();
  Scope hold(lock_);
  StopSequenceEffects();
  EndAll(false);
}

bool CutScenePlayer::AcceptsNotification(uint32_t kind) { return kind == app::kWorldNotifyCutScene; }

void CutScenePlayer::OnNotification(const app::system::GameWorld::Notification& notification) {
  if (notification.kind != app::kWorldNotifyCutScene || notification.payload == nullptr) return;
  const auto& words = notification.As<app::WorldNotificationForCutScene>().words;
  Scope hold(lock_);
  if (words[0] == 1) {
    for (auto& sequence : sequences_)
      if (words[1] == 0 || sequence->id == words[1]) sequence->end = 1;
    for (auto& cut : current_) {
      cut->state = 7;
      cut->proceed = 1;
    }
    for (auto& cut : pending_) {
      cut->state = 7;
      cut->proceed = 1;
      current_.push_back(std::move(cut));
    }
    pending_.clear();
  } else if (words[0] == 0) {
    if (words[1] != 0 && words[2] != 0) AddCutNo(words[1], words[1], words[2], 1, 0.0f, 0.0f, 0.0f);
    Advance();
  }
}

CutSceneSequence* CutScenePlayer::FindSequence(uint32_t id) {
  for (auto& sequence : sequences_)
    if (sequence->id == id) return sequence.get();
  return nullptr;
}

CutSceneSequence* CutScenePlayer::FindOrAppendSequence(uint32_t id) {
  if (CutSceneSequence* found = FindSequence(id)) return found;
  auto sequence = std::make_unique<CutSceneSequence>();
  sequence->id = id;
  sequences_.push_back(std::move(sequence));
  return sequences_.back().get();
}

void CutScenePlayer::AddCutNo(uint32_t sequence_id, uint32_t cut_scene_id, uint32_t cut_number, uint32_t wait_mode,
                              float end_time, float fade_start, float fade_end) {
  Scope hold(lock_);
  CutSceneSequence* sequence = FindOrAppendSequence(sequence_id);
  sequence->state = 0;
  CutEntry entry;
  entry.cut_scene_id = cut_scene_id;
  entry.cut_number = cut_number;
  entry.end_time = end_time;
  entry.fade_start = fade_start;
  entry.fade_end = fade_end;
  entry.wait_mode = wait_mode;
  sequence->entries.push_back(std::move(entry));
}

void CutScenePlayer::Reset() {
  Scope hold(lock_);
  EndAll(true);
  playing_ = 0;
  advance_ = 0;
  start_fade_done_ = 0;
  skipping_ = 0;
  skip_permitted_ = 1;
  end_fade_type_ = 6;
  fade_time_start_ = 0.5f;
  fade_time_end_ = 0.5f;
  ResetSkipState();
  if (world_->IsActionWorld()) world_->FadeOutEventChannel();
  world_->SetEventFlag(false);
}

CutCommandWriter* CutScenePlayer::GetCutCommandWriter(uint32_t cut_scene_id, uint32_t cut_number) {
  Scope hold(lock_);
  CutSceneSequence* sequence = FindSequence(cut_scene_id);
  if (sequence == nullptr) return nullptr;
  for (CutEntry& entry : sequence->entries) {
    if (entry.cut_scene_id != cut_scene_id || entry.cut_number != cut_number) continue;
    if (entry.writer == nullptr) entry.writer = std::make_unique<CutCommandWriter>(zk::AllocatorAt(allocator_index_));
    return entry.writer.get();
  }
  return nullptr;
}

void CutScenePlayer::Hide() {
  Scope hold(lock_);
  cast_->HideActors();
}

bool CutScenePlayer::IsEnd(bool check_script) {
  uint32_t id = 0;
  bool end;
  {
    Scope hold(lock_);
    if (sequences_.empty()) return true;
    const CutSceneSequence& last = *sequences_.back();
    id = last.id;
    end = last.state == 5 || (!finished_.empty() && finished_.back()->wait_mode == 3 && !pending_.empty() &&
                              current_.empty());
  }
  if (end && check_script) return IsCutSceneScriptFinished(id);
  return end;
}

bool CutScenePlayer::IsReady() {
  Scope hold(lock_);
  if (!cast_->AreCreatedCharactersAdopted() || sequences_.empty()) return false;
  const CutSceneSequence& first = *sequences_.front();
  if (!IsPreloadReady(first.id) || first.state < 4) return false;
  if (!current_.empty()) return current_.front()->state >= 5;
  return !finished_.empty();
}

bool CutScenePlayer::IsStarted() {
  Scope hold(lock_);
  return IsReady() && playing_ != 0;
}

uint32_t CutScenePlayer::GetActiveCutSceneId() {
  Scope hold(lock_);
  for (auto& sequence : sequences_)
    if (sequence->state < 5) return sequence->id;
  return 0;
}

bool CutScenePlayer::HasCurrentCutScene() {
  Scope hold(lock_);
  return !sequences_.empty();
}

bool CutScenePlayer::IsFirstSequenceTalking() {
  Scope hold(lock_);
  return !sequences_.empty() && sequences_.front()->has_talk != 0;
}

void CutScenePlayer::Start() {
  Scope hold(lock_);
  ResetSkipState();
  if (!sequences_.empty() && sequences_.front()->has_talk == 0 && skip_permitted_ != 0) {
    if (app::system::script::ScriptSystem* system = Scripts()) system->AllowSkip();
    world_->SetEventFlag(true);
  }
  playing_ = 1;
  core::CameraManager* cameras = world_->cameras();
  if (cameras != nullptr) {
    cameras->CreateFixedCamera(kCutCameraFixed);
    cameras->CreateMotionCamera(kCutCameraMotion5);
  }
  if (camera_mode_ == kCameraModeNone) {
    float target[3], eye[3];
    const core::CameraViewRecord* view = cameras != nullptr ? cameras->GetViewCamera(0) : nullptr;
    const float* origin = root_.position;
    if (view != nullptr) {
      for (int k = 0; k < 3; ++k) {
        target[k] = view->camera.target[k];
        eye[k] = view->camera.eye[k];
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        target[k] = origin[k] + (k == 2 ? 5.0f : 0.0f);
        eye[k] = origin[k];
      }
    }
    for (int k = 0; k < 3; ++k) {
      initial_target_[k] = target_.current[k] = target_.from[k] = target_.to[k] = target[k];
      initial_eye_[k] = eye_.current[k] = eye_.from[k] = eye_.to[k] = eye[k];
    }
    if (cameras != nullptr) {
      cameras->PushViewCamera(0);
      cameras->SetViewCamera(0, kCutCameraMotion5, 0.0f, 0);
    }
    camera_mode_ = kCutCameraMotion5;
    view_camera_pushed_ = 1;
  }
  cast_->PrepareActors();
}

void CutScenePlayer::SetTalk(uint32_t cut_scene_id, uint32_t talk_id, bool has_talk) {
  Scope hold(lock_);
  CutSceneSequence* sequence = FindOrAppendSequence(cut_scene_id);
  sequence->has_talk = has_talk ? 1 : 0;
  if (!has_talk) {
    sequence->end = 1;
    return;
  }
  sequence->talk_id = talk_id;
  sequence->end = 0;
  end_fade_type_ = 6;
}

// The fade settings take the lock too: the ticker reads them under it on another thread.
void CutScenePlayer::SetFadeDepthType(uint32_t type) {
  Scope hold(lock_);
  end_fade_type_ = type;
}

void CutScenePlayer::SetFadeTime(float start, float before_end) {
  Scope hold(lock_);
  fade_time_start_ = start;
  fade_time_end_ = before_end;
}

void CutScenePlayer::SetFadeDepthTypeForScript(int32_t value) {
  if (value == -1) SetFadeDepthType(6);
  if (value == 0) SetFadeDepthType(1);
  if (value == 1) SetFadeDepthType(3);
}

void CutScenePlayer::SetSkipPermitted(bool permitted) {
  Scope hold(lock_);
  skip_permitted_ = permitted ? 1 : 0;
}

void CutScenePlayer::SetOrigin(const float position[3]) {
  Scope hold(lock_);
  if (root_.position[0] != position[0] || root_.position[1] != position[1] || root_.position[2] != position[2]) {
    for (int k = 0; k < 3; ++k) root_.position[k] = position[k];
    root_.dirty |= qor::node::TransformNode::kDirtyPosition;
  }
  root_.UpdateSelf();
}

void CutScenePlayer::SetOriginRotation(float x, float y, float z) {
  Scope hold(lock_);
  qor::math::Quaternion rotation;
  qor::math::EulerToQuaternion(rotation, x, y, z);
  const qor::math::Quaternion& r = root_.rotation;
  if (rotation.x != r.x || rotation.y != r.y || rotation.z != r.z || rotation.w != r.w) {
    root_.rotation = rotation;
    root_.dirty |= qor::node::TransformNode::kDirtyRotation;
  }
  root_.UpdateSelf();
}

void CutScenePlayer::Advance() {
  Scope hold(lock_);
  advance_ = 1;
  if (!current_.empty()) current_.front()->proceed = 1;
  if (current_.empty() && pending_.empty()) {
    result_pending_ = 1;
    result_words_[0] = 0;
  }
}

void CutScenePlayer::StopCameraMotion() {
  if (camera_motion_key_ != 0) {
    if (core::CameraManager* cameras = world_->cameras()) cameras->StopCameraMotion(kCutCameraMotion5);
    camera_motion_key_ = 0;
  }
  camera_motion_loop_ = 0;
  first_camera_motion_ = 1;
}

void CutScenePlayer::StopSequenceEffects() {
  app::system::EffectService* effects = Effects();
  if (effects == nullptr) return;
  for (auto& sequence : sequences_) effects->StopByOwner(sequence->id, 0.0f);
}

void CutScenePlayer::RegisterSequenceEffects(CutSceneSequence& sequence) {
  uint64_t size = 0;
  void* data = Data(sequence.effect_handle, &size);
  qor::util::ArchiveReader reader;
  app::system::EffectService* effects = Effects();
  if (data == nullptr || effects == nullptr || !reader.Attach(data, size)) return;
  const uint32_t owner = sequence.entries.front().cut_scene_id;
  sequence.effect_owner = owner;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    const uint32_t key = reader.GetEntryKey(i);
    void* entry = reader.GetEntryData(i);
    if (key != kCutSceneEffectDataKey) {
      effects->RegisterEffectArchive(owner, key, &sequence.effect_handle, entry);
      sequence.registered_archives.push_back(key);
    } else if (sequence.has_talk == 0) {
      effects->RegisterEffectData(owner, key, &sequence.effect_handle, entry);
      ++sequence.effect_data_registered;
    }
  }
}

void CutScenePlayer::UnregisterSequenceEffects(CutSceneSequence& sequence) {
  if (app::system::EffectService* effects = Effects()) {
    effects->StopByOwner(sequence.id, 0.0f);
    for (uint32_t key : sequence.registered_archives) effects->UnregisterEffectArchive(sequence.effect_owner, key);
    for (uint32_t i = 0; i < sequence.effect_data_registered; ++i)
      effects->UnregisterEffectData(sequence.effect_owner, kCutSceneEffectDataKey);
  }
  sequence.registered_archives.clear();
  sequence.effect_data_registered = 0;
  Release(&sequence.effect_handle);
}

void CutScenePlayer::LoadQueuedSequences() {
  for (auto& owned : sequences_) {
    CutSceneSequence& sequence = *owned;
    if (sequence.entries.empty()) return;
    switch (sequence.state) {
      case 0: {
        char name[256];
        std::snprintf(name, sizeof(name), "%08x.qarc", sequence.entries.front().cut_scene_id);
        // A sequence given a further cut asks again: the new request's reference replaces
        // the old one, and the archive is registered once more.
        const zk::AssetHandle previous = sequence.effect_handle;
        Request(&sequence.effect_handle, kCutSceneEffectFolder, name);
        zk::AssetHandle old = previous;
        Release(&old);
        sequence.state = 2;
        break;
      }
      case 2:
        if (Loading(sequence.effect_handle)) break;
        RegisterSequenceEffects(sequence);
        sequence.state = 3;
        break;
      case 3:
        for (; sequence.next_cut < sequence.entries.size(); ++sequence.next_cut) {
          CutEntry& entry = sequence.entries[sequence.next_cut];
          auto cut = std::make_unique<CutSceneCutSequence>();
          cut->sequence_id = sequence.id;
          cut->cut_scene_id = entry.cut_scene_id;
          cut->cut_number = entry.cut_number;
          cut->wait_mode = entry.wait_mode;
          cut->proceed = entry.wait_mode != 1 && entry.wait_mode != 2 ? 1 : 0;
          cut->end_time = entry.end_time;
          cut->fade_start = entry.fade_start;
          cut->fade_end = entry.fade_end;
          cut->script_writer = entry.writer.get();
          cut->talk_id = sequence.talk_id;
          pending_.push_back(std::move(cut));
        }
        sequence.state = 4;
        break;
      case 4: {
        size_t k = 0;
        bool all = true;
        for (auto& cut : finished_) {
          if (cut->sequence_id != sequence.id) continue;
          if (k >= sequence.entries.size() || cut->cut_number != sequence.entries[k].cut_number) {
            all = false;
            break;
          }
          ++k;
        }
        if (all && k == sequence.entries.size() && sequence.end != 0) sequence.state = 5;
        break;
      }
      default:
        break;
    }
  }
}

void CutScenePlayer::EndAll(bool restore) {
  StopCameraMotion();
  cast_->ReleaseActorMotionSets();
  for (auto* list : {&current_, &finished_}) {
    for (auto& cut : *list) {
      cast_->ReleaseCutModels(*cut);
      cast_->StopCutHandles(*cut);
    }
  }
  // A pending cut may have made its models while its archive loaded: they go with it.
  for (auto& cut : pending_) cast_->ReleaseCutModels(*cut);
  subtitles_.ClearTrack(true);
  for (auto& sequence : sequences_) UnregisterSequenceEffects(*sequence);
  for (auto* list : {&pending_, &current_, &finished_}) {
    for (auto& cut : *list) {
      if (cut->post_process != 0) {
        if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->DestroyPostProcessMotion(1);
      }
      Release(&cut->handle);
    }
    list->clear();
  }
  sequences_.clear();
  if (restore) cast_->RestoreActors();
  cast_->DiscardCreatedCharacters();
  core::CameraManager* cameras = world_->cameras();
  if (projection_flag_set_ != 0) {
    if (cameras != nullptr) cameras->SetProjectionFlag(kCutCameraMotion5, 0);
    projection_flag_set_ = 0;
  }
  uint32_t popped = 0;
  if (cameras != nullptr) cameras->RemoveCamera(kCutCameraMotion5);
  if (view_camera_pushed_ != 0) {
    if (cameras != nullptr) popped = cameras->PopViewCamera(0);
    view_camera_pushed_ = 0;
  }
  if (camera_mode_ != kCameraModeNone && cameras != nullptr) cameras->SetViewCamera(0, popped, 0.0f, 0);
  camera_mode_ = kCameraModeNone;
  if (reflection_pass_ == 0) {
    world_->SetReflectionPassEnabled(true);
    reflection_pass_ = 1;
  }
}

void CutScenePlayer::Update(float dt) {
  StepCutSceneScripts();
  // A skip starts only once playback has: before it the skip step would hold every cut,
  // the start gate included, and the start clears a request made earlier.
  bool ready, skipping;
  {
    Scope hold(lock_);
    ready = IsReady() && playing_ != 0;
    skipping = skipping_ != 0;
  }
  app::system::script::ScriptSystem* system = Scripts();
  if (ready && !skipping && system != nullptr && system->IsSkipRequested()) {
    system->ResetSkipState();
    Scope hold(lock_);
    skipping_ = 1;
    if (end_fade_type_ != 6) {
      app::system::StartFadeForDepthType(app::system::GetScriptEngineLink(), end_fade_type_, 0.25f, 1.0f);
      end_fade_type_ = 6;
    }
    if (world_->IsActionWorld()) world_->FadeOutEventChannel();
  }
  cast_->AdoptCreatedCharacters();
  bool post = false;
  uint32_t words[2] = {0, 0};
  {
    Scope hold(lock_);
    if (cast_->HasUnadoptedCharacter()) return;
    LoadQueuedSequences();
    PrepareNextCut();
    core::CameraManager* cameras = world_->cameras();
    // A fast-forward steps by at least a frame, so that a zero time step still ends it.
    const float step = dt > 0.0f ? dt : kFrameSeconds;
    if (advance_ != 0) {
      if (playing_ == 0 || current_.empty()) {
        StepCurrentCut(dt);
      } else if (current_.front()->state != 6) {
        advance_ = 0;
      } else {
        CutSceneCutSequence* cut = current_.front().get();
        bool held = false;
        for (int steps = 0;; ++steps) {
          const float before = cut->time;
          StepCurrentCut(step);
          if (current_.empty() || current_.front().get() != cut) break;
          if (cut->state == 4 || cut->state == 5) {
            held = true;
            break;
          }
          if (cut->state != 6) break;
          // A looping cut without its proceed flag stops at its loop point, and data that
          // never ends stops at the step bound, instead of spinning under the lock.
          if (cut->time < before || steps >= kMaxFastForwardSteps) break;
          if (cameras != nullptr) cameras->UpdateCameras(dt);
          cast_->RestartActorMotions();
        }
        if (!held) advance_ = 0;
      }
    } else if (skipping_ != 0) {
      app::system::ScriptEngineLink* engine = app::system::GetScriptEngineLink();
      if (playing_ != 0 && !current_.empty()) {
        if (engine != nullptr && (engine->IsFadingToColour(2, 0, 1) || engine->IsFadingToClear(2, 0, 1))) {
          StepCurrentCut(dt);
        } else {
          bool held = false;
          while (!held && !current_.empty() && current_.front()->state != 3) {
            CutSceneCutSequence* cut = current_.front().get();
            cut->proceed = 1;
            for (int steps = 0;
                 !current_.empty() && current_.front().get() == cut && cut->state != 8 && cut->state != 9; ++steps) {
              // Data that never ends is ended at the step bound: at its end with the flag.
              if (steps >= kMaxFastForwardSteps) cut->state = 7;
              StepCurrentCut(step);
              if (current_.empty() || current_.front().get() != cut) break;
              if (cut->state == 4 || cut->state == 5) {
                held = true;
                break;
              }
              if (cut->state == 6) {
                if (cameras != nullptr) cameras->UpdateCameras(dt);
                cast_->RestartActorMotions();
              }
            }
          }
          if (!held) {
            for (auto* list : {&current_, &pending_}) {
              for (auto& cut : *list) {
                cut->state = 8;
                finished_.push_back(std::move(cut));
              }
              list->clear();
            }
            for (auto& sequence : sequences_) sequence->end = 1;
            StopSequenceEffects();
            skipping_ = 0;
          }
        }
      }
    } else {
      StepCurrentCut(dt);
    }
    if (advance_ == 0 && skipping_ == 0 && result_pending_ != 0) {
      post = world_->IsActionWorld() && world_->HoldsCutScenePlayer();
      words[0] = result_words_[0];
      words[1] = result_words_[1];
      result_pending_ = 0;
    }
  }
  if (post) {
    const app::WorldNotificationForCutSceneResult result{{words[0], words[1]}};
    world_->PostNotification(app::kWorldNotifyCutSceneResult, &result);
  }
}

}  // namespace app::game::action
