// The cuts' three steps of the player's update: preparing the next pending cut (its
// archive, header and models, up to three cuts current), stepping the head current cut
// through its states (ready, models, start gate, playing with fades, commands, subtitles
// and the camera blend, at its end) and releasing the finished cuts.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "engine/core/engine_heaps.h"
#include "engine/core/engine_proxy.h"
#include "entity/camera/camera_manager.h"
#include "runtime/name_hash.h"
#include "script/event/fade_depth_types.h"
#include "story/cut/cut_scene_player.h"
#include "story/cut/cut_scene_player_internal.h"

namespace app::game::action {

using namespace cut_internal;

namespace {

constexpr uint32_t kMaxCurrentCuts = 3;

// The frame pair test of the end fades: true on the one or two frames whose number
// falls in the same pair as the fade's start frame.
// Whole frames of `seconds`, truncated; a time from a file that is not a number or out of
// range is taken as 0 or the largest count rather than converted unchecked.
int64_t WholeFrames(float seconds) {
  const float frames = seconds * 60.0f;
  if (!(frames > -1.0e15f)) return frames != frames ? 0 : INT64_MIN / 2;
  if (frames > 1.0e15f) return INT64_MAX / 2;
  return static_cast<int64_t>(frames);
}

bool InFadeWindow(float duration, float fade_time, float time) {
  const int64_t f = WholeFrames(duration - fade_time);
  const int64_t n = WholeFrames(time);
  // Truncating division: a fade two or three frames longer than the cut (f = -2) pairs with
  // frame 0 and so still starts when the first step is shorter than a frame; any longer
  // fade never starts.
  return (f + 1) / 2 == (n + 1) / 2;
}

float Ease(float a, float b, float t) { return a + (b - a) * std::sin(t * 1.5707964f); }

bool StepBlend(CutScenePlayer::Blend& blend, float dt) {
  if (!(blend.timer < blend.duration)) return false;
  blend.timer = std::min(blend.timer + dt, blend.duration);
  const float t = blend.timer / blend.duration;
  for (int k = 0; k < 3; ++k) blend.current[k] = Ease(blend.from[k], blend.to[k], t);
  return true;
}

}  // namespace

void CutScenePlayer::PrepareNextCut() {
  if (current_.size() >= kMaxCurrentCuts || pending_.empty()) return;
  CutSceneCutSequence& cut = *pending_.front();
  switch (cut.state) {
    case 0: {
      char name[256];
      std::snprintf(name, sizeof(name), "%08x/%08x.qarc", cut.cut_scene_id, cut.cut_number);
      Request(&cut.handle, kCutSceneFolder, name);
      if (CutSceneSequence* sequence = FindSequence(cut.sequence_id)) ++sequence->loaded_cuts;
      cut.state = 1;
      break;
    }
    case 1: {
      if (Loading(cut.handle)) break;
      if (cut.handle != 0) {
        uint64_t size = 0;
        void* data = Data(cut.handle, &size);
        if (data != nullptr && cut.archive.Attach(data, size)) {
          uint32_t header_size = 0;
          const void* header = cut.archive.FindById(kCutHeaderId, &header_size);
          cut.has_header = ReadCutHeader(header, header_size, &cut.header);
          cast_->CreateCutModels(cut);
        }
      }
      cut.state = 2;
      break;
    }
    case 2:
      if (Loading(cut.handle) || !cast_->AreCutModelsLoaded(cut)) break;
      if (!current_.empty() && current_.back()->wait_mode == 3) break;
      cut.state = 3;
      current_.push_back(std::move(pending_.front()));
      pending_.erase(pending_.begin());
      break;
    default:
      break;
  }
}

void CutScenePlayer::ReleaseFinishedCuts() {
  for (auto& cut : finished_) {
    if (cut->state != 8) continue;
    StopCameraMotion();
    cast_->ReleaseCutModels(*cut);
    cast_->StopCutHandles(*cut);
    subtitles_.ClearTrack(false);
    if (cut->post_process != 0) {
      if (zk::EngineProxy* engine = zk::EngineProxy::Get()) engine->DestroyPostProcessMotion(1);
      cut->post_process = 0;
    }
    cut->commands.Release();
    cut->archive.Release();
    Release(&cut->handle);
    cut->state = 9;
  }
}

void CutScenePlayer::OpenCut(CutSceneCutSequence& cut) {
  if (cut.archive.GetImage() != nullptr) {
    cast_->RegisterCutModels(cut);
    cut.file_stream = OpenCutCommandStream(cut.archive, &cut.commands, zk::AllocatorAt(allocator_index_));
    cut.time = 0.0f;
    cut.duration = cut.has_header ? cut.header.length_frames * kFrameSeconds : 0.0f;
    uint32_t size = 0;
    if (const void* subtitles = cut.archive.FindById(qor::util::NameHashContinue(".csbt", cut.cut_number), &size)) {
      subtitles_.SetData(subtitles, size);
      subtitles_.OpenSubtitleData(cut.cut_number);
    }
    uint32_t motion_size = 0;
    if (void* motion = cut.archive.FindById(kCutPostProcessId, &motion_size)) {
      if (zk::EngineProxy* engine = zk::EngineProxy::Get()) {
        engine->CreatePostProcessMotion(1, motion, motion_size, 1);
        const float half_extents[3] = {100.0f, 100.0f, 100.0f};
        engine->AddPostProcessMotionVolume(1, &root_.world->m[0][0], half_extents, 1.0f);
      }
      cut.post_process = 1;
    }
    cut.file_cursor = app::system::script::kCutStreamPrefix;
  }
  cut.script_cursor = app::system::script::kCutStreamPrefix;
  if (cut.end_time > 0.0f) {
    cut.time = 0.0f;
    cut.duration = cut.end_time * kFrameSeconds;
  }
}

void CutScenePlayer::MoveToFinished(std::vector<std::unique_ptr<CutSceneCutSequence>>& list, size_t i) {
  finished_.push_back(std::move(list[i]));
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

void CutScenePlayer::StepCurrentCut(float dt) {
  if (current_.empty()) return;
  CutSceneCutSequence* cut = current_.front().get();
  core::CameraManager* cameras = world_->cameras();
  app::system::ScriptEngineLink* engine = app::system::GetScriptEngineLink();
  if (cut->state == 6 || cut->state == 7) {
    if (camera_mode_ == kCutCameraMotion5 && projection_flag_set_ != 0) {
      if (cameras != nullptr) cameras->SetProjectionFlag(kCutCameraMotion5, 0);
      projection_flag_set_ = 0;
    }
    if (camera_motion_loop_ != 0 && camera_mode_ == kCutCameraMotion5 && cameras != nullptr &&
        cameras->IsCameraFlagSet(kCutCameraMotion5) != 0) {
      uint32_t size = 0;
      void* motion = cut->archive.FindById(qor::util::NameHashContinue(".qcam", camera_motion_key_), &size);
      cameras->StopCameraMotion(kCutCameraMotion5);
      if (motion != nullptr) cameras->SetupMotionCamera(kCutCameraMotion5, motion, size, &root_);
    }
  }
  for (;;) {
    switch (cut->state) {
      case 7:
        if (cut->proceed == 0) {
          if (cut->wait_mode != 2) return;
          cut->time -= cut->duration;
          if (!cut->file_stream.empty()) cut->file_cursor = app::system::script::kCutStreamPrefix;
          subtitles_.Rewind();
          cut->state = 6;
          continue;
        }
        cut->state = 8;
        MoveToFinished(current_, 0);
        if (current_.empty()) {
          if (pending_.empty()) {
            result_pending_ = 1;
            result_words_[0] = finished_.back()->sequence_id;
            result_words_[1] = 0;
            StopSequenceEffects();
          }
          return;
        }
        cut = current_.front().get();
        continue;
      case 3:
        if (skipping_ != 0) return;
        if (world_->IsActionWorld() && world_->HasTalkManager() && world_->GetCurrentTalkId() != cut->talk_id) return;
        ReleaseFinishedCuts();
        OpenCut(*cut);
        cut->state = 4;
        continue;
      case 4:
        if (!cast_->AreCutModelsLoaded(*cut)) return;
        cut->state = 5;
        continue;
      case 5: {
        for (uint32_t type = 0; type < app::system::kFadeDepthTypeCount; ++type)
          if (app::system::IsFadeDepthTypeActive(engine, type) && app::system::IsFadeDepthTypeChanging(engine, type))
            return;
        if (world_->IsActionWorld() && !world_->IsTransitionIdle()) return;
        if (playing_ == 0) {
          if (start_requested_ == 0) return;
          Start();
          cast_->DeactivateWorldCharacters();
          start_requested_ = 0;
        }
        cast_->ActivateCutModels(*cut);
        if (start_fade_done_ == 0) {
          for (uint32_t type = 0; type < app::system::kFadeDepthTypeCount; ++type)
            if (app::system::IsFadeDepthTypeActive(engine, type) && !app::system::IsFadeDepthTypeChanging(engine, type))
              app::system::EndFadeForDepthType(engine, type, fade_time_start_);
          if (world_->IsActionWorld()) world_->FadeInEventChannel();
          start_fade_done_ = 1;
        } else if (cut->fade_start != 0.0f && engine != nullptr) {
          engine->EndFade(1, 0, 1, cut->fade_start);
        }
        cut->state = 6;
        result_pending_ = 1;
        result_words_[0] = cut->sequence_id;
        result_words_[1] = cut->cut_number;
        continue;
      }
      case 6: {
        CutRecord record;
        const bool commands = app::system::script::PeekCutRecord(cut->file_stream, cut->file_cursor, &record) ||
                              app::system::script::PeekCutRecord(cut->script_stream(), cut->script_cursor, &record);
        const bool frames_left = static_cast<uint32_t>(WholeFrames(cut->time)) <
                                 static_cast<uint32_t>(WholeFrames(cut->duration));
        if (commands || subtitles_.HasPendingRecords() || frames_left) {
          PlayCurrent(*cut, dt);
          return;
        }
        cut->state = 7;
        continue;
      }
      default:
        return;
    }
  }
}

void CutScenePlayer::PlayCurrent(CutSceneCutSequence& cut, float dt) {
  app::system::ScriptEngineLink* engine = app::system::GetScriptEngineLink();
  cut.time += dt;
  const float ratio = cut.time / cut.duration;
  if (end_fade_type_ != 6 && current_.size() == 1 && pending_.empty()) {
    if (InFadeWindow(cut.duration, fade_time_end_, cut.time)) {
      app::system::StartFadeForDepthType(engine, end_fade_type_, fade_time_end_, 1.0f);
      end_fade_type_ = 6;
      ResetSkipState();
      if (world_->IsActionWorld()) world_->FadeOutEventChannel();
    }
  } else if (cut.fade_end != 0.0f && InFadeWindow(cut.duration, cut.fade_end, cut.time) && engine != nullptr) {
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    engine->StartFade(1, 0, 1, cut.fade_end, black);
  }
  const bool has_talk = !sequences_.empty() && sequences_.front()->has_talk != 0;
  if (!cut.file_stream.empty()) cut.file_cursor = cast_->PlayCut(*this, cut, cut.file_stream, cut.file_cursor, ratio, has_talk);
  const app::system::script::CutStream script = cut.script_stream();
  if (!script.empty()) cut.script_cursor = cast_->PlayCut(*this, cut, script, cut.script_cursor, ratio, has_talk);
  subtitles_.AdvanceSubtitles(dt);
  if (cut.post_process != 0) {
    if (zk::EngineProxy* proxy = zk::EngineProxy::Get()) proxy->ApplyPostProcessMotion(1, cut.time);
  }
  const bool target = StepBlend(target_, dt);
  const bool eye = StepBlend(eye_, dt);
  if (target || eye) {
    if (core::CameraManager* cameras = world_->cameras()) {
      const float up[3] = {0.0f, 1.0f, 0.0f};
      cameras->CallCameraSetup(kCutCameraFixed, eye_.current, target_.current, up);
    }
  }
}

}  // namespace app::game::action
