// The collision checker's pair stages, run as parallel tasks by the update: refreshing
// the active shapes, finding candidate pairs in the tree and from the candidate
// callback, and testing each pair once (reporting contacts that begin or continue).
#include "collision/checker_holds.h"
#include "collision/checker_tree.h"
#include "collision/checker_update_state.h"
#include "runtime/memory/thread_scratch_allocator.h"

namespace zk {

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
      // Bounds refreshed outside the update count as well: the tree box is compared, not
      // whether this refresh changed anything.
      const bool changed = s3->RefreshTransform();
      if (s3->IsInTree()) {
        if (!InsideTreeBox(*s3)) flags |= UpdateState::kRefit;
      } else if (changed) {
        flags |= UpdateState::kEntering;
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

void CollisionChecker::FindPairsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  CollisionShape3D* q = st.queries[*index];
  Array24& mine = st.found.Mine();
  // The tree holds grown boxes: a shape it answers pairs when its world box meets q's.
  self.tree_->Query(q->GetBoundsMin(), q->GetBoundsMax(), [&](const CollisionShape3D* c) {
    if (WorldBoxesOverlap(*q, *c)) ConsiderPair(mine, q, c);
  });
  // Shapes from outside the tree (static geometry) are tested by the same rules.
  if (self.candidate_callback_ != nullptr) {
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
    for (uint32_t i = 0; i < extra_count; ++i) ConsiderPair(mine, q, extra[i]);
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

}  // namespace zk
