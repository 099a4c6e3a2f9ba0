// The collision checker's contact recording: the contacts of the pairs that touched
// into both shapes' lists, and the contacts that ended since the last update, found and
// reported, all as parallel tasks.
#include "collision/checker_holds.h"
#include "collision/checker_update_state.h"

#include <algorithm>

namespace zk {

// A block of pairs: each pair that touched enters both shapes' current lists. A list is
// kept in partner order and gets each partner once, so the order in which the tasks
// insert does not show; a striped spin word keeps two insertions into one list apart.
void CollisionChecker::RecordContactsTask(void* context, const uint32_t* index) {
  auto& st = *static_cast<UpdateState*>(context);
  const StageScope stage(st.checker);
  CollisionChecker& self = *st.checker;
  const auto* pairs = static_cast<const CollisionPair*>(st.pairs.data);
  const uint64_t first = uint64_t{*index} * UpdateState::kRecordBlock;
  const uint64_t end = std::min<uint64_t>(first + UpdateState::kRecordBlock, st.pairs.count);
  for (uint64_t i = first; i < end; ++i) {
    const UpdateState::PairHit& result = st.pair_hits[i];
    if (result.hit == 0) continue;
    CollisionShape* a = self.LookUp(pairs[i].lower);
    CollisionShape* b = self.LookUp(pairs[i].higher);
    const uint64_t hab = a->GetMaskBits() & b->GetCategoryBits() & ~b->GetExcludeBits();
    const uint64_t hba = a->GetCategoryBits() & b->GetMaskBits() & ~a->GetExcludeBits();
    // Only active shapes swap their lists each update: shapes from the candidate
    // callback would otherwise collect contacts without end.
    if (self.active_.Contains(a)) {
      const SpinGuard guard(self.list_locks_[a->GetId() % kListLocks].word);
      a->AddContact(b->GetId(), result.leaf_a, result.leaf_b, hab, hba);
    }
    if (self.active_.Contains(b)) {
      const SpinGuard guard(self.list_locks_[b->GetId() % kListLocks].word);
      b->AddContact(a->GetId(), result.leaf_b, result.leaf_a, hba, hab);
    }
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

}  // namespace zk
