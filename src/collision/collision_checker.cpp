// The collision checker: its global instance, settings, look-ups and the update, which
// applies the queued commands and runs the stages (checker_stages.cpp,
// checker_contacts.cpp) between the tree changes it makes on the updating thread.
#include "collision/collision_checker.h"

#include <algorithm>
#include <atomic>

#include "collision/checker_holds.h"
#include "collision/checker_tree.h"
#include "collision/checker_update_state.h"
#include "runtime/async/parallel_for_task.h"
#include "runtime/async/task_scheduler.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk {

namespace {

std::atomic<CollisionChecker*> g_checker{nullptr};

}  // namespace

const TypeTag CollisionChecker::kTypeTag{"CollisionChecker"};

CollisionChecker::CollisionChecker(qor::memory::AllocatorBase* allocator)
    : EngineObject("CollisionChecker"), allocator_(allocator), active_(allocator), activated_(allocator) {
  tree_ = qor::memory::New<ShapeBoxTree>(allocator_, allocator_);
  kept_ = qor::memory::New<BroadPhasePairs>(allocator_, allocator_);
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
  for (uint32_t i = 0; i < active_.count(); ++i) {
    if (CollisionShape3D* shape = As3D(active_.member(i)); shape != nullptr && shape->IsInTree()) LeaveTree(shape);
  }
  qor::memory::Delete(allocator_, tree_);
  qor::memory::Delete(allocator_, kept_);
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
  if (StageScope::IsStageOf(this)) return MaskFor(category_bits);
  ReadHold hold(lock_);
  return MaskFor(category_bits);
}

CollisionShape* CollisionChecker::FindShapeById(uint32_t id) {
  if (StageScope::IsStageOf(this)) return LookUp(id);
  ReadHold hold(lock_);
  return LookUp(id);
}

CollisionShape* CollisionChecker::FindShape(uint32_t id) {
  CollisionChecker* checker = Get();
  return checker != nullptr ? checker->FindShapeById(id) : nullptr;
}

void CollisionChecker::Update() {
  WriteHold hold(lock_);
  // Never 0, the count a shape that never entered the tree holds.
  if (++serial_ == 0) serial_ = 1;
  activated_.Clear();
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
  st.entered = scope.AllocateArray<CollisionShape3D*>(n + 1);
  uint64_t* order = scope.AllocateArray<uint64_t>(n + 1);
  st.curve_keys = scope.AllocateArray<uint32_t>(n + 1);
  st.shape_count = st.query_count = st.entered_count = 0;
  st.pair_hits = nullptr;
  st.table_changed = category_table_changed_ != 0;
  if (st.shapes != nullptr && st.shape_flags != nullptr && st.queries != nullptr && st.entered != nullptr &&
      order != nullptr && st.curve_keys != nullptr) {
    for (uint32_t i = 0; i < n; ++i) st.shapes[st.shape_count++] = active_.member(i);
  }
  st.pairs.allocator = st.ended.allocator = qor::memory::DefaultAllocator();

  if (st.shape_count != 0) qor::async::ParallelFor(&st, RefreshShapeTask, st.shape_count);
  // The shapes that change the tree (ChangeTree), in the order of their curve places.
  uint32_t moved = 0;
  for (uint32_t i = 0; i < st.shape_count; ++i) {
    const uint8_t flags = st.shape_flags[i];
    // Only the candidate callback needs the list (and it reads every shape of it).
    if ((flags & UpdateState::kQuery) != 0 && candidate_callback_ != nullptr) {
      st.queries[st.query_count++] = As3D(st.shapes[i]);
    }
    if ((flags & (UpdateState::kRefit | UpdateState::kEntering)) == 0) continue;
    order[moved++] = uint64_t{st.curve_keys[i]} << 32 | i;
  }
  std::sort(order, order + moved);
  st.order = order;
  st.moved_count = moved;
  // A changed category table changes which pairs are kept: then every shape finds its
  // pairs anew.
  if (st.table_changed) kept_->Clear();
  // The old pairs of shapes that entered or left go in the selecting pass, which has
  // their shapes at hand; the new pairs follow the old ones. The old pairs are selected
  // while one task changes the tree: that pass reads no tree, the tree changes write
  // no shape of an old pair (shapes entering had none), and every shape's tree box and
  // entry were set by the refresh stage.
  kept_->BeginPass();
  const uint64_t old_count = kept_->old_count();
  uint8_t* keep_old = scope.AllocateArray<uint8_t>(old_count + 1);
  st.keep = keep_old;
  st.select_begin = 0;
  st.select_end = keep_old != nullptr ? old_count : 0;
  const uint64_t old_blocks = (st.select_end + UpdateState::kKeptBlock - 1) / UpdateState::kKeptBlock;
  qor::async::ParallelFor(&st, ChangeTreeAndSelectTask, static_cast<uint32_t>(1 + old_blocks));
  // The shapes that entered in this update: those activated with a cached transform,
  // then the moved ones in the curve's order; all of them when the table changed.
  if (st.table_changed) {
    for (uint32_t i = 0; i < st.shape_count; ++i) {
      CollisionShape3D* s3 = As3D(st.shapes[i]);
      if (s3 == nullptr || !s3->IsInTree()) continue;
      RestampTree(s3);
      st.entered[st.entered_count++] = s3;
    }
  } else {
    for (uint64_t k = 0; k < activated_.count(); ++k) {
      CollisionShape3D* s3 = activated_[k].a;
      if (s3->IsInTree() && s3->GetBroadPhaseEntry() == serial_) st.entered[st.entered_count++] = s3;
    }
    for (uint32_t k = 0; k < moved; ++k) {
      CollisionShape3D* s3 = As3D(st.shapes[static_cast<uint32_t>(order[k])]);
      if (s3->IsInTree()) st.entered[st.entered_count++] = s3;
    }
  }
  activated_.Clear();
  category_table_changed_ = 0;
  const uint32_t serial = serial_;
  if (st.entered_count != 0) qor::async::ParallelFor(&st, FindNewPairsTask, st.entered_count);
  kept_->TakeFound();

  const uint64_t initial = std::max<uint64_t>(st.query_count, st.shape_count / 4 + 1);
  ResizeArray24(st.pairs, initial);
  ResizeArray24(st.ended, initial);
  // The new pairs' pass; then the pairs whose flags are clear go.
  st.keep = keep_old != nullptr ? scope.AllocateArray<uint8_t>(kept_->count() + 1) : nullptr;
  if (st.keep != nullptr) {
    std::copy_n(keep_old, old_count, st.keep);
    st.select_begin = old_count;
    st.select_end = kept_->count();
    const uint64_t new_blocks = (st.select_end - st.select_begin + UpdateState::kKeptBlock - 1) / UpdateState::kKeptBlock;
    if (new_blocks != 0) qor::async::ParallelFor(&st, SelectKeptPairsTask, static_cast<uint32_t>(new_blocks));
  }
  kept_->EndPass(st.keep, [serial](const CollisionShape3D* s) { return s->GetBroadPhaseEntry() == serial; });
  if (candidate_callback_ != nullptr && st.query_count != 0) {
    qor::async::ParallelFor(&st, FindCandidatePairsTask, st.query_count);
  }
  // Each thread's list is sorted by its own task; the merge keeps each pair once.
  st.found.SortEach();
  if (!st.found.MergeInto(st.pairs)) {
    st.found.JoinInto(st.pairs);
    SortUnique(st.pairs);
  }
  if (st.pairs.count != 0) {
    st.pair_hits = scope.AllocateArray<UpdateState::PairHit>(st.pairs.count);
    if (st.pair_hits != nullptr) {
      qor::async::ParallelFor(&st, TestPairTask, static_cast<uint32_t>(st.pairs.count));
      const uint64_t blocks = (st.pairs.count + UpdateState::kRecordBlock - 1) / UpdateState::kRecordBlock;
      qor::async::ParallelFor(&st, RecordContactsTask, static_cast<uint32_t>(blocks));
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
