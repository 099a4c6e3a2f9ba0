// The collision checker's pair stages, run as parallel tasks by the update: refreshing
// the active shapes, changing the tree, finding new kept pairs for the shapes that
// entered it, selecting candidate pairs from the kept pairs and the candidate callback,
// and testing each pair once (reporting contacts that begin or continue).
#include "collision/checker_holds.h"
#include "collision/checker_tree.h"
#include "collision/checker_update_state.h"
#include "runtime/memory/thread_scratch_allocator.h"

#include <algorithm>

namespace zk {

void CollisionChecker::RefreshShapeTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  CollisionShape* s = st.shapes[*index];
  uint8_t flags = 0;
  s->SwapContactLists();
  // An empty group, and a mesh without data, touch nothing: neither is refreshed.
  if (s->IsEnabled() && s->IsValid()) {
    CollisionShape3D* s3 = As3D(s);
    if (s3 != nullptr && !s3->HasParentGroup()) {
      // Bounds refreshed outside the update count as well: the tree box is compared, not
      // whether this refresh changed anything.
      const bool changed = s3->RefreshTransform();
      if (s3->IsInTree()) {
        if (!InsideTreeBox(*s3)) flags |= UpdateState::kRefit;
      } else if (changed) {
        flags |= UpdateState::kEntering;
      }
      // The new tree box and the shape's place along the curve, ready for the tree's
      // changes on the updating thread.
      if ((flags & (UpdateState::kRefit | UpdateState::kEntering)) != 0) {
        PrepareTreeBox(*s3, self.serial_);
        st.curve_keys[*index] = SpaceCurveKey(s3->GetBoundsMin(), s3->GetBoundsMax());
      }
      if (st.table_changed) s->SetMaskBits(self.MaskFor(s->GetCategoryBits()));
      if ((s->GetCategoryBits() & self.query_categories_) != 0) flags |= UpdateState::kQuery;
    }
  }
  st.shape_flags[*index] = flags;
}

namespace {

// A pair of q with a tree shape or a candidate-callback shape c, when c takes part and
// the masks select it.
inline void ConsiderPair(Array24& mine, const CollisionShape3D* q, const CollisionShape* c) {
  if (c == nullptr || c->GetId() == 0 || c == q || !c->IsEnabled() || !c->IsValid()) return;
  const CollisionShape* l = q->GetId() < c->GetId() ? q : c;
  const CollisionShape* h = l == q ? c : static_cast<const CollisionShape*>(q);
  const uint64_t lh = l->GetMaskBits() & h->GetCategoryBits() & ~h->GetExcludeBits();
  const uint64_t hl = l->GetCategoryBits() & h->GetMaskBits() & ~l->GetExcludeBits();
  if (lh == 0 && hl == 0) return;
  AppendPair(mine, CollisionPair{l->GetId(), h->GetId(), lh, hl});
}

}  // namespace

// A shape that entered the tree in this update: the tree shapes whose boxes meet its
// box become kept pairs (when both entered, the one with the lower id lists the pair).
void CollisionChecker::FindNewPairsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  const CollisionChecker& self = *st.checker;
  CollisionShape3D* m = st.entered[*index];
  if (m->GetId() == 0) return;
  const uint32_t serial = self.serial_;
  const uint64_t looking = self.query_categories_;
  const bool m_looks = (m->GetCategoryBits() & looking) != 0;
  ShapePairArray& mine = self.kept_->Mine();
  const uint32_t id = m->GetId();
  self.tree_->QueryLeaf(m->GetBroadPhaseLeaf(), [&](const ShapeBoxTree::Node& leaf) {
    const ShapeBoxTree::LeafTag& c = leaf.tag;
    if (c.id == 0) return;
    if (c.entry == serial && c.id < id) return;
    if (!m_looks && (c.category_bits & looking) == 0) return;
    mine.Append(ShapePair{m, leaf.shape});
  });
}

namespace {

// A shape that looks for partners in this update, as the refresh stage selects them.
inline bool LooksThisUpdate(const CollisionShape3D& s, uint64_t looking) {
  return (s.GetCategoryBits() & looking) != 0 && s.IsEnabled() && !s.HasParentGroup() && s.IsValid();
}

}  // namespace

// A block of kept pairs: an old pair of a shape that left or entered the tree since goes;
// of the others, those whose world boxes meet, one of which looks for partners while the
// other takes part, go to the pair list when the masks select them.
void CollisionChecker::SelectKeptPairsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  const CollisionChecker& self = *st.checker;
  const uint64_t looking = self.query_categories_;
  const uint64_t first = st.select_begin + uint64_t{*index} * UpdateState::kKeptBlock;
  const uint64_t end = std::min<uint64_t>(first + UpdateState::kKeptBlock, st.select_end);
  const ShapePair* pairs = self.kept_->data();
  const uint64_t old_count = self.kept_->old_count();
  const uint32_t serial = self.serial_;
  Array24* mine = nullptr;
  for (uint64_t i = first; i < end; ++i) {
    const CollisionShape3D* a = pairs[i].a;
    const CollisionShape3D* b = pairs[i].b;
    if (i < old_count) {
      // Departed shapes may be gone already: only their pointers are compared.
      const bool gone = self.kept_->Departed(a) || self.kept_->Departed(b) || a->GetBroadPhaseEntry() == serial ||
                        b->GetBroadPhaseEntry() == serial;
      st.keep[i] = gone ? 0 : 1;
      if (gone) continue;
    } else {
      st.keep[i] = 1;
    }
    if (!WorldBoxesOverlap(*a, *b)) continue;
    const CollisionShape3D* q = LooksThisUpdate(*a, looking) ? a : LooksThisUpdate(*b, looking) ? b : nullptr;
    if (q == nullptr) continue;
    if (mine == nullptr) mine = &st.found.Mine();
    ConsiderPair(*mine, q, q == a ? b : a);
  }
}

void CollisionChecker::ChangeTreeAndSelectTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  if (*index == 0) {
    const StageScope stage(st.checker);
    st.checker->ChangeTree(st);
    return;
  }
  const uint32_t block = *index - 1;
  SelectKeptPairsTask(context, &block);
}

// The moved shapes leave and enter again with their new boxes, and the shapes that
// moved while outside the tree enter it, in the order of their places along a
// space-filling curve (then of S), so that neighbours follow each other down the same
// branches while those are in the cache. One task does it all, in that order, so the
// tree comes out the same on any number of threads.
void CollisionChecker::ChangeTree(UpdateState& st) {
  for (uint32_t k = 0; k < st.moved_count; ++k) {
    const uint32_t i = static_cast<uint32_t>(st.order[k]);
    CollisionShape3D* s3 = As3D(st.shapes[i]);
    if ((st.shape_flags[i] & UpdateState::kRefit) != 0) {
      MoveInTree(s3);
    } else {
      EnterTree(s3);
    }
  }
}

// Shapes from outside the tree (static geometry) are paired with each shape that looks
// for partners by the same rules.
void CollisionChecker::FindCandidatePairsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  CollisionShape3D* q = st.queries[*index];
  auto* scratch = qor::memory::ThreadScratchAllocator::Current();
  if (scratch == nullptr) return;
  qor::memory::ScratchScope scope(scratch);
  CollisionShape** extra = nullptr;
  uint32_t extra_count = 0;
  float min[3], max[3];
  for (int a = 0; a < 3; ++a) {
    min[a] = q->GetBoundsMin()[a];
    max[a] = q->GetBoundsMax()[a];
  }
  self.candidate_callback_(min, max, 0xFFFFFFFFu, 0, &extra, &extra_count, scratch, self.candidate_context_);
  if (extra == nullptr) extra_count = 0;
  Array24& mine = st.found.Mine();
  for (uint32_t i = 0; i < extra_count; ++i) ConsiderPair(mine, q, extra[i]);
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

}  // namespace zk
