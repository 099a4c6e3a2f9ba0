#include "effects_sound/effects/effect_manager.h"

#include <algorithm>
#include <new>

#include "graphics_device/release_ring.h"

namespace app::system {

namespace {

EffectManager* g_manager = nullptr;

bool IsPowerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The device's frame counter: the release ring's frame index.
uint32_t DeviceFrame() { return qor::gfx::GlobalReleaseRing().current_frame(); }

}  // namespace

EffectManager* EffectManager::Create(qor::memory::AllocatorBase* allocator) {
  if (allocator == nullptr) allocator = qor::memory::GlobalAllocator();
  void* p = allocator->Allocate(sizeof(EffectManager), alignof(EffectManager));
  if (p == nullptr) return nullptr;
  g_manager = ::new (p) EffectManager(allocator);
  return g_manager;
}

void EffectManager::Destroy() {
  if (g_manager == nullptr) return;
  qor::memory::AllocatorBase* allocator = g_manager->allocator_;
  g_manager->~EffectManager();
  allocator->Free(g_manager);
  g_manager = nullptr;
}

EffectManager* EffectManager::Get() { return g_manager; }

EffectManager::EffectManager(qor::memory::AllocatorBase* allocator)
    : allocator_(allocator != nullptr ? allocator : qor::memory::GlobalAllocator()) {}

EffectManager::~EffectManager() { Shutdown(); }

bool EffectManager::Init(uint32_t file_slot_count, uint32_t instance_slot_count,
                         qor::memory::AllocatorBase* allocator) {
  Shutdown();
  if (allocator != nullptr) allocator_ = allocator;
  if (!IsPowerOfTwo(instance_slot_count)) return false;
  files_ = static_cast<EffectFileSlot*>(
      allocator_->Allocate(sizeof(EffectFileSlot) * uint64_t{file_slot_count}, alignof(EffectFileSlot)));
  slots_ = static_cast<EffectInstanceSlot*>(
      allocator_->Allocate(sizeof(EffectInstanceSlot) * uint64_t{instance_slot_count}, alignof(EffectInstanceSlot)));
  if ((files_ == nullptr && file_slot_count > 0) || slots_ == nullptr) {
    if (files_ != nullptr) allocator_->Free(files_);
    if (slots_ != nullptr) allocator_->Free(slots_);
    files_ = nullptr;
    slots_ = nullptr;
    return false;
  }
  for (uint32_t i = 0; i < file_slot_count; ++i) ::new (&files_[i]) EffectFileSlot();
  for (uint32_t i = 0; i < instance_slot_count; ++i) ::new (&slots_[i]) EffectInstanceSlot();
  file_slot_count_ = file_slot_count;
  slot_count_ = instance_slot_count;
  counter_ = instance_slot_count;
  active_ = {};
  retired_ = {};
  retire_delay_ = kRetireDelay;
  return true;
}

void EffectManager::Shutdown() {
  // Every body still held goes now: slots in use, slots still counting down and bodies
  // deferred by a take-over (the device frames they waited for no longer matter).
  for (uint32_t i = 0; i < slot_count_; ++i) {
    EffectInstance& instance = slots_[i].instance;
    if (slots_[i].handle != 0) instance.Detach();
    instance.ReleaseLights();
    instance.ReleaseBody();
  }
  while (deferred_ != nullptr) {
    DeferredBody* d = deferred_;
    deferred_ = d->next;
    d->body.ReleaseLights();
    d->body.ReleaseBody();
    d->~DeferredBody();
    allocator_->Free(d);
  }
  if (slots_ != nullptr) {
    for (uint32_t i = 0; i < slot_count_; ++i) slots_[i].~EffectInstanceSlot();
    allocator_->Free(slots_);
  }
  if (files_ != nullptr) {
    for (uint32_t i = 0; i < file_slot_count_; ++i) files_[i].~EffectFileSlot();
    allocator_->Free(files_);
  }
  slots_ = nullptr;
  files_ = nullptr;
  slot_count_ = file_slot_count_ = 0;
  active_ = {};
  retired_ = {};
}

bool EffectManager::RegisterEffectFile(const void* image, uint64_t size, uint32_t group_id,
                                       qor::memory::AllocatorBase* allocator) {
  for (uint32_t i = 0; i < file_slot_count_; ++i) {
    EffectFileSlot& slot = files_[i];
    if (slot.used != 0) continue;
    if (!slot.file.Load(image, size, allocator != nullptr ? allocator : allocator_)) return false;
    slot.used = 1;
    slot.group_id = group_id;
    return true;
  }
  return false;
}

const EffectRecord* EffectManager::FindRecord(uint32_t effect_id, EffectFile** file_out) {
  for (uint32_t i = 0; i < file_slot_count_; ++i) {
    if (files_[i].used == 0) continue;
    if (const EffectRecord* r = files_[i].file.FindRecord(effect_id)) {
      if (file_out != nullptr) *file_out = &files_[i].file;
      return r;
    }
  }
  return nullptr;
}

void EffectManager::Unlink(EffectSlotList& list, EffectInstanceSlot& slot) {
  if (slot.previous != nullptr) {
    slot.previous->next = slot.next;
  } else {
    list.head = slot.next;
  }
  if (slot.next != nullptr) {
    slot.next->previous = slot.previous;
  } else {
    list.tail = slot.previous;
  }
  slot.previous = slot.next = nullptr;
}

void EffectManager::Append(EffectSlotList& list, EffectInstanceSlot& slot) {
  slot.next = nullptr;
  slot.previous = list.tail;
  if (list.tail != nullptr) {
    list.tail->next = &slot;
  } else {
    list.head = &slot;
  }
  list.tail = &slot;
}

EffectInstanceSlot* EffectManager::FindFreeSlot(uint32_t* counter) {
  for (uint32_t probe = 0; probe < slot_count_; ++probe) {
    EffectInstanceSlot& s = slots_[*counter & (slot_count_ - 1)];
    if (s.handle == 0 && s.retire_countdown == 0) return &s;
    if (++*counter == 0) *counter = slot_count_;
  }
  return nullptr;
}

EffectInstanceSlot* EffectManager::FindTakeOverSlot(uint32_t* counter, uint8_t priority) {
  for (uint32_t probe = 0; probe < slot_count_; ++probe) {
    EffectInstanceSlot& s = slots_[*counter & (slot_count_ - 1)];
    if (s.handle != 0 && s.instance.parent == nullptr && s.instance.priority > priority) return &s;
    if (++*counter == 0) *counter = slot_count_;
  }
  return nullptr;
}

EffectInstanceHandle EffectManager::CreateInstance(qor::gfxt::SceneGraph* graph, EffectFile* file, uint32_t effect_id,
                                                   uint16_t group_mask, uint32_t condition_bits, uint8_t auto_release,
                                                   qor::util::ThreadRandom* random, uint8_t priority, bool detached) {
  if (slot_count_ == 0) return 0;
  const uint32_t start = counter_;
  uint32_t c = counter_;
  EffectInstanceSlot* slot = FindFreeSlot(&c);
  if (slot == nullptr) {
    if (priority >= 255) return 0;
    c = start;
    slot = FindTakeOverSlot(&c, priority);
    if (slot == nullptr) return 0;
    // The taken-over instance leaves the scene and its lights go out at the next
    // hand-over; its body waits two device frames, like a retired slot's, because a
    // frame handed over earlier may still draw it.
    if (slot->in_active_list != 0) Unlink(active_, *slot);
    slot->in_active_list = 0;
    EffectInstance& old = slot->instance;
    old.Detach();
    old.ReleaseLights();
    DeferBody(old);
  }
  slot->handle = c;
  slot->group_mask = group_mask;
  slot->condition_bits = condition_bits;
  slot->auto_release = auto_release;
  slot->retire_countdown = 0;
  EffectInstance& instance = slot->instance;
  if (!instance.Init(*this, graph, file, effect_id, random)) {
    slot->handle = 0;
    return 0;
  }
  instance.priority = priority;
  if (!detached) {
    Append(active_, *slot);
    slot->in_active_list = 1;
  }
  counter_ = c + 1;
  if (counter_ == 0) counter_ = slot_count_;
  instance.Start();
  return c;
}

void EffectManager::DeferBody(EffectInstance& instance) {
  void* p = allocator_->Allocate(sizeof(DeferredBody), alignof(DeferredBody));
  if (p == nullptr) {
    instance.ReleaseBody();  // no room to wait: release now rather than leak
    return;
  }
  auto* d = ::new (p) DeferredBody{deferred_, retire_delay_, instance};
  deferred_ = d;
  // The slot's instance no longer owns the moved body.
  instance.particles = nullptr;
  instance.children = nullptr;
  instance.mesh = nullptr;
  instance.model_nodes = nullptr;
  instance.model_node_count = 0;
  instance.capacity = 0;
  instance.child_capacity = 0;
  instance.live_children = 0;
}

uint32_t EffectManager::deferred_bodies() const {
  uint32_t n = 0;
  for (const DeferredBody* d = deferred_; d != nullptr; d = d->next) ++n;
  return n;
}

EffectInstance* EffectManager::GetInstance(EffectInstanceHandle handle) {
  if (handle == 0 || slot_count_ == 0) return nullptr;
  EffectInstanceSlot& s = slots_[handle & (slot_count_ - 1)];
  return s.handle == handle ? &s.instance : nullptr;
}

void EffectManager::RetireHandle(EffectInstanceHandle handle) {
  if (handle == 0 || slot_count_ == 0) return;
  EffectInstanceSlot& s = slots_[handle & (slot_count_ - 1)];
  if (s.handle == handle) RetireSlot(s);
}

void EffectManager::DestroyInstance(EffectInstanceHandle handle) { RetireHandle(handle); }

void EffectManager::RetireSlot(EffectInstanceSlot& slot) {
  if (slot.handle == 0) return;
  slot.instance.Detach();
  slot.handle = 0;
  slot.retire_countdown = static_cast<uint8_t>(retire_delay_);
  if (slot.in_active_list != 0) Unlink(active_, slot);
  slot.in_active_list = 0;
  Append(retired_, slot);
}

void EffectManager::SetConditionBits(EffectInstanceHandle handle, uint32_t bits) {
  if (GetInstance(handle) != nullptr) slots_[handle & (slot_count_ - 1)].condition_bits |= bits;
}

void EffectManager::ClearConditionBits(EffectInstanceHandle handle, uint32_t bits) {
  if (GetInstance(handle) != nullptr) slots_[handle & (slot_count_ - 1)].condition_bits &= ~bits;
}

void EffectManager::AssignConditionBits(EffectInstanceHandle handle, uint32_t bits) {
  if (GetInstance(handle) != nullptr) slots_[handle & (slot_count_ - 1)].condition_bits = bits;
}

void EffectManager::ProcessRetired() {
  const uint32_t frame = DeviceFrame();
  if (frame == processed_frame_) return;
  processed_frame_ = frame;
  for (EffectInstanceSlot* s = retired_.head; s != nullptr;) {
    EffectInstanceSlot* next = s->next;
    if (s->retire_countdown > 0) --s->retire_countdown;
    if (s->retire_countdown == 0) {
      s->instance.ReleaseLights();
      s->instance.ReleaseBody();
      Unlink(retired_, *s);
    }
    s = next;
  }
  for (DeferredBody** link = &deferred_; *link != nullptr;) {
    DeferredBody* d = *link;
    if (--d->countdown > 0) {
      link = &d->next;
      continue;
    }
    *link = d->next;
    d->body.ReleaseBody();
    d->~DeferredBody();
    allocator_->Free(d);
  }
}

void EffectManager::Update() {
  ProcessRetired();
  for (EffectInstanceSlot* s = active_.head; s != nullptr;) {
    EffectInstanceSlot* next = s->next;
    if ((s->condition_bits & ~update_mask) == 0) s->instance.Update();
    const EffectInstance& i = s->instance;
    if (s->auto_release != 0 && i.idle() && i.hold == 0) RetireSlot(*s);
    s = next;
  }
}

template <class Op>
void EffectManager::ForTree(EffectInstance& instance, Op op) {
  op(instance);
  // The child table has a slot per particle; the walk ends once every live child is seen.
  int32_t seen = 0;
  for (int32_t k = 0; k < instance.child_capacity && seen < instance.live_children; ++k) {
    if (EffectInstance* child = ValidChild(instance.children[k])) {
      ++seen;
      ForTree(*child, op);
    }
  }
}

void EffectManager::SetRenderFlags(EffectInstance& instance, uint8_t a, uint8_t b) {
  ForTree(instance, [a, b](EffectInstance& i) {
    i.render_flag_a = a;
    i.render_flag_b = b;
    i.PostRenderFlags();
  });
}

void EffectManager::SetScale(EffectInstance& instance, const float scale[3]) {
  ForTree(instance, [scale](EffectInstance& i) {
    if (std::equal(scale, scale + 3, i.local_scale)) return;
    std::copy(scale, scale + 3, i.local_scale);
    if (scale[0] == 1.0f && scale[1] == 1.0f && scale[2] == 1.0f) {
      i.state_flags |= instance_flags::kLocalScaleOne;
      i.local_scale_max = 1.0f;
    } else {
      i.state_flags &= ~instance_flags::kLocalScaleOne;
      i.local_scale_max = std::max(scale[0], std::max(scale[1], scale[2]));
    }
  });
}

void EffectManager::SetRotation(EffectInstance& instance, const float euler[3]) {
  ForTree(instance, [euler](EffectInstance& i) {
    if (std::equal(euler, euler + 3, i.local_euler)) return;
    std::copy(euler, euler + 3, i.local_euler);
    i.state_flags |= instance_flags::kLocalRotationChanged;
    if (euler[0] == 0.0f && euler[1] == 0.0f && euler[2] == 0.0f) {
      i.state_flags |= instance_flags::kLocalEulerZero;
    } else {
      i.state_flags &= ~instance_flags::kLocalEulerZero;
    }
  });
}

void EffectManager::SetTimeScale(EffectInstance& instance, float value) {
  ForTree(instance, [value](EffectInstance& i) { i.time_scale = std::max(value, 0.0f); });
}

void EffectManager::SetEmissionScale(EffectInstance& instance, float value) {
  ForTree(instance, [value](EffectInstance& i) { i.emission_scale = std::clamp(value, 0.0f, 1.0f); });
}

void EffectManager::SetGroundHeight(EffectInstance& instance, float value) {
  ForTree(instance, [value](EffectInstance& i) {
    i.ground_height = value;
    i.ground_height_locked = 1;
  });
}

void EffectManager::SetColor(EffectInstance& instance, const float colour[4]) {
  ForTree(instance, [colour](EffectInstance& i) {
    std::copy(colour, colour + 4, i.colour);
    i.state_flags |= instance_flags::kColourSet;
  });
}

void EffectManager::ResetInstanceTree(EffectInstance& instance) {
  instance.timeline_running = 0;
  instance.emitting = 0;
  for (int32_t k = 0; k < instance.child_capacity; ++k) {
    EffectInstance* child = ValidChild(instance.children[k]);
    if (child != nullptr && child->child_trigger != kChildOnLoopStart) ResetInstanceTree(*child);
  }
}

void EffectManager::ResumeEmission(EffectInstance& instance) {
  if (instance.emitting != 0 || instance.record == nullptr) return;
  instance.timeline_running = 1;
  instance.emitting = 1;
  instance.time = SaturateToInt32(-static_cast<double>(instance.record->start_delay) * 100.0);
  instance.last_emission_time = 0;
}

void EffectManager::SetVisible(EffectInstance& instance, uint8_t visible) { instance.visible_request = visible; }

}  // namespace app::system
