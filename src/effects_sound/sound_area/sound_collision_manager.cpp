#include "effects_sound/sound_area/sound_collision_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "runtime/memory/allocator.h"

namespace core {
namespace {

constexpr float kPi = 3.14159265358979f;

float ApproachValue(float value, float target, float delta) {
  if (std::fabs(value - target) <= FLT_EPSILON) return target;
  if (value < target) return std::min(value + delta, target);
  return std::max(value - delta, target);
}

template <typename T>
T* AllocateArray(qor::memory::AllocatorBase* allocator, uint64_t count) {
  void* memory = allocator->Allocate(std::max<uint64_t>(count, 1) * sizeof(T), alignof(T));
  if (memory == nullptr) throw std::bad_alloc();
  return static_cast<T*>(memory);
}

uint32_t ClampEntries(uint32_t max_entries) { return std::min<uint32_t>(max_entries, 0x7FFFFFFFu); }

bool NeedsAttention(const SoundCollisionEntry& entry) {
  return entry.partner != nullptr || entry.has(SoundCollisionEntry::kRemovalRequested);
}

}  // namespace

uint32_t SoundCollisionManagerFoundation::Index(const SoundCollisionEntry& entry) const {
  return static_cast<uint32_t>(&entry - entries_);
}

void CopySnapshotName(const SoundCollisionDesc& desc, char (&out)[12]) {
  const char* name = desc.environment.snapshot_name;
  size_t n = 0;
  while (n < sizeof(out) - 1 && name[n] != '\0') {
    out[n] = name[n];
    ++n;
  }
  std::memset(out + n, 0, sizeof(out) - n);
}

SoundCollisionManagerFoundation::SoundCollisionManagerFoundation(uint32_t max_entries, uint32_t queue_capacity,
                                                                 qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()),
      queue_(ClampEntries(max_entries), std::max({queue_capacity, ClampEntries(max_entries), 1u}), allocator_),
      max_entries_(static_cast<int32_t>(ClampEntries(max_entries))) {
  const uint32_t count = static_cast<uint32_t>(max_entries_);
  entries_ = AllocateArray<SoundCollisionEntry>(allocator_, count);
  for (uint32_t i = 0; i < count; ++i) new (&entries_[i]) SoundCollisionEntry();
  table_ = AllocateArray<SoundCollisionEntry*>(allocator_, count);
  scratch_ = AllocateArray<SoundCollisionEntry*>(allocator_, count);
  for (uint32_t i = 0; i < count; ++i) table_[i] = scratch_[i] = &entries_[i];
}

SoundCollisionManagerFoundation::~SoundCollisionManagerFoundation() {
  {
    qor::async::ScopedCriticalSection guard(lock_);
    // Deactivating an entry with a partner activates the partner, which is retired in turn.
    while (!active_list_.empty()) {
      RetireActiveEntry(*static_cast<SoundCollisionEntry*>(active_list_.front()));
    }
    for (int32_t i = 0; i < max_entries_; ++i) {
      DestroyShape(entries_[i]);
    }
    while (!request_list_.empty()) {
      auto* job = static_cast<RequestJobFoundation*>(request_list_.front());
      job->Unlink();
      if (job->kind == RequestJobFoundation::kRemove && job->done != nullptr) {
        job->done(RequestJobFoundation::kDone, job->records, job->count, job->context);
      }
      DeleteJob(job);
    }
  }
  for (int32_t i = 0; i < max_entries_; ++i) entries_[i].~SoundCollisionEntry();
  allocator_->Free(entries_);
  allocator_->Free(table_);
  allocator_->Free(scratch_);
}

SoundCollisionFoundation* SoundCollisionManagerFoundation::CreateShapeHook(uint32_t, const void*, const float*) {
  return nullptr;
}

void SoundCollisionManagerFoundation::SetListeningPoint(const float point[3], float yaw) {
  qor::async::ScopedCriticalSection guard(lock_);
  for (int i = 0; i < 3; ++i) listening_point_[i] = point[i];
  listening_yaw_ = yaw;
}

void SoundCollisionManagerFoundation::SetActivatedCallback(EntryCallback callback, void* context) {
  qor::async::ScopedCriticalSection guard(lock_);
  activated_ = {callback, context};
}

void SoundCollisionManagerFoundation::SetDeactivatedCallback(EntryCallback callback, void* context) {
  qor::async::ScopedCriticalSection guard(lock_);
  deactivated_ = {callback, context};
}

void SoundCollisionManagerFoundation::SetUpdatedCallback(EntryCallback callback, void* context) {
  qor::async::ScopedCriticalSection guard(lock_);
  updated_ = {callback, context};
}

SoundCollisionEntry* SoundCollisionManagerFoundation::FindEntry(uint32_t id) {
  qor::async::ScopedCriticalSection guard(lock_);
  SoundCollisionEntry** end = table_ + used_entries_;
  SoundCollisionEntry** it =
      std::lower_bound(table_, end, id, [](const SoundCollisionEntry* e, uint32_t v) { return e->id < v; });
  return it != end && (*it)->id == id ? *it : nullptr;
}

// ---- requests ----

void SoundCollisionManagerFoundation::QueueJob(RequestJobFoundation* job) {
  qor::async::ScopedCriticalSection guard(lock_);
  request_list_.PushBack(job);
}

void SoundCollisionManagerFoundation::DeleteJob(RequestJobFoundation* job) {
  if (job->kind == RequestJobFoundation::kRemove) {
    auto* remove = static_cast<RequestJobRemoveCollisions*>(job);
    if (remove->found != nullptr) allocator_->Free(remove->found);
  }
  job->~RequestJobFoundation();
  allocator_->Free(job);
}

void SoundCollisionManagerFoundation::RequestAddCollisions(const SoundCollisionRecord* records, uint32_t count,
                                                           RequestDoneCallback done, void* context,
                                                           const float offset[3]) {
  void* memory = allocator_->Allocate(sizeof(RequestJobAddCollisions), alignof(RequestJobAddCollisions));
  if (memory == nullptr) throw std::bad_alloc();
  auto* job = new (memory) RequestJobAddCollisions(RequestJobFoundation::kAdd, done, context, records, count);
  if (offset != nullptr) std::copy(offset, offset + 3, job->offset);
  QueueJob(job);
}

void SoundCollisionManagerFoundation::RequestRemoveCollisions(const SoundCollisionRecord* records, uint32_t count,
                                                              RequestDoneCallback done, void* context) {
  void* memory = allocator_->Allocate(sizeof(RequestJobRemoveCollisions), alignof(RequestJobRemoveCollisions));
  if (memory == nullptr) throw std::bad_alloc();
  auto* job = new (memory) RequestJobRemoveCollisions(RequestJobFoundation::kRemove, done, context, records, count);
  job->found = AllocateArray<SoundCollisionEntry*>(allocator_, count);
  std::fill(job->found, job->found + std::max(count, 1u), nullptr);
  QueueJob(job);
}

void SoundCollisionManagerFoundation::ApplyAddCollisions(RequestJobAddCollisions& job) {
  const int32_t max = max_entries_;
  const int32_t old_used = used_entries_;
  std::copy(table_, table_ + max, scratch_);
  const SoundCollisionRecord* records = job.records;
  uint32_t r = 0;
  bool have_last = false;
  uint32_t last_id = 0;
  // Passes over records whose id does not ascend; they would break the table's order.
  auto settle = [&] {
    while (r < job.count && have_last && records[r].id <= last_id) {
      ++skipped_records_;
      ++r;
    }
  };
  auto take = [&] {
    have_last = true;
    last_id = records[r].id;
    ++r;
    settle();
  };
  int32_t s = 0;
  int32_t k = 0;
  for (int32_t pos = 0; pos < max;) {
    if (r >= job.count) {
      table_[pos++] = scratch_[s++];
      continue;
    }
    const SoundCollisionRecord& record = records[r];
    if (s < old_used && scratch_[s]->id < record.id) {
      table_[pos++] = scratch_[s++];
    } else if (s < old_used && scratch_[s]->id == record.id) {
      SoundCollisionEntry* entry = scratch_[s++];
      ++entry->reference_count;
      entry->set(SoundCollisionEntry::kRemovalRequested, false);
      SyncAttention(*entry);
      table_[pos++] = entry;
      take();
    } else if (used_entries_ >= max) {
      // Table full: the record is refused and the position is filled again.
      ++skipped_records_;
      take();
    } else {
      SoundCollisionEntry* entry = scratch_[max - 1 - k++];
      InitCollisionEntry(*entry, record, job.offset);
      table_[pos++] = entry;
      take();
    }
  }
  // Records left over once every position is filled (a table of no entries).
  skipped_records_ += job.count - std::min(r, job.count);
  job.state = RequestJobFoundation::kDone;
  if (job.done != nullptr) job.done(RequestJobFoundation::kDone, job.records, job.count, job.context);
}

void SoundCollisionManagerFoundation::InitCollisionEntry(SoundCollisionEntry& entry, const SoundCollisionRecord& record,
                                                         const float offset[3]) {
  entry.shape = CreateShapeHook(record.shape_kind, record.parameters, offset);
  entry.shape_inline = entry.shape == nullptr;
  if (entry.shape_inline) {
    entry.shape = ConstructCollisionShape(entry.shape_storage, record.shape_kind, record.parameters, offset);
  }
  if (record.desc != nullptr) {
    entry.desc = *record.desc;
  } else {
    entry.desc = SoundCollisionDesc{};
  }
  entry.id = record.id;
  // A reused entry starts from silence, not from what its last occupant faded to.
  entry.level = entry.directional_level = entry.angle = entry.zone_level = 0.0f;
  entry.environment_levels[0] = entry.environment_levels[1] = 0.0f;
  entry.pitch_value = 0;
  entry.reference_count += 1;
  if (entry.shape != nullptr) entry.shape->set_directional(entry.desc.kind == SoundCollisionDesc::kSound);
  entry.set(SoundCollisionEntry::kRemovalRequested | SoundCollisionEntry::kRemoved, false);
  SyncAttention(entry);
  entry.test_state = SoundCollisionEntry::kQueued;
  queue_.Push(Index(entry), entry.shape, NeedsAttention(entry));
  ++used_entries_;
}

void SoundCollisionManagerFoundation::SyncAttention(const SoundCollisionEntry& entry) {
  queue_.SetAttention(Index(entry), NeedsAttention(entry));
}

void SoundCollisionManagerFoundation::ApplyRemoveCollisions(RequestJobRemoveCollisions& job) {
  job.state = RequestJobFoundation::kPending;
  const int32_t old_used = used_entries_;
  if (!job.found_filled) {
    // Ids that are not live, or that do not ascend, find nothing and are ignored.
    int32_t pos = 0;
    bool have_last = false;
    uint32_t last_id = 0;
    for (uint32_t i = 0; i < job.count; ++i) {
      const uint32_t id = job.records[i].id;
      if (have_last && id <= last_id) continue;
      have_last = true;
      last_id = id;
      while (pos < old_used && table_[pos]->id < id) ++pos;
      if (pos < old_used && table_[pos]->id == id) job.found[i] = table_[pos++];
    }
    job.found_filled = true;
  }
  bool waiting = false;
  for (uint32_t i = 0; i < job.count; ++i) {
    SoundCollisionEntry* entry = job.found[i];
    if (entry == nullptr || entry->has(SoundCollisionEntry::kRemoved) || entry->reference_count >= 2) continue;
    entry->set(SoundCollisionEntry::kRemovalRequested, true);
    SyncAttention(*entry);
    waiting = true;
  }
  if (waiting) return;
  // Drop one reference per found entry; released entries leave the live range, the kept
  // ones close up in id order.
  for (uint32_t i = 0; i < job.count; ++i) {
    SoundCollisionEntry* entry = job.found[i];
    if (entry == nullptr || entry->reference_count < 1) continue;
    if (--entry->reference_count < 1) ReleaseCollisionEntry(*entry);
  }
  int32_t g = 0;
  for (int32_t pos = 0; pos < old_used; ++pos) {
    if (table_[pos]->reference_count < 1) {
      ++g;
    } else if (g > 0) {
      std::swap(table_[pos], table_[pos - g]);
    }
  }
  allocator_->Free(job.found);
  job.found = nullptr;
  job.state = RequestJobFoundation::kDone;
  if (job.done != nullptr) job.done(RequestJobFoundation::kDone, job.records, job.count, job.context);
}

void SoundCollisionManagerFoundation::DestroyShape(SoundCollisionEntry& entry) {
  if (entry.shape != nullptr && entry.shape_inline) {
    entry.shape->~SoundCollisionFoundation();
  } else {
    delete entry.shape;
  }
  entry.shape = nullptr;
  entry.shape_inline = false;
}

void SoundCollisionManagerFoundation::ReleaseCollisionEntry(SoundCollisionEntry& entry) {
  DeactivateCollisionEntry(entry);
  DestroyShape(entry);
  entry.id = 0;
  entry.reference_count = 0;
  entry.test_state = SoundCollisionEntry::kIdle;
  entry.test_result = 0;
  --used_entries_;
}

// ---- update ----

void SoundCollisionManagerFoundation::Update(float frames) {
  qor::async::ScopedCriticalSection guard(lock_);
  while (!request_list_.empty()) {
    auto* job = static_cast<RequestJobFoundation*>(request_list_.front());
    if (job->kind == RequestJobFoundation::kAdd) {
      ApplyAddCollisions(*static_cast<RequestJobAddCollisions*>(job));
    } else {
      ApplyRemoveCollisions(*static_cast<RequestJobRemoveCollisions*>(job));
    }
    if (job->state == RequestJobFoundation::kPending) break;
    job->Unlink();
    DeleteJob(job);
  }
  ProcessTestQueue();
  const float point[3] = {listening_point_[0], listening_point_[1], listening_point_[2]};
  for (util::DoublyLinkedList::Node* node = active_list_.front(); node != nullptr;) {
    util::DoublyLinkedList::Node* next = node->next();
    auto& entry = *static_cast<SoundCollisionEntry*>(node);
    UpdateCollisionEntry(entry, point, listening_yaw_, frames);
    if (entry.has(SoundCollisionEntry::kStartPending)) {
      activated_(&entry);
      if (entry.partner != nullptr && entry.has_sound()) entry.partner->sound_handle = entry.sound_handle;
      entry.set(SoundCollisionEntry::kStartPending, false);
    }
    if (!entry.has(SoundCollisionEntry::kFinished)) {
      updated_(&entry);
    } else {
      RetireActiveEntry(entry);
    }
    node = next;
  }
}

void SoundCollisionManagerFoundation::RetireActiveEntry(SoundCollisionEntry& entry) {
  if (entry.partner == nullptr) deactivated_(&entry);
  DeactivateCollisionEntry(entry);
}

void SoundCollisionManagerFoundation::ProcessTestQueue() {
  const float point[3] = {listening_point_[0], listening_point_[1], listening_point_[2]};
  // Every shape's reach lies strictly inside its world bounds, so an entry outside them
  // with no partner and no removal request needs no test: it stays queued with its
  // state and result untouched, and only a hit its shape still holds is cleared.
  queue_.Run(
      point, [this, &point](uint32_t index, bool within) { return TestQueuedEntry(index, within, point); },
      [this](uint32_t index) { entries_[index].shape->ResetHit(); });
}

SoundCollisionTestQueue::Outcome SoundCollisionManagerFoundation::TestQueuedEntry(uint32_t index, bool within,
                                                                                  const float point[3]) {
  using Outcome = SoundCollisionTestQueue::Outcome;
  SoundCollisionEntry& entry = entries_[index];
  SoundCollisionFoundation* shape = entry.shape;
  bool hit = false;
  if (shape != nullptr) {
    shape->ResetHit();
    hit = within && shape->TestSoundCollision(point);
  }
  entry.test_state = SoundCollisionEntry::kTested;
  entry.test_result = hit ? SoundCollisionEntry::kInside : SoundCollisionEntry::kOutside;
  if (!OnCollisionTested(entry)) return Outcome::kLeave;
  return shape != nullptr && shape->holds_hit() ? Outcome::kKeepDirty : Outcome::kKeepClean;
}

SoundCollisionEntry* SoundCollisionManagerFoundation::FindPartnerCandidate(const SoundCollisionEntry& entry) {
  qor::async::ScopedCriticalSection guard(lock_);
  for (util::DoublyLinkedList::Node* node = active_list_.front(); node != nullptr; node = node->next()) {
    auto* e = static_cast<SoundCollisionEntry*>(node);
    if (e == &entry || e->partner != nullptr || e->desc.group != entry.desc.group) continue;
    switch (entry.desc.kind) {
      case SoundCollisionDesc::kSound:
        if (e->desc.sound.sound_id == entry.desc.sound.sound_id &&
            std::fabs(e->desc.sound.volume - entry.desc.sound.volume) <= FLT_EPSILON) {
          return e;
        }
        break;
      case SoundCollisionDesc::kAisacZone:
        if (e->desc.zone.control_id == entry.desc.zone.control_id &&
            e->desc.zone.zone_mask == entry.desc.zone.zone_mask) {
          return e;
        }
        break;
      case SoundCollisionDesc::kEnvironment: {
        const auto& a = e->desc.environment.send_index;
        const auto& b = entry.desc.environment.send_index;
        return a[0] == b[0] && a[1] == b[1] ? e : nullptr;
      }
      default:
        break;
    }
  }
  return nullptr;
}

void SoundCollisionManagerFoundation::ActivateEntry(SoundCollisionEntry& entry) {
  active_list_.PushBack(&entry);
  entry.set_owner(&entry);
}

bool SoundCollisionManagerFoundation::OnCollisionTested(SoundCollisionEntry& entry) {
  if (entry.has(SoundCollisionEntry::kRemovalRequested)) {
    // An inactive partner is let go as well, so no entry keeps a link to one being freed.
    if (entry.active()) {
      RetireActiveEntry(entry);
    } else if (entry.partner != nullptr) {
      DeactivateCollisionEntry(entry);
    }
    entry.set(SoundCollisionEntry::kRemoved, true);
    return false;
  }
  const bool inside = entry.test_result == SoundCollisionEntry::kInside;
  SoundCollisionEntry* candidate = entry.partner;
  if (inside && !entry.active() && entry.partner == nullptr && entry.desc.group != 0) {
    candidate = FindPartnerCandidate(entry);
  }
  if (!inside) {
    if (entry.partner != nullptr) DeactivateCollisionEntry(entry);
  } else if (candidate != nullptr) {
    entry.partner = candidate;
    candidate->partner = &entry;
    const float own = entry.shape != nullptr ? entry.shape->level : 0.0f;
    const float other = candidate->shape != nullptr ? candidate->shape->level : 0.0f;
    if (own > other && candidate->active() && !entry.active()) {
      DeactivateCollisionEntry(*candidate);
      entry.partner = candidate;
      candidate->partner = &entry;
    }
    SyncAttention(entry);
    SyncAttention(*candidate);
  } else if (!entry.active()) {
    ActivateEntry(entry);
    entry.set(SoundCollisionEntry::kStartPending, true);
  }
  entry.test_state = SoundCollisionEntry::kQueued;
  entry.test_result = 0;
  return true;
}

void SoundCollisionManagerFoundation::DeactivateCollisionEntry(SoundCollisionEntry& entry) {
  qor::async::ScopedCriticalSection guard(lock_);
  if (SoundCollisionEntry* p = entry.partner; p != nullptr) {
    if (entry.active() && !p->active()) {
      ActivateEntry(*p);
      p->level = entry.level;
      p->directional_level = entry.directional_level;
      p->angle = entry.angle;
      p->zone_level = entry.zone_level;
      p->environment_levels[0] = entry.environment_levels[0];
      p->environment_levels[1] = entry.environment_levels[1];
      p->sound_handle = entry.sound_handle;
      p->pitch_value = entry.pitch_value;
      p->set(SoundCollisionEntry::kStartPending, entry.has(SoundCollisionEntry::kStartPending));
    }
    p->partner = nullptr;
    entry.partner = nullptr;
    SyncAttention(*p);
    SyncAttention(entry);
  }
  if (entry.active()) {
    entry.Unlink();
    entry.set_owner(nullptr);
  }
  entry.set(SoundCollisionEntry::kFinished, false);
  entry.sound_handle = zk::InstanceHandle{};
  entry.level = 0.0f;
  entry.directional_level = 0.0f;
}

void SoundCollisionManagerFoundation::UpdateCollisionEntry(SoundCollisionEntry& entry, const float point[3], float yaw,
                                                           float frames) {
  const float step = frames * 0.05f;
  const SoundCollisionFoundation* s = entry.shape;
  if (s == nullptr) {
    entry.set(SoundCollisionEntry::kFinished, true);
    return;
  }
  const bool hit = s->hit();
  const SoundCollisionFoundation* q = entry.partner != nullptr ? entry.partner->shape : nullptr;
  switch (entry.desc.kind) {
    case SoundCollisionDesc::kSound: {
      if (!entry.has_sound()) return;
      const float full_pitch = static_cast<float>(entry.desc.sound.pitch);
      float target_level = hit ? s->level : 0.0f;
      float target_directional = hit ? s->directional_level : 0.0f;
      float target_pitch = hit ? full_pitch * s->level : 0.0f;
      entry.angle = 0.0f;
      bool have_direction = false;
      float direction[3] = {};
      if (q != nullptr) {
        const float sum = q->level + s->level;
        const float w = sum <= FLT_EPSILON ? 0.5f : q->level / sum;
        if (s->level < 1.0f && q->level < 1.0f) {
          for (int i = 0; i < 3; ++i) {
            direction[i] = (s->closest[i] - point[i]) * (1.0f - w) + (q->closest[i] - point[i]) * w;
          }
          have_direction = true;
        }
        target_level = std::max(q->level, target_level);
        target_directional = std::max(q->directional_level, target_directional);
        target_pitch = std::max(full_pitch * q->level, target_pitch);
      } else if (s->level < 1.0f) {
        for (int i = 0; i < 3; ++i) direction[i] = s->closest[i] - point[i];
        have_direction = true;
      }
      if (have_direction) {
        const float length =
            std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
        if (length > 0.0f) {
          for (float& v : direction) v /= length;
        }
        if (std::fabs(direction[0]) <= 0.0001f && std::fabs(direction[2]) <= 0.0001f) {
          entry.angle = yaw - kPi;
        } else {
          entry.angle = yaw - std::atan2(direction[0], direction[2]) + kPi;
        }
      }
      entry.pitch_value =
          static_cast<int32_t>(ApproachValue(static_cast<float>(entry.pitch_value), target_pitch, frames * 60.0f));
      entry.level = ApproachValue(entry.level, target_level, step);
      entry.directional_level = ApproachValue(entry.directional_level, target_directional, step);
      if (!hit && entry.level <= FLT_EPSILON) entry.set(SoundCollisionEntry::kFinished, true);
      if (entry.angle < -kPi) {
        entry.angle += 2.0f * kPi;
      } else if (entry.angle > kPi) {
        entry.angle -= 2.0f * kPi;
      }
      break;
    }
    case SoundCollisionDesc::kEnvironment: {
      bool finished = !hit;
      for (int i = 0; i < 2; ++i) {
        if (entry.desc.environment.send_index[i] == SoundCollisionDesc::kNoSend) continue;
        const float scale = entry.desc.environment.send_scale[i];
        float target = hit ? s->level * scale : 0.0f;
        if (q != nullptr) target = std::max(target, q->level * scale);
        entry.environment_levels[i] = ApproachValue(entry.environment_levels[i], target, step);
        if (entry.environment_levels[i] > FLT_EPSILON) finished = false;
      }
      entry.set(SoundCollisionEntry::kFinished, finished);
      break;
    }
    case SoundCollisionDesc::kAisacZone: {
      if (entry.has(SoundCollisionEntry::kStartPending)) entry.zone_level = 0.0f;
      float target = hit ? s->level : 0.0f;
      if (q != nullptr) target = std::max(target, q->level);
      entry.zone_level = ApproachValue(entry.zone_level, target, step);
      if (entry.zone_level <= FLT_EPSILON && !hit) entry.set(SoundCollisionEntry::kFinished, true);
      break;
    }
    default:
      break;
  }
}

}  // namespace core
