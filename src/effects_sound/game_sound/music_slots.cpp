#include "effects_sound/game_sound/music_slots.h"

#include <algorithm>

#include "effects_sound/sound/sound_player.h"
#include "effects_sound/sound/sound_time.h"
#include "engine/core/engine_proxy.h"

namespace app::system {

using qor::async::ScopedCriticalSection;

namespace {

uint64_t FrameStamp() {
  const zk::EngineProxy* engine = zk::EngineProxy::Get();
  return engine != nullptr ? engine->frame_counter() : 1;
}

bool InstanceGone(EffectService* service, const MusicTrack& t) {
  return service == nullptr || !service->GetInstance(t.handle);
}

void SetStartTime(void* context, EffectPlayOptions* options) {
  options->start_time = *static_cast<const float*>(context);
}

}  // namespace

MusicSlotTable::MusicSlotTable(uint32_t count)
    : count_(std::min(count, kMaxSlots)), audible_(count_), requested_(count_) {}

void MusicSlotTable::Update(EffectService* service, float) {
  ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < count_; ++i) UpdateSlot(service, i);
  if (audible_ != requested_) {
    if (audible_ < count_) Leave(service, slots_[audible_], kFocusFade);
    if (requested_ < count_) Enter(service, slots_[requested_], kFocusFade);
    audible_ = requested_;
  }
  phase_ = 0;
  if (audible_ < count_ && service != nullptr) {
    const MusicTrack& cur = slots_[audible_].tracks[slots_[audible_].current];
    if (cur.has_sound()) {
      if (EffectReference ref = service->GetInstance(cur.handle); ref && ref.player != nullptr)
        phase_ = ref.player->GetCurrentBlock();
    }
  }
}

void MusicSlotTable::Reset(EffectService* service) {
  ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < count_; ++i) {
    for (MusicTrack& t : slots_[i].tracks) {
      if (t.has_sound() && service != nullptr) service->Stop(t.handle, 0.0f);
      t.Clear();
    }
    slots_[i] = MusicSlot{};
  }
  audible_ = requested_ = count_;
  phase_ = variation_ = 0;
}

void MusicSlotTable::Play(uint32_t slot, uint32_t sound_id, float fade, uint32_t group, uint8_t flag) {
  if (slot >= count_) return;
  ScopedCriticalSection hold(lock_);
  MusicSlot& s = slots_[slot];
  if (s.request.sound_id == sound_id) return;
  s.request.sound_id = sound_id;
  s.request.block = 0;
  s.request.group = group;
  s.request.fade_out = fade;
  s.request.flag = flag;
  s.in_use = 1;
}

void MusicSlotTable::Stop(uint32_t slot, float fade) {
  if (slot >= count_) return;
  ScopedCriticalSection hold(lock_);
  MusicSlot& s = slots_[slot];
  if (s.request.sound_id == 0) return;
  s.request.sound_id = 0;
  s.request.fade_out = fade;
}

void MusicSlotTable::SetVolume(uint32_t slot, float volume, float fade) {
  if (slot >= count_) return;
  ScopedCriticalSection hold(lock_);
  slots_[slot].request.volume = volume;
  slots_[slot].request.volume_fade = fade;
}

void MusicSlotTable::SetRequestedIndex(uint32_t index) {
  ScopedCriticalSection hold(lock_);
  requested_ = std::min(index, count_);
}

void MusicSlotTable::UpdateSlot(EffectService* service, uint32_t i) {
  MusicSlot& s = slots_[i];
  if (s.in_use == 0) return;
  const int spare = 1 - s.current;
  MusicTrack& other = s.tracks[spare];
  if (other.has_sound() && InstanceGone(service, other)) other.Clear();
  if (i == audible_) {
    ApplyRequest(service, s, spare);
  } else {
    MusicTrack& cur = s.tracks[s.current];
    if (s.request.sound_id != cur.sound_id) {
      cur.sound_id = s.request.sound_id;
      cur.block = s.request.block;
      cur.stamp = FrameStamp();
      cur.resume_time = 0.0f;
    } else if (s.request.block != cur.block) {
      cur.block = s.request.block;
      cur.resume_time = 0.0f;
    }
    if (s.request.volume != cur.volume) cur.volume = s.request.volume;
  }
  s.in_use = s.tracks[0].sound_id != 0 || s.tracks[1].sound_id != 0;
}

void MusicSlotTable::ApplyRequest(EffectService* service, MusicSlot& s, int spare) {
  MusicRequest& req = s.request;
  MusicTrack* cur = &s.tracks[s.current];
  if (req.sound_id != cur->sound_id) {
    if (cur->has_sound() && service != nullptr) {
      service->Stop(cur->handle, req.fade_out);
      MusicTrack& next = s.tracks[spare];
      if (next.has_sound()) service->Stop(next.handle, 0.0f);
      // The spare starts the new sound from its beginning: a resume time it kept from an
      // earlier sound is not this one's.
      next.Clear();
      s.current = static_cast<uint8_t>(spare);
      cur = &next;
    }
    if (req.sound_id != 0 && service != nullptr) {
      const float fade_in = std::max(req.fade_out, req.volume_fade);
      float start_time = cur->resume_time;
      EffectHandle h;
      service->PlaySound2DFade(h, req.group, req.sound_id, req.block, fade_in, {&start_time, SetStartTime});
      cur->handle = h;
      if (EffectReference ref = service->GetInstance(h); ref && ref.player != nullptr) {
        ref.player->SetVolume(req.volume, SecondsToMs(fade_in));
      }
    } else {
      cur->handle = EffectHandle{};
    }
    cur->sound_id = req.sound_id;
    cur->block = req.block;
    cur->volume = req.volume;
    cur->stamp = FrameStamp();
    req.fade_out = req.volume_fade = 0.0f;
  } else if (cur->has_sound() && InstanceGone(service, *cur)) {
    cur->Clear();
  }
  if (req.block == cur->block && req.volume == cur->volume) return;
  if (cur->sound_id != 0 && cur->has_sound() && service != nullptr) {
    if (EffectReference ref = service->GetInstance(cur->handle); ref && ref.player != nullptr) {
      if (req.block != cur->block) ref.player->SetNextBlock(req.block);
      if (req.volume != cur->volume) {
        ref.player->SetVolume(req.volume, SecondsToMs(req.volume_fade));
      }
    }
  }
  cur->block = req.block;
  cur->volume = req.volume;
  req.volume_fade = 0.0f;
}

void MusicSlotTable::Leave(EffectService* service, MusicSlot& s, float t) {
  MusicTrack& cur = s.tracks[s.current];
  cur.resume_time = 0.0f;
  if (!cur.has_sound()) return;
  EffectReference ref = service != nullptr ? service->GetInstance(cur.handle) : EffectReference{};
  if (ref && ref.player != nullptr) {
    cur.block = ref.player->GetCurrentBlock();
    cur.resume_time = static_cast<float>(ref.player->GetPlayTimeMs()) * 0.001f;
  } else {
    cur.block = 0;
  }
  ref.Release();
  s.request.block = cur.block;
  if (service != nullptr) service->Stop(cur.handle, t);
}

void MusicSlotTable::Enter(EffectService* service, MusicSlot& s, float t) {
  MusicTrack& cur = s.tracks[s.current];
  if (cur.has_sound()) {
    if (service != nullptr) service->Stop(cur.handle, 0.0f);
    cur.handle = EffectHandle{};
  }
  cur.sound_id = 0;
  s.request.fade_out = t;
}

}  // namespace app::system
