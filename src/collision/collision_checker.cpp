#include "collision/collision_checker.h"

#include <algorithm>
#include <atomic>

#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk {

namespace {

std::atomic<CollisionChecker*> g_checker{nullptr};

// The checker whose update stage runs on this thread. The update holds the write lock
// while it waits for its stage tasks, so a look-up from their callbacks must not wait for
// a read hold: the table does not change during the stages, and the look-up reads it
// without one.
thread_local const CollisionChecker* t_stage_checker = nullptr;

class StageScope {
 public:
  explicit StageScope(const CollisionChecker* checker) : saved_(t_stage_checker) { t_stage_checker = checker; }
  ~StageScope() { t_stage_checker = saved_; }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  const CollisionChecker* saved_;
};

class ReadHold {
 public:
  explicit ReadHold(ReaderWriterLock& lock) : lock_(lock) { lock_.LockRead(); }
  ~ReadHold() { lock_.UnlockRead(); }
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;

 private:
  ReaderWriterLock& lock_;
};

class WriteHold {
 public:
  explicit WriteHold(ReaderWriterLock& lock) : lock_(lock) { lock_.LockWrite(); }
  ~WriteHold() { lock_.UnlockWrite(); }
  WriteHold(const WriteHold&) = delete;
  WriteHold& operator=(const WriteHold&) = delete;

 private:
  ReaderWriterLock& lock_;
};

CollisionShape3D* As3D(CollisionShape* shape) {
  return shape != nullptr && shape->IsA(&CollisionShape3D::kTypeTag) ? static_cast<CollisionShape3D*>(shape)
                                                                     : nullptr;
}

bool PairBefore(const CollisionPair& p, uint32_t lower, uint32_t higher) {
  return p.lower != lower ? p.lower < lower : p.higher < higher;
}

// Appends a record; a full list grows by half. A record that finds no memory is dropped.
void AppendPair(Array24& list, const CollisionPair& pair) {
  if (list.count == list.capacity && !ResizeArray24(list, list.capacity + 1 + list.capacity / 2)) return;
  static_cast<CollisionPair*>(list.data)[list.count++] = pair;
}

// Puts the list in ascending (lower, higher) order and keeps each pair once: the stages
// append in any order, and both sides of a pair may find it.
void SortUnique(Array24& list) {
  auto* data = static_cast<CollisionPair*>(list.data);
  if (data == nullptr) return;
  std::sort(data, data + list.count,
            [](const CollisionPair& a, const CollisionPair& b) { return PairBefore(a, b.lower, b.higher); });
  CollisionPair* end = std::unique(data, data + list.count, [](const CollisionPair& a, const CollisionPair& b) {
    return a.lower == b.lower && a.higher == b.higher;
  });
  list.count = static_cast<uint64_t>(end - data);
}

// One list per thread that takes part in a stage, so that appends take no lock: the task
// slots' threads and, as the last, an updating thread that is no task thread. The lists
// are joined and sorted after the stage, so the result does not depend on which thread
// found what.
struct ThreadLists {
  static constexpr uint32_t kCount = qor::async::TaskScheduler::kMaxSlots + 1;
  struct alignas(64) Slot {
    Array24 list;
  };
  Slot slots[kCount];

  ThreadLists() {
    for (Slot& slot : slots) slot.list.allocator = qor::memory::DefaultAllocator();
  }
  ~ThreadLists() {
    for (Slot& slot : slots) ResizeArray24(slot.list, 0);
  }
  ThreadLists(const ThreadLists&) = delete;
  ThreadLists& operator=(const ThreadLists&) = delete;

  Array24& Mine() {
    const qor::async::TaskScheduler* scheduler = qor::async::TaskScheduler::Get();
    const uint32_t slot = scheduler != nullptr ? scheduler->CurrentSlot() : kCount - 1;
    return slots[slot < kCount - 1 ? slot : kCount - 1].list;
  }
  // Moves every record into `out` (emptying the lists); false when `out` cannot grow.
  bool JoinInto(Array24& out) {
    uint64_t total = out.count;
    for (const Slot& slot : slots) total += slot.list.count;
    if (total > out.capacity && !ResizeArray24(out, total)) return false;
    for (Slot& slot : slots) {
      if (slot.list.count == 0) continue;
      std::copy_n(static_cast<const CollisionPair*>(slot.list.data), slot.list.count,
                  static_cast<CollisionPair*>(out.data) + out.count);
      out.count += slot.list.count;
      slot.list.count = 0;
    }
    return true;
  }
};

}  // namespace

const TypeTag CollisionChecker::kTypeTag{"CollisionChecker"};

// Everything one update shares with its stage tasks. The stages write only their own
// item's entries and their thread's list; whatever touches shared state (the tree, the
// contact lists) runs on the updating thread between the stages, in item order, so the
// outcome does not depend on the number of threads.
struct CollisionChecker::UpdateState {
  // What stage 1 found for a shape of S.
  static constexpr uint8_t kRefit = 0x01;     // moved while in the tree
  static constexpr uint8_t kEntering = 0x02;  // moved while out of the tree: enters it
  static constexpr uint8_t kQuery = 0x04;     // queries the tree
  // What stage 3 found for a pair of P.
  struct PairHit {
    uint32_t leaf_a;
    uint32_t leaf_b;
    uint8_t hit;
  };

  CollisionChecker* checker;
  CollisionShape** shapes;  // S
  uint8_t* shape_flags;     // per shape of S
  uint32_t shape_count;
  CollisionShape3D** queries;  // Q
  uint32_t query_count;
  PairHit* pair_hits;  // per pair of P
  Array24 pairs;       // P
  Array24 ended;       // E
  ThreadLists found;   // the stages' appends to P, then to E
  bool table_changed;
};

CollisionChecker::CollisionChecker(qor::memory::AllocatorBase* allocator)
    : EngineObject("CollisionChecker"), allocator_(allocator), active_(allocator) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  tree_ = qor::memory::New<CollisionShapeTree>(allocator_, origin, allocator_);
  ids_.Init(kIdTableSize, allocator_);
  active_.Reserve(kIdTableSize);
}

CollisionChecker::~CollisionChecker() {
  for (CollisionCheckerCommand* c = head_; c != nullptr;) {
    CollisionCheckerCommand* next = c->next();
    if (c->kind == kCollisionCommandRemove) {
      DeleteRemovedShape(*c);
    } else if (c->kind == kCollisionCommandDeactivate) {
      DeactivateShape(c->shape);
    }
    qor::memory::Delete(allocator_, c);
    c = next;
  }
  head_ = tail_ = nullptr;
  // Shapes still active leave the tree so that it drops no entry that points at them.
  for (uint32_t s = 0; s < active_.capacity(); ++s) {
    if (CollisionShape3D* shape = As3D(active_.at(s)); shape != nullptr && shape->IsInTree()) {
      CollisionShapeTree::Remove(shape->GetTreeItem());
      shape->SetInTree(false);
    }
  }
  qor::memory::Delete(allocator_, tree_);
  ids_.Release();
  if (GetCollisionCommandSink() == this) SetCollisionCommandSink(nullptr);
}

void CollisionChecker::Create(qor::memory::AllocatorBase* allocator) {
  if (g_checker.load(std::memory_order_acquire) != nullptr) return;
  CollisionChecker* checker = qor::memory::New<CollisionChecker>(allocator, allocator);
  if (checker == nullptr) return;
  g_checker.store(checker, std::memory_order_release);
  SetCollisionCommandSink(checker);
}

void CollisionChecker::Destroy() {
  CollisionChecker* checker = g_checker.exchange(nullptr, std::memory_order_acq_rel);
  if (checker != nullptr) qor::memory::Delete(checker->allocator_, checker);
}

CollisionChecker* CollisionChecker::Get() { return g_checker.load(std::memory_order_acquire); }

void CollisionChecker::UpdateGlobal() {
  if (CollisionChecker* checker = Get()) checker->Update();
}

void CollisionChecker::SetContactCallback(CollisionContactCallback callback, void* context) {
  WriteHold hold(lock_);
  contact_callback_ = callback;
  contact_context_ = callback != nullptr ? context : nullptr;
}

void CollisionChecker::SetCandidateCallback(CollisionCandidateCallback callback, void* context) {
  WriteHold hold(lock_);
  candidate_callback_ = callback;
  candidate_context_ = callback != nullptr ? context : nullptr;
}

void CollisionChecker::SetCategoryMask(uint64_t category_bits, uint64_t mask_bits) {
  WriteHold hold(lock_);
  for (int i = 0; i < 64; ++i) {
    if ((category_bits >> i) & 1) category_table_[i] = mask_bits;
  }
  query_categories_ = 0;
  for (int i = 0; i < 64; ++i) {
    if (category_table_[i] != 0) query_categories_ |= uint64_t{1} << i;
  }
  category_table_changed_ = 1;
}

uint64_t CollisionChecker::MaskFor(uint64_t category_bits) const {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    if ((category_bits >> i) & 1) mask |= category_table_[i];
  }
  return mask;
}

uint64_t CollisionChecker::GetMaskForCategories(uint64_t category_bits) {
  if (t_stage_checker == this) return MaskFor(category_bits);
  ReadHold hold(lock_);
  return MaskFor(category_bits);
}

bool CollisionChecker::RegisterShape(CollisionShape* shape) {
  if (shape == nullptr) return false;
  WriteHold hold(lock_);
  const uint32_t id = ids_.Insert(shape);
  if (id == 0) return false;
  auto* command = qor::memory::New<CollisionCheckerCommand>(allocator_);
  if (command == nullptr) {
    ids_.Remove(id);
    return false;
  }
  shape->SetId(id);
  command->SetAdd(shape);
  EnqueueCommand(command);
  return true;
}

void CollisionChecker::EnqueueCommand(CollisionCheckerCommand* command) {
  command->set_next(nullptr);
  command->set_previous(tail_);
  if (tail_ != nullptr) {
    tail_->set_next(command);
  } else {
    head_ = command;
  }
  tail_ = command;
}

void CollisionChecker::Unlink(CollisionCheckerCommand* command) {
  if (command->previous() != nullptr) {
    command->previous()->set_next(command->next());
  } else {
    head_ = command->next();
  }
  if (command->next() != nullptr) {
    command->next()->set_previous(command->previous());
  } else {
    tail_ = command->previous();
  }
  command->set_next(nullptr);
  command->set_previous(nullptr);
}

bool CollisionChecker::QueueCommand(uint32_t kind, CollisionShape* shape) {
  if (shape == nullptr) return false;
  WriteHold hold(lock_);
  auto* command = qor::memory::New<CollisionCheckerCommand>(allocator_, kind, shape);
  if (command == nullptr) return false;
  EnqueueCommand(command);
  return true;
}

void CollisionChecker::QueueActivate(CollisionShape* shape) {
  if (CollisionChecker* checker = Get()) checker->QueueActivateShape(shape);
}
void CollisionChecker::QueueDeactivate(CollisionShape* shape) {
  if (CollisionChecker* checker = Get()) checker->QueueDeactivateShape(shape);
}
void CollisionChecker::QueueRemove(CollisionShape* shape) {
  if (CollisionChecker* checker = Get()) checker->QueueRemoveShape(shape);
}
void CollisionChecker::QueueActivate(CollisionShape* shape, bool active) {
  QueueCommand(active ? kCollisionCommandActivate : kCollisionCommandDeactivate, shape);
}

CollisionShape* CollisionChecker::FindShapeById(uint32_t id) {
  if (t_stage_checker == this) return LookUp(id);
  ReadHold hold(lock_);
  return LookUp(id);
}

CollisionShape* CollisionChecker::FindShape(uint32_t id) {
  CollisionChecker* checker = Get();
  return checker != nullptr ? checker->FindShapeById(id) : nullptr;
}

uint32_t CollisionChecker::queued_command_count() const {
  uint32_t n = 0;
  for (const CollisionCheckerCommand* c = head_; c != nullptr; c = c->next()) ++n;
  return n;
}

void CollisionChecker::ActivateShape(CollisionShape* shape) {
  if (shape == nullptr || active_.Contains(shape)) return;
  if (!active_.Insert(shape)) return;
  CollisionShape3D* s3 = As3D(shape);
  if (s3 != nullptr && s3->IsTransformCached() && !s3->IsInTree()) {
    tree_->Insert(s3->GetTreeItem());
    s3->SetInTree(true);
  }
  shape->SetMaskBits(MaskFor(shape->GetCategoryBits()));
}

void CollisionChecker::DeactivateShape(CollisionShape* shape) {
  if (shape == nullptr || !active_.Remove(shape)) return;
  shape->set_previous(nullptr);
  shape->set_next(nullptr);
  // Stale lists would make a later reactivation report continuing contacts.
  shape->ClearContactLists();
  CollisionShape3D* s3 = As3D(shape);
  if (s3 != nullptr && s3->IsInTree()) {
    CollisionShapeTree::Remove(s3->GetTreeItem());
    s3->SetInTree(false);
  }
}

void CollisionChecker::DeleteShape(CollisionShape* shape) {
  if (shape == nullptr) return;
  DeactivateShape(shape);
  if (LookUp(shape->GetId()) == shape) ids_.Remove(shape->GetId());
  shape->SetId(0);
  qor::memory::Delete<CollisionShape>(allocator_, shape);
}

void CollisionChecker::DeleteRemovedShape(const CollisionCheckerCommand& command) {
  if (command.shape_id != 0 && LookUp(command.shape_id) != command.shape) return;
  DeleteShape(command.shape);
}

void CollisionChecker::RefreshShapeTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  CollisionShape* s = st.shapes[*index];
  uint8_t flags = 0;
  s->SwapContactLists();
  if (s->IsEnabled() && s->IsValid()) {
    CollisionShape3D* s3 = As3D(s);
    if (s3 != nullptr && !s3->HasParentGroup()) {
      if (s3->RefreshTransform()) flags |= s3->IsInTree() ? UpdateState::kRefit : UpdateState::kEntering;
      if (st.table_changed) s->SetMaskBits(self.MaskFor(s->GetCategoryBits()));
      if ((s->GetCategoryBits() & self.query_categories_) != 0) flags |= UpdateState::kQuery;
    }
  }
  st.shape_flags[*index] = flags;
}

void CollisionChecker::FindPairsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  CollisionShape3D* q = st.queries[*index];
  auto* scratch = qor::memory::ThreadScratchAllocator::Current();
  if (scratch == nullptr) return;
  qor::memory::ScratchScope scope(scratch);
  AABBTreePickupContainerAllocator<CollisionShapeTree::PickupData> pickups(scratch);
  CollisionShapeTree::PickupList list(&pickups);
  CollisionShapeTree& tree = *self.tree_;
  if (tree.item_count() != 0) {
    float min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      min[a] = q->GetBoundsMin()[a] - tree.origin()[a];
      max[a] = q->GetBoundsMax()[a] - tree.origin()[a];
    }
    tree.QueryBox(list, min, max, nullptr);
  }
  // Shapes from outside the tree (static geometry) are tested by the same rules.
  CollisionShape** extra = nullptr;
  uint32_t extra_count = 0;
  if (self.candidate_callback_ != nullptr) {
    float min[3], max[3];
    for (int a = 0; a < 3; ++a) {
      min[a] = q->GetBoundsMin()[a];
      max[a] = q->GetBoundsMax()[a];
    }
    self.candidate_callback_(min, max, 0xFFFFFFFFu, 0, &extra, &extra_count, scratch, self.candidate_context_);
    if (extra == nullptr) extra_count = 0;
  }
  const uint64_t tree_count = list.count();
  Array24& mine = st.found.Mine();
  for (uint64_t i = 0; i < tree_count + extra_count; ++i) {
    CollisionShape* c = i < tree_count ? list[static_cast<uint32_t>(i)].item : extra[i - tree_count];
    if (c == nullptr || c->GetId() == 0 || c == q || !c->IsEnabled() || !c->IsValid()) continue;
    const CollisionShape* l = q->GetId() < c->GetId() ? q : c;
    const CollisionShape* h = l == q ? c : static_cast<const CollisionShape*>(q);
    const uint64_t lh = l->GetMaskBits() & h->GetCategoryBits() & ~h->GetExcludeBits();
    const uint64_t hl = l->GetCategoryBits() & h->GetMaskBits() & ~l->GetExcludeBits();
    if (lh == 0 && hl == 0) continue;
    AppendPair(mine, CollisionPair{l->GetId(), h->GetId(), lh, hl});
  }
}

void CollisionChecker::TestPairTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  const CollisionPair& pair = static_cast<const CollisionPair*>(st.pairs.data)[*index];
  UpdateState::PairHit& result = st.pair_hits[*index];
  result.hit = 0;
  // The update holds the write lock, so the table cannot change under these look-ups.
  CollisionShape* a = self.LookUp(pair.lower);
  CollisionShape* b = self.LookUp(pair.higher);
  if (a == nullptr || b == nullptr) return;
  CollisionQueryOption option;
  option.flags = CollisionQueryOption::kSkipBoundsTest;
  CollisionHitRecord hit;
  hit.ClearForTest();
  if (!a->Test(*b, option, &hit)) return;
  const bool was = a->HadContact(b->GetId()) || b->HadContact(a->GetId());
  const CollisionShape* leaf_a = hit.shape_a == a ? hit.leaf_a : hit.leaf_b;
  const CollisionShape* leaf_b = hit.shape_a == a ? hit.leaf_b : hit.leaf_a;
  result.leaf_a = leaf_a != nullptr ? leaf_a->GetId() : a->GetId();
  result.leaf_b = leaf_b != nullptr ? leaf_b->GetId() : b->GetId();
  result.hit = 1;
  if (self.contact_callback_ != nullptr) {
    const uint64_t hab = a->GetMaskBits() & b->GetCategoryBits() & ~b->GetExcludeBits();
    const uint64_t hba = a->GetCategoryBits() & b->GetMaskBits() & ~a->GetExcludeBits();
    const uint32_t phase = was ? 1 : 0;
    if (hab != 0) self.contact_callback_(result.leaf_a, result.leaf_b, hit.point, phase, self.contact_context_);
    if (hba != 0) self.contact_callback_(result.leaf_b, result.leaf_a, hit.point, phase, self.contact_context_);
  }
}

void CollisionChecker::RecordContacts(UpdateState& st) {
  const auto* pairs = static_cast<const CollisionPair*>(st.pairs.data);
  for (uint64_t i = 0; i < st.pairs.count; ++i) {
    const UpdateState::PairHit& result = st.pair_hits[i];
    if (result.hit == 0) continue;
    CollisionShape* a = LookUp(pairs[i].lower);
    CollisionShape* b = LookUp(pairs[i].higher);
    const uint64_t hab = a->GetMaskBits() & b->GetCategoryBits() & ~b->GetExcludeBits();
    const uint64_t hba = a->GetCategoryBits() & b->GetMaskBits() & ~a->GetExcludeBits();
    // Only active shapes swap their lists each update: shapes from the candidate
    // callback would otherwise collect contacts without end.
    if (active_.Contains(a)) a->AddContact(b->GetId(), result.leaf_a, result.leaf_b, hab, hba);
    if (active_.Contains(b)) b->AddContact(a->GetId(), result.leaf_b, result.leaf_a, hba, hab);
  }
}

void CollisionChecker::FindEndedContactsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionShape* s = st.shapes[*index];
  Array24* mine = nullptr;
  for (uint64_t i = 0; i < s->GetPreviousContactCount(); ++i) {
    if (s->HasContact(s->GetPreviousContactPartnerId(i))) continue;
    const uint32_t own = s->GetPreviousContactLeafId(i);
    const uint32_t partner = s->GetPreviousContactPartnerLeafId(i);
    const uint64_t own_hit = s->GetPreviousContactMask(i);
    const uint64_t partner_hit = s->GetPreviousContactPartnerMask(i);
    const CollisionPair record = own < partner ? CollisionPair{own, partner, own_hit, partner_hit}
                                               : CollisionPair{partner, own, partner_hit, own_hit};
    if (mine == nullptr) mine = &st.found.Mine();
    AppendPair(*mine, record);
  }
}

void CollisionChecker::ReportEndedContactTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  const CollisionPair& e = static_cast<const CollisionPair*>(st.ended.data)[*index];
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  if (e.lower_hit != 0) self.contact_callback_(e.lower, e.higher, origin, 2, self.contact_context_);
  if (e.higher_hit != 0) self.contact_callback_(e.higher, e.lower, origin, 2, self.contact_context_);
}

void CollisionChecker::Update() {
  WriteHold hold(lock_);
  for (CollisionCheckerCommand* c = head_; c != nullptr;) {
    CollisionCheckerCommand* next = c->next();
    if (c->kind != kCollisionCommandNone && c->kind != kCollisionCommandRemove) {
      if (c->kind == kCollisionCommandActivate) ActivateShape(c->shape);
      if (c->kind == kCollisionCommandDeactivate) DeactivateShape(c->shape);
      Unlink(c);
      qor::memory::Delete(allocator_, c);
    }
    c = next;
  }

  qor::memory::ScratchScope scope;
  const uint32_t n = active_.count();
  UpdateState st;
  st.checker = this;
  st.shapes = scope.AllocateArray<CollisionShape*>(n + 1);
  st.shape_flags = scope.AllocateArray<uint8_t>(n + 1);
  st.queries = scope.AllocateArray<CollisionShape3D*>(n + 1);
  st.shape_count = st.query_count = 0;
  st.pair_hits = nullptr;
  st.table_changed = category_table_changed_ != 0;
  if (st.shapes != nullptr && st.shape_flags != nullptr && st.queries != nullptr) {
    for (uint32_t s = 0; s < active_.capacity() && st.shape_count < n; ++s) {
      if (CollisionShape* shape = active_.at(s)) st.shapes[st.shape_count++] = shape;
    }
  }
  st.pairs.allocator = st.ended.allocator = qor::memory::DefaultAllocator();

  if (st.shape_count != 0) qor::async::ParallelFor(&st, RefreshShapeTask, st.shape_count);
  // The tree changes on this thread alone, in the order of S: moved leaves refit and
  // queue their parents, the tree rebalances, then the shapes that moved outside it enter.
  for (uint32_t i = 0; i < st.shape_count; ++i) {
    if ((st.shape_flags[i] & UpdateState::kRefit) == 0) continue;
    CollisionShapeTree* leaf = As3D(st.shapes[i])->GetTreeItem()->node;
    if (leaf != nullptr && leaf->RefitLeaf()) tree_->QueueRebalance(leaf->parent());
  }
  tree_->Rebalance();
  for (uint32_t i = 0; i < st.shape_count; ++i) {
    const uint8_t flags = st.shape_flags[i];
    if ((flags & UpdateState::kEntering) != 0) {
      CollisionShape3D* s3 = As3D(st.shapes[i]);
      tree_->Insert(s3->GetTreeItem());
      s3->SetInTree(true);
    }
    if ((flags & UpdateState::kQuery) != 0) st.queries[st.query_count++] = As3D(st.shapes[i]);
  }
  category_table_changed_ = 0;

  const uint64_t initial = std::max<uint64_t>(st.query_count, 1);
  ResizeArray24(st.pairs, initial);
  ResizeArray24(st.ended, initial);
  if (st.query_count != 0) qor::async::ParallelFor(&st, FindPairsTask, st.query_count);
  st.found.JoinInto(st.pairs);
  SortUnique(st.pairs);
  if (st.pairs.count != 0) {
    st.pair_hits = scope.AllocateArray<UpdateState::PairHit>(st.pairs.count);
    if (st.pair_hits != nullptr) {
      qor::async::ParallelFor(&st, TestPairTask, static_cast<uint32_t>(st.pairs.count));
      RecordContacts(st);
    }
  }
  if (st.shape_count != 0) qor::async::ParallelFor(&st, FindEndedContactsTask, st.shape_count);
  st.found.JoinInto(st.ended);
  SortUnique(st.ended);
  if (st.ended.count != 0 && contact_callback_ != nullptr) {
    qor::async::ParallelFor(&st, ReportEndedContactTask, static_cast<uint32_t>(st.ended.count));
  }

  for (CollisionCheckerCommand* c = head_; c != nullptr;) {
    CollisionCheckerCommand* next = c->next();
    if (c->kind == kCollisionCommandRemove) {
      DeleteRemovedShape(*c);
      Unlink(c);
      qor::memory::Delete(allocator_, c);
    }
    c = next;
  }
  ResizeArray24(st.pairs, 0);
  ResizeArray24(st.ended, 0);
}

}  // namespace zk
