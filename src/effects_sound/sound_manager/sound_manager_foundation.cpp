#include "effects_sound/sound_manager/sound_manager_foundation.h"

#include <cmath>
#include <new>

#include "effects_sound/sound/sound_layer.h"
#include "effects_sound/sound/sound_player.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"

namespace core {

using app::system::EffectHandle;
using app::system::SoundLayer;
using app::system::SoundPlayer;
using qor::async::ScopedCriticalSection;
using qor::math::Matrix34;
using qor::math::Vector3;
using qor::math::operator+;
using qor::math::operator-;
using qor::math::operator*;

namespace {

constexpr float kPi = 3.14159265358979f;

Vector3 Translation(const Matrix34& m) { return {m.m[0][3], m.m[1][3], m.m[2][3]}; }

float Distance2(Vector3 a, Vector3 b) {
  const Vector3 d = a - b;
  return qor::math::Dot(d, d);
}

// AISAC ids are unsigned in the kit; a manager answering -1 has no such control.
void SetAisac(SoundPlayer& player, int32_t id, float value) {
  if (id >= 0) player.SetAisacControl(static_cast<uint32_t>(id), value);
}

}  // namespace

SoundManagerFoundation::SoundManagerFoundation(qor::memory::AllocatorBase* allocator,
                                               app::system::EffectService* service)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()), service_(service) {}

SoundManagerFoundation::~SoundManagerFoundation() { DestroyCollisionManager(); }

void SoundManagerFoundation::SetListenerFactors(float a, float b) {
  ScopedCriticalSection hold(lock_);
  if (SoundLayer* layer = SoundLayer::Get()) layer->SetListenerFactors(a, b);
  RefreshObstructionPoint();
}

void SoundManagerFoundation::AttachDspBusSetting(const char* name) {
  ScopedCriticalSection hold(lock_);
  if (SoundLayer* layer = SoundLayer::Get()) layer->AttachDspBusSetting(name);
}

void SoundManagerFoundation::SetListenerTransform(const Matrix34& matrix) {
  ScopedCriticalSection hold(lock_);
  if (SoundLayer* layer = SoundLayer::Get()) layer->SetListenerTransform(matrix);
  RefreshObstructionPoint();
}

void SoundManagerFoundation::SetListenerVector(const Vector3& vector) {
  ScopedCriticalSection hold(lock_);
  if (SoundLayer* layer = SoundLayer::Get()) layer->SetListenerVector(vector);
  RefreshObstructionPoint();
  if (collisions_ != nullptr) {
    const ListeningPoint lp = ComputeListeningPoint();
    const float point[3] = {lp.point.x, lp.point.y, lp.point.z};
    collisions_->SetListeningPoint(point, lp.yaw);
  }
}

void SoundManagerFoundation::SetGameVariable(uint32_t id, float value) {
  ScopedCriticalSection hold(lock_);
  if (SoundLayer* layer = SoundLayer::Get()) layer->SetGameVariable(id, value);
}

ListeningPoint SoundManagerFoundation::ComputeListeningPoint() {
  ListeningPoint out;
  const SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr) return out;
  const Vector3 f = *layer->GetListenerFocus();
  const Vector3 c = *layer->GetListenerPosition();
  out.point = f + (c - f) * layer->GetListeningFactor();
  Vector3 d = c - f;
  if (qor::math::NormalizeVector3(d)) out.yaw = std::atan2(d.x, d.z);
  return out;
}

void SoundManagerFoundation::RefreshObstructionPoint() {
  Vector3 p = ComputeListeningPoint().point;
  if (const SoundLayer* layer = SoundLayer::Get()) {
    const float focus_y = layer->GetListenerFocus()->y;
    if (focus_y > p.y) p.y = focus_y;
  }
  std::lock_guard<std::mutex> hold(point_mutex_);
  obstruction_point_ = p;
}

Vector3 SoundManagerFoundation::ObstructionPoint() const {
  std::lock_guard<std::mutex> hold(point_mutex_);
  return obstruction_point_;
}

uint32_t SoundManagerFoundation::ObstructionPattern(const Vector3& emitter, const Vector3& point) const {
  return audible_radius2_ > Distance2(emitter, point) ? kObstructionFull : kObstructionSingle;
}

void SoundManagerFoundation::CreateCollisionManager(uint32_t max_entries, uint32_t queue_capacity) {
  ScopedCriticalSection hold(lock_);
  if (collisions_ != nullptr) return;
  void* memory = allocator_->Allocate(sizeof(SoundCollisionManagerFoundation), alignof(SoundCollisionManagerFoundation));
  if (memory == nullptr) return;
  collisions_ = new (memory) SoundCollisionManagerFoundation(max_entries, queue_capacity, allocator_);
  collisions_->SetActivatedCallback(&OnCollisionActivated, this);
  collisions_->SetDeactivatedCallback(&OnCollisionDeactivated, this);
  collisions_->SetUpdatedCallback(&OnCollisionUpdated, this);
}

void SoundManagerFoundation::DestroyCollisionManager() {
  ScopedCriticalSection hold(lock_);
  if (collisions_ == nullptr) return;
  collisions_->~SoundCollisionManagerFoundation();
  allocator_->Free(collisions_);
  collisions_ = nullptr;
  ResetSoundEnvironment();
}

void SoundManagerFoundation::AttachObstructionPool(SoundObstructionPool* pool, float radius) {
  ScopedCriticalSection hold(lock_);
  audible_radius2_ = radius * radius;
  // The callback is in place before requests can reach the pool.
  if (pool != nullptr) pool->SetResultCallback(&OnObstructionResult, this);
  pool_.store(pool, std::memory_order_release);
}

void SoundManagerFoundation::DetachObstructionPool() {
  ScopedCriticalSection hold(lock_);
  pool_.store(nullptr, std::memory_order_release);
}

void SoundManagerFoundation::RequestAddCollisions(const SoundCollisionRecord* records, uint32_t count,
                                                  SoundCollisionManagerFoundation::RequestDoneCallback done,
                                                  void* context, const float offset[3]) {
  ScopedCriticalSection hold(lock_);
  if (collisions_ != nullptr) collisions_->RequestAddCollisions(records, count, done, context, offset);
}

void SoundManagerFoundation::RequestRemoveCollisions(const SoundCollisionRecord* records, uint32_t count,
                                                     SoundCollisionManagerFoundation::RequestDoneCallback done,
                                                     void* context) {
  ScopedCriticalSection hold(lock_);
  if (collisions_ != nullptr) collisions_->RequestRemoveCollisions(records, count, done, context);
}

bool SoundManagerFoundation::RequestObstruction(EffectHandle handle, uint32_t bank, uint32_t cue,
                                                const Matrix34* matrix) {
  SoundObstructionPool* pool = pool_.load(std::memory_order_acquire);
  if (pool == nullptr || matrix == nullptr) return false;
  const SoundLayer* layer = SoundLayer::Get();
  // A manager without an obstruction category (-1) obstructs nothing: -1 as a category
  // index would match the end mark of every cue's category list.
  const int32_t category = GetObstructionCategoryId();
  if (layer == nullptr || category < 0 || !layer->CueHasCategory(bank, cue, static_cast<int16_t>(category))) {
    return false;
  }
  const Vector3 p = ObstructionPoint();
  const float point[3] = {p.x, p.y, p.z};
  return !AddObstructionJob(*pool, handle, matrix, point, kObstructionSpread, kObstructionInclude,
                            kObstructionExclude, ObstructionPattern(Translation(*matrix), p));
}

void SoundManagerFoundation::CancelObstruction(EffectHandle handle) {
  if (SoundObstructionPool* pool = pool_.load(std::memory_order_acquire)) CancelObstructionJob(*pool, handle);
}

void SoundManagerFoundation::UpdateSoundManager(float frames) {
  ScopedCriticalSection hold(lock_);
  if (collisions_ != nullptr) collisions_->Update(frames);
  if (SoundObstructionPool* pool = pool_.load(std::memory_order_acquire)) UpdateObstructionJobs(*pool);
  if (SoundLayer* layer = SoundLayer::Get()) layer->Update(frames * 0.016666666f);
}

bool SoundManagerFoundation::OnObstructionResult(EffectHandle handle, const ObstructionResult& result,
                                                 void* context) {
  auto* self = static_cast<SoundManagerFoundation*>(context);
  if (self->service_ == nullptr) return true;
  app::system::EffectReference ref = self->service_->GetInstance(handle);
  if (!ref || ref.player == nullptr) return true;
  SoundPlayer& player = *ref.player;
  if (!player.IsPlaying()) return false;
  ScopedCriticalSection hold(self->lock_);
  const Vector3 p = self->ObstructionPoint();
  const Vector3 t = Translation(*result.emitter);
  const float audible = player.GetAudibleDistance();
  SoundObstructionPool* pool = self->pool_.load(std::memory_order_acquire);
  if (pool != nullptr && audible * audible > Distance2(t, p)) {
    const float point[3] = {p.x, p.y, p.z};
    RefreshObstructionJob(*pool, handle, result.emitter, point, kObstructionSpread, kObstructionInclude,
                          kObstructionExclude, self->ObstructionPattern(t, p));
  }
  SetAisac(player, self->GetObstructionAisacId(), result.blocked_ratio);
  if (player.GetFollowMatrix() == nullptr) {
    player.SetPosition(Translation(*result.apparent));
  } else {
    player.SetFollowMatrix(result.apparent);
  }
  return false;
}

void SoundManagerFoundation::OnCollisionActivated(SoundCollisionEntry* entry, void* context) {
  auto* self = static_cast<SoundManagerFoundation*>(context);
  switch (entry->desc.kind) {
    case SoundCollisionDesc::kSound:
      self->StartCollisionSound(*entry);
      break;
    case SoundCollisionDesc::kEnvironment:
      self->ApplySnapshot(entry->desc);
      break;
    case SoundCollisionDesc::kAisacZone:
      for (AisacZoneRecord& r : self->zones_) {
        if (!r.free()) continue;
        r = {entry->desc.zone.zone_mask, entry->desc.zone.control_id, entry->zone_level};
        break;
      }
      break;
    default:
      break;
  }
}

void SoundManagerFoundation::OnCollisionUpdated(SoundCollisionEntry* entry, void* context) {
  auto* self = static_cast<SoundManagerFoundation*>(context);
  switch (entry->desc.kind) {
    case SoundCollisionDesc::kSound: {
      if (self->service_ == nullptr || !entry->has_sound()) break;
      app::system::EffectReference ref = self->service_->GetInstance(entry->sound_handle);
      if (!ref || ref.player == nullptr) break;
      ref.player->SetBasePitch(entry->pitch_value);
      self->ApplyCollisionSoundControls(*entry, *ref.player);
      break;
    }
    case SoundCollisionDesc::kEnvironment:
      self->SetSends(*entry, false);
      if (self->current_snapshot_ != entry->desc.environment.snapshot_id) self->ApplySnapshot(entry->desc);
      break;
    case SoundCollisionDesc::kAisacZone:
      if (AisacZoneRecord* r = self->FindZoneRecord(entry->desc)) r->value = entry->zone_level;
      break;
    default:
      break;
  }
}

void SoundManagerFoundation::OnCollisionDeactivated(SoundCollisionEntry* entry, void* context) {
  auto* self = static_cast<SoundManagerFoundation*>(context);
  switch (entry->desc.kind) {
    case SoundCollisionDesc::kSound:
      if (entry->has_sound()) {
        if (self->service_ != nullptr) self->service_->Stop(entry->sound_handle, 0.0f);
        entry->sound_handle = {};
      }
      break;
    case SoundCollisionDesc::kEnvironment:
      self->SetSends(*entry, true);
      if (self->current_snapshot_ == entry->desc.environment.snapshot_id) {
        if (SoundLayer* layer = SoundLayer::Get()) {
          layer->ApplyDspBusSnapshot(nullptr, entry->desc.environment.fade_time_ms);
        }
        self->current_snapshot_ = 0;
      }
      break;
    case SoundCollisionDesc::kAisacZone:
      if (AisacZoneRecord* r = self->FindZoneRecord(entry->desc)) *r = {};
      break;
    default:
      break;
  }
}

void SoundManagerFoundation::StartCollisionSound(SoundCollisionEntry& entry) {
  if (service_ == nullptr) return;
  if (!entry.has_sound()) {
    EffectHandle h;
    entry.sound_handle = service_->PlaySound2DEx(h, kPlacedSoundGroup, entry.desc.sound.sound_id);
  }
  app::system::EffectReference ref = service_->GetInstance(entry.sound_handle);
  if (!ref) {
    entry.sound_handle = {};
    return;
  }
  if (ref.player == nullptr) return;
  ref.player->SetBasePitch(entry.pitch_value);
  ref.player->SetVolume(entry.desc.sound.volume, 0);
}

void SoundManagerFoundation::ApplyCollisionSoundControls(const SoundCollisionEntry& entry, SoundPlayer& player) {
  SetAisac(player, GetDirectionalLevelAisacId(), 1.0f - entry.directional_level);
  SetAisac(player, GetLevelAisacId(), 1.0f - entry.level);
  SetAisac(player, GetAngleAisacId(), (entry.angle + kPi) / (2.0f * kPi));
  const uint32_t bit = 1u << (entry.desc.group & 31u);
  for (const AisacZoneRecord& r : zones_) {
    if ((r.zone_mask & bit) != 0) player.SetAisacControl(r.control_id, r.value);
  }
}

void SoundManagerFoundation::ApplySnapshot(const SoundCollisionDesc& desc) {
  if (SoundLayer* layer = SoundLayer::Get()) {
    char name[12];
    CopySnapshotName(desc, name);
    layer->ApplyDspBusSnapshot(desc.environment.snapshot_id != 0 ? name : nullptr, desc.environment.fade_time_ms);
  }
  current_snapshot_ = desc.environment.snapshot_id;
}

void SoundManagerFoundation::SetSends(const SoundCollisionEntry& entry, bool clear) {
  SoundLayer* layer = SoundLayer::Get();
  if (layer == nullptr) return;
  for (int i = 0; i < 2; ++i) {
    const uint16_t index = entry.desc.environment.send_index[i];
    if (index != SoundCollisionDesc::kNoSend) layer->SetEnvironmentSend(index, clear ? 0.0f : entry.environment_levels[i]);
  }
}

AisacZoneRecord* SoundManagerFoundation::FindZoneRecord(const SoundCollisionDesc& desc) {
  for (AisacZoneRecord& r : zones_) {
    if (r.control_id == desc.zone.control_id && r.zone_mask == desc.zone.zone_mask) return &r;
  }
  return nullptr;
}

void SoundManagerFoundation::ResetSoundEnvironment() {
  if (SoundLayer* layer = SoundLayer::Get()) {
    layer->SetEnvironmentSend(0, 0.0f);
    layer->SetEnvironmentSend(1, 0.0f);
    layer->ApplyDspBusSnapshot(nullptr, 0);
  }
  current_snapshot_ = 0;
  for (AisacZoneRecord& r : zones_) r = {};
}

}  // namespace core
