#include "effects_sound/service/effect_service.h"

#include <cmath>
#include <new>

#include "effects_sound/effects/effect_manager.h"
#include "effects_sound/effects/screen_effect_services.h"
#include "engine/core/engine_heaps.h"
#include "engine/core/engine_proxy.h"
#include "entity/camera/camera_manager.h"
#include "entity/core/entity_operations.h"
#include "runtime/math/matrix_ops.h"
#include "runtime/math/quaternion.h"
#include "scene/display/camera_view.h"
#include "scene/nodes/transform_node.h"

namespace app::system {

const zk::TypeTag EffectService::kTypeTag = {"EffectService"};

namespace {

using qor::async::ScopedCriticalSection;

constexpr float kEpsilon = 1.1920929e-7f;

// Fades of 0 or less are immediate; positive ones are truncated to whole milliseconds.
int32_t FadeMs(float seconds) { return seconds > 0.0f ? static_cast<int32_t>(seconds * 1000.0f) : 0; }

}  // namespace

namespace EffectRequest {

void SetPosition(Effect::Instance* record, float x, float y, float z) {
  record->local.m[0][3] = x;
  record->local.m[1][3] = y;
  record->local.m[2][3] = z;
}

void SetPosition2D(Effect::Instance* record, float x, float y) { SetPosition(record, x, y, 0.0f); }

void SetTransform(Effect::Instance* record, float x, float y, float z, const qor::math::Quaternion& rotation) {
  qor::math::QuaternionToMatrix34(record->local, rotation);
  SetPosition(record, x, y, z);
}

}  // namespace EffectRequest

EffectService::EffectService(uint32_t capacity, uint32_t file_slots, const void* sound_configuration,
                             qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : zk::AllocatorAt(0)),
      sound_configuration_(sound_configuration),
      instances_(capacity, allocator_),
      effect_files_(allocator_),
      effect_groups_(allocator_),
      sound_banks_(allocator_),
      pending_banks_(allocator_),
      sound_groups_(allocator_) {
  effect_files_.Reserve(64);
  effect_groups_.Reserve(64);
  sound_banks_.Reserve(64);
  pending_banks_.Reserve(64);
  sound_groups_.Reserve(64);
  // The sound start-up (layer and game sound controller) comes with the controller; until
  // then the service plays sounds on the layer that exists and has no listener.
  effects_ = EffectManager::Create(allocator_);
  if (effects_ != nullptr) effects_->Init(file_slots, instances_.capacity(), allocator_);
  if (instances_.capacity() != 0) {
    active_ = static_cast<Effect::Instance**>(
        allocator_->Allocate(uint64_t{instances_.capacity()} * sizeof(Effect::Instance*), alignof(Effect::Instance*)));
  }
}

EffectService::~EffectService() {
  ReleaseRecords();
  instances_.FreeDead();
  if (active_ != nullptr) allocator_->Free(active_);
  if (effects_ != nullptr) {
    effects_->Shutdown();
    EffectManager::Destroy();
  }
  FreeRegistrations();
}

Effect::Instance* EffectService::CreateRecord(const EffectPlayOptions& options, uint8_t flags) {
  if (active_ == nullptr) return nullptr;
  void* memory = allocator_->Allocate(sizeof(Effect::Instance), alignof(Effect::Instance));
  if (memory == nullptr) return nullptr;
  auto* r = ::new (memory) Effect::Instance;
  r->lock = &lock_;
  r->group_mask = options.group_mask;
  r->owner_id = options.owner_id;
  r->tag = options.tag;
  r->attach_node = options.attach_node;
  if (options.attach_node != nullptr && options.attach_actor != nullptr)
    r->attach_actor_id = core::AcquireActorId(options.attach_actor);
  r->flags = static_cast<uint8_t>(kEffectNew | flags);
  r->local = r->world = qor::math::IdentityMatrix34();
  // A full container refuses the play: the capacity is a hard limit of the active list.
  const EffectHandle handle = instances_.Add(r);
  if (handle.null()) {
    r->~Instance();
    allocator_->Free(r);
    return nullptr;
  }
  r->serial = handle.serial;
  r->index = handle.index;
  active_[active_count_++] = r;
  return r;
}

void EffectService::DestroyEffect(Effect::Instance& r) {
  if (r.effect == 0) return;
  // The record's matrix goes with the record: the retired instance must not keep it.
  if (EffectInstance* instance = effects_->GetInstance(r.effect)) instance->parent_transform = nullptr;
  effects_->DestroyInstance(r.effect);
  r.effect = 0;
}

void EffectService::RetireSlot(Effect::Instance& r) {
  if (r.effect_file_key != 0) ReleaseEffectFile(r.effect_file_key);
  if (r.sound_bank_key != 0) ReleaseSoundBank(r.sound_bank_key);
  r.effect_file_key = r.sound_bank_key = 0;
  r.flags |= kEffectStopRequested | kEffectStopped | kEffectStopSoundNow;
  instances_.Retire(r.handle());
}

template <typename Match, typename Apply>
void EffectService::ForEachActive(Match match, Apply apply) {
  ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < active_count_; ++i) {
    if (match(*active_[i])) apply(*active_[i]);
  }
}

void EffectService::Stop(EffectHandle handle, float fade) {
  ScopedCriticalSection hold(lock_);
  if (Effect::Instance* r = LiveRecord(handle)) {
    r->flags |= kEffectStopRequested | kEffectStopSoundNow;
    r->stop_fade = fade;
  }
}

void EffectService::StopByGroupMask(uint64_t mask, float fade) {
  ForEachActive([mask](const Effect::Instance& r) { return (r.group_mask & mask) != 0; },
                [this, fade](Effect::Instance& r) { Stop(r.handle(), fade); });
}

void EffectService::StopByOwner(uint32_t owner_id, float fade) {
  ForEachActive([owner_id](const Effect::Instance& r) { return r.owner_id == owner_id; },
                [this, fade](Effect::Instance& r) { Stop(r.handle(), fade); });
}

void EffectService::StopByOwnerAndId(uint32_t tag, uint32_t owner_id, float fade) {
  ForEachActive([tag, owner_id](const Effect::Instance& r) { return r.owner_id == owner_id && r.tag == tag; },
                [this, fade](Effect::Instance& r) { Stop(r.handle(), fade); });
}

void EffectService::ApplyPause(Effect::Instance& r, bool pause, float fade) {
  SoundLayer* layer = SoundLayer::Get();
  SoundPlayer* player = layer != nullptr && r.sound != kNoSoundPlayer ? layer->FindPlayer(r.sound) : nullptr;
  if (r.effect != 0) {
    if (pause) {
      effects_->SetConditionBits(r.effect, 4);
    } else {
      effects_->ClearConditionBits(r.effect, 4);
    }
  }
  if (player != nullptr) player->Pause(pause, FadeMs(fade));
}

void EffectService::Pause(EffectHandle handle, float fade) {
  ScopedCriticalSection hold(lock_);
  if (Effect::Instance* r = LiveRecord(handle)) ApplyPause(*r, true, fade);
}

void EffectService::Resume(EffectHandle handle, float fade) {
  ScopedCriticalSection hold(lock_);
  if (Effect::Instance* r = LiveRecord(handle)) ApplyPause(*r, false, fade);
}

void EffectService::PauseByGroupMask(uint64_t mask, float fade) {
  ForEachActive([mask](const Effect::Instance& r) { return (r.group_mask & mask) != 0; },
                [this, fade](Effect::Instance& r) { ApplyPause(r, true, fade); });
}

void EffectService::ResumeByGroupMask(uint64_t mask, float fade) {
  ForEachActive([mask](const Effect::Instance& r) { return (r.group_mask & mask) != 0; },
                [this, fade](Effect::Instance& r) { ApplyPause(r, false, fade); });
}

void EffectService::ResumeByOwner(uint32_t owner_id, float fade) {
  ForEachActive([owner_id](const Effect::Instance& r) { return r.owner_id == owner_id; },
                [this, fade](Effect::Instance& r) { ApplyPause(r, false, fade); });
}

void EffectService::HideByGroupMask(uint64_t mask) {
  ForEachActive([mask](const Effect::Instance& r) { return r.effect != 0 && (r.group_mask & mask) != 0; },
                [this](Effect::Instance& r) {
                  if (EffectInstance* e = effects_->GetInstance(r.effect)) effects_->SetVisible(*e, 0);
                });
}

void EffectService::ShowByGroupMask(uint64_t mask) {
  ForEachActive([mask](const Effect::Instance& r) { return r.effect != 0 && (r.group_mask & mask) != 0; },
                [this](Effect::Instance& r) {
                  if (EffectInstance* e = effects_->GetInstance(r.effect)) effects_->SetVisible(*e, 1);
                });
}

void EffectService::SetTimeScaleByGroupMask(uint64_t mask, float scale) {
  SoundLayer* layer = SoundLayer::Get();
  ForEachActive([mask](const Effect::Instance& r) { return (r.group_mask & mask) != 0; },
                [this, layer, scale](Effect::Instance& r) {
                  if (EffectInstance* e = r.effect != 0 ? effects_->GetInstance(r.effect) : nullptr)
                    effects_->SetTimeScale(*e, scale);
                  if (layer != nullptr && r.sound != kNoSoundPlayer) {
                    if (SoundPlayer* p = layer->FindPlayer(r.sound)) p->SetSpeed(scale);
                  }
                });
}

void EffectService::SetEventListenerFlag(uint8_t flag) {
  ScopedCriticalSection hold(lock_);
  if (flag == mute_flag_) return;
  mute_flag_ = flag;
  if (listener_ != nullptr) listener_->SetMute(flag);
}

EffectReference EffectService::GetInstance(EffectHandle handle) {
  EffectReference reference;
  reference.record = instances_.GetInstance(&lock_, handle);
  if (Effect::Instance* r = reference.record.get()) {
    // The reference holds the lock from here on.
    reference.effect = r->effect != 0 ? effects_->GetInstance(r->effect) : nullptr;
    SoundLayer* layer = SoundLayer::Get();
    reference.player = layer != nullptr && r->sound != kNoSoundPlayer ? layer->FindPlayer(r->sound) : nullptr;
  }
  return reference;
}

void EffectService::ReleaseAll() {
  ScopedCriticalSection hold(lock_);
  ReleaseRecords();
  if (listener_ != nullptr) listener_->ResetMusic();
}

void EffectService::ReleaseRecords() {
  ScopedCriticalSection hold(lock_);
  SoundLayer* layer = SoundLayer::Get();
  for (uint32_t i = 0; i < active_count_; ++i) {
    Effect::Instance& r = *active_[i];
    DestroyEffect(r);
    if (r.sound != kNoSoundPlayer) {
      if (SoundPlayer* p = layer != nullptr ? layer->FindPlayer(r.sound) : nullptr) p->Stop(0);
      if (listener_ != nullptr) listener_->OnStopSound(r.handle());
      r.sound = kNoSoundPlayer;
    }
    RetireSlot(r);
  }
  active_count_ = 0;
}

void EffectService::Update(float seconds) {
  ScopedCriticalSection hold(lock_);
  instances_.FreeDead();
  for (uint32_t i = 0; i < active_count_; ++i) {
    Effect::Instance& r = *active_[i];
    if ((r.flags & kEffectNew) != 0) continue;
    UpdateInstanceTransform(r);
    if (r.effect != 0) {
      effects_->ClearConditionBits(r.effect, 1);
      effects_->SetConditionBits(r.effect, 2);
    }
  }
  effects_->frame_step = seconds * 60.0f;
  effects_->update_mask = 2;
  effects_->Update();
  if (listener_ != nullptr) {
    listener_->UpdateManager(seconds * 60.0f);
    listener_->Update(seconds);
  }
  RunPendingReleases();

  SoundLayer* layer = SoundLayer::Get();
  auto find_player = [layer](const Effect::Instance& r) {
    return layer != nullptr && r.sound != kNoSoundPlayer ? layer->FindPlayer(r.sound) : nullptr;
  };
  for (uint32_t i = 0; i < active_count_;) {
    Effect::Instance& r = *active_[i];
    if ((r.flags & kEffectStopped) != 0) {
      if ((r.flags & kEffectStopSoundNow) != 0) {
        if (SoundPlayer* p = find_player(r)) p->Stop(0);
      }
    } else if ((r.flags & kEffectStopRequested) != 0) {
      DestroyEffect(r);
      if (SoundPlayer* p = find_player(r)) p->Stop(FadeMs(r.stop_fade));
      r.flags = static_cast<uint8_t>((r.flags & ~kEffectStopSoundNow) | kEffectStopped);
    }
    if (r.effect != 0 && effects_->GetInstance(r.effect) == nullptr) {  // ended by itself
      if ((r.flags & kEffectKeep) != 0 && r.sound != kNoSoundPlayer) {
        if (SoundPlayer* p = find_player(r)) p->Stop(0);
        r.sound = kNoSoundPlayer;
        if (listener_ != nullptr) listener_->OnStopSound(r.handle());
      }
      r.effect = 0;
    }
    if (r.sound != kNoSoundPlayer && find_player(r) == nullptr) {  // the sound ended
      if (listener_ != nullptr) listener_->OnStopSound(r.handle());
      r.sound = kNoSoundPlayer;
    }
    if (r.effect != 0 || r.sound != kNoSoundPlayer) {
      ++i;
      continue;
    }
    active_[i] = active_[--active_count_];  // the moved record is examined next
    RetireSlot(r);
  }
}

void EffectService::PrepareRender(float seconds) {
  ScopedCriticalSection hold(lock_);
  for (uint32_t i = 0; i < active_count_; ++i) {
    Effect::Instance& r = *active_[i];
    if ((r.flags & kEffectNew) == 0) continue;
    r.flags &= static_cast<uint8_t>(~kEffectNew);
    UpdateInstanceTransform(r);
  }
  effects_->frame_step = seconds * 60.0f;
  effects_->update_mask = 1;
  effects_->Update();
  if (cameras_ != nullptr) {
    // The game's camera of view 1, else of view 0.
    const core::CameraViewRecord* record = cameras_->GetViewCamera(1);
    if (record == nullptr) record = cameras_->GetViewCamera(0);
    effects_->current_view = record != nullptr ? &record->camera : nullptr;
  } else {
    effects_->current_view = ViewCamera(0);  // the camera the 3-D view bound for the frame
  }
  effects_->Render(1);
  effects_->current_view = ViewCamera(1);
  effects_->Render(4);
}

void EffectService::UpdateInstanceTransform(Effect::Instance& r) {
  if (r.attach_actor_id != 0) {
    if (core::FindActorById(r.attach_actor_id) != nullptr && r.attach_node != nullptr) {
      const qor::node::TransformNode& node = *r.attach_node;
      if (node.scale_mode == qor::node::TransformNode::kScaleModeCompensated) {
        qor::math::Vector3 t{r.local.m[0][3], r.local.m[1][3], r.local.m[2][3]};
        qor::math::TransformPoint34InPlace(t, *node.world);
        qor::math::MultiplyAffine34(r.world, *node.unscaled_world, r.local);
        r.world.m[0][3] = t.x;
        r.world.m[1][3] = t.y;
        r.world.m[2][3] = t.z;
      } else {
        qor::math::MultiplyAffine34(r.world, *node.world, r.local);
      }
      return;
    }
    r.attach_actor_id = 0;  // the actor is gone: the local transform from now on
  }
  r.world = r.local;
  if ((r.flags & kEffectScreen) == 0) return;
  float s = 1.0f, hx = 1.0f, hy = 1.0f;
  if (const zk::EngineProxy* engine = zk::EngineProxy::Get()) {
    s = engine->ui_pixel_scale();
    hx = engine->ui_width_scale();
    hy = engine->ui_height_scale();
  }
  r.world.m[0][3] *= s * hx;
  r.world.m[1][3] *= s * hy;
  if (std::fabs(s - 1.0f) > kEpsilon) {
    r.world.m[0][0] = s;
    r.world.m[1][1] = s;
    r.world.m[2][2] = 1.0f;
  }
}

qor::gfxt::SceneGraph* EffectService::SceneForView(uint32_t view) const {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  if (engine == nullptr) return nullptr;
  const auto& views = engine->views();
  if (view < views.size() && (views[view].mode & zk::EngineView::kModeMask) == 2 && screens_ != nullptr) {
    if (qor::gfxt::SceneGraph* own = screens_->GraphForView(view)) return own;
  }
  return static_cast<qor::gfxt::SceneGraph*>(engine->scene_graph());
}

const qor::gfxt::CameraView* EffectService::ViewCamera(uint32_t view) const {
  zk::EngineProxy* engine = zk::EngineProxy::Get();
  if (engine == nullptr || view >= engine->views().size()) return nullptr;
  return static_cast<const qor::gfxt::CameraView*>(engine->views()[view].current_camera);
}

}  // namespace app::system
