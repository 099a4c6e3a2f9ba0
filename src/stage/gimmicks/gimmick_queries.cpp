#include "stage/gimmicks/gimmick_queries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <typeinfo>

#include "engine/field/field.h"
#include "runtime/memory/linear_allocator.h"

namespace app::game {

using app::actor::Gimmick;

namespace {

// Gives back what a query took of the caller's scratch. A scratch that held nothing keeps
// its first chunk, so that a warm caller never goes back to the heap.
class ScratchScope {
 public:
  explicit ScratchScope(qor::memory::LinearAllocator* scratch)
      : scratch_(scratch), mark_(scratch->current_chunk()), cursor_(scratch->cursor()) {}
  ~ScratchScope() {
    if (mark_ != nullptr) {
      scratch_->Rewind(mark_);
      scratch_->set_cursor(cursor_);
      return;
    }
    qor::memory::LinearAllocator::Chunk* first = scratch_->current_chunk();
    if (first == nullptr) return;
    while (first->previous != nullptr) first = first->previous;
    scratch_->Rewind(first);
  }
  ScratchScope(const ScratchScope&) = delete;
  ScratchScope& operator=(const ScratchScope&) = delete;

 private:
  qor::memory::LinearAllocator* scratch_;
  qor::memory::LinearAllocator::Chunk* mark_;
  std::byte* cursor_;
};

}  // namespace

bool IsGimmickEnabled(Gimmick* g) {
  return g != nullptr && g->inactive_words() == 0 && g->interaction_enable != 0;
}

uint32_t FindInteractableGimmicks(Gimmick* const* candidates, uint32_t candidate_count,
                                  InteractableGimmickRecord* out, uint32_t capacity, uint32_t* out_count,
                                  const float position[3], float radius, float cos_threshold,
                                  const float facing[3], qor::memory::LinearAllocator* scratch) {
  *out_count = 0;
  ScratchScope scope(scratch);
  auto* listed = candidate_count != 0 ? scratch->AllocateArray<InteractableGimmickRecord>(candidate_count) : nullptr;
  uint32_t listed_count = 0;
  float best_d2 = FLT_MAX;
  uint32_t best = 0;
  for (uint32_t i = 0; i < candidate_count; ++i) {
    Gimmick* g = candidates[i];
    if (g == nullptr) continue;
    // The distance first: it costs less than the enabled test's word reads.
    const float* p = g->position();
    const float d[3] = {p[0] - position[0], p[1] - position[1], p[2] - position[2]};
    const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (d2 > radius * radius || !IsGimmickEnabled(g)) continue;
    uint32_t kind = g->interaction_kind;
    if (kind == 1 && g->variant != 0) kind = 2;
    if (kind != 0 && g->reward_taken == 0 && listed != nullptr) listed[listed_count++] = {{p[0], p[1], p[2]}, d2, kind};
    if (d2 >= best_d2) continue;
    if (d2 > 1.1920929e-7f) {
      if (g->access_range > 0.0f && d2 > g->access_range * g->access_range) continue;
      const float len = std::sqrt(d2);
      const float dir[3] = {d[0] / len, d[1] / len, d[2] / len};
      if (g->ignore_facing == 0 && cos_threshold < 1.0f &&
          dir[0] * facing[0] + dir[1] * facing[1] + dir[2] * facing[2] < cos_threshold) {
        continue;
      }
      if (g->access_cos_angle < 1.0f) {
        float forward[3];
        app::actor::GetActorForwardAxis(g, forward);
        if (-(forward[0] * dir[0] + forward[1] * dir[1] + forward[2] * dir[2]) < g->access_cos_angle) continue;
      }
    }
    best_d2 = d2;
    best = g->GetOwnerId();
  }
  if (listed != nullptr) {
    *out_count = std::min(listed_count, capacity);
    std::partial_sort(listed, listed + *out_count, listed + listed_count,
                      [](const InteractableGimmickRecord& a, const InteractableGimmickRecord& b) { return a.d2 < b.d2; });
    std::copy(listed, listed + *out_count, out);
  }
  return best;
}

uint32_t PickGimmicks(zk::Field* field, const float centre[3], float radius, Gimmick** out, uint32_t capacity,
                      qor::memory::LinearAllocator* scratch) {
  if (field == nullptr || capacity == 0) return 0;
  ScratchScope scope(scratch);
  uint32_t n = 0;
  zk::AABBTreePickupContainerAllocator<zk::Field::PickupData> allocator(scratch);
  zk::Field::PickupList list(&allocator);
  field->LockRead();
  field->QuerySphere(list, 0, centre, radius, nullptr);
  field->UnlockRead();
  // An item on a chunk border is picked once per chunk tree: a set of the items taken
  // (open addressing over twice the pick count) keeps each once, in pick order.
  uint64_t slots = 16;
  while (slots < uint64_t{list.count()} * 2) slots <<= 1;
  auto* seen = scratch->AllocateArray<const void*>(slots);
  if (seen == nullptr) return 0;
  std::fill(seen, seen + slots, nullptr);
  for (const auto& p : list) {
    if (n >= capacity) break;
    zk::IFieldItem* item = p.item->item->item();
    uint64_t h = (reinterpret_cast<uintptr_t>(item) >> 4) * 0x9E3779B97F4A7C15ull;
    bool known = false;
    for (;; ++h) {
      const void*& slot = seen[h & (slots - 1)];
      if (slot == item) {
        known = true;
        break;
      }
      if (slot == nullptr) {
        slot = item;
        break;
      }
    }
    if (known) continue;
    // Gimmicks are a final class: the exact type test is enough, and cheap.
    if (typeid(*item) == typeid(Gimmick)) out[n++] = static_cast<Gimmick*>(item);
  }
  return n;
}

namespace {
constexpr uint32_t kPickCapacity = 4096;
}  // namespace

uint32_t FindInteractableGimmicks(zk::Field* field, InteractableGimmickRecord* out, uint32_t capacity,
                                  uint32_t* out_count, const float position[3], float radius, float cos_threshold,
                                  const float facing[3], qor::memory::LinearAllocator* scratch) {
  *out_count = 0;
  ScratchScope scope(scratch);
  auto* picked = scratch->AllocateArray<Gimmick*>(kPickCapacity);
  uint32_t best = 0;
  if (picked != nullptr) {
    const uint32_t n = PickGimmicks(field, position, radius, picked, kPickCapacity, scratch);
    best = FindInteractableGimmicks(picked, n, out, capacity, out_count, position, radius, cos_threshold, facing,
                                    scratch);
  }
  return best;
}

uint32_t FindGimmicksByActionId(zk::Field* field, Gimmick** out, uint32_t capacity, const float centre[3],
                                float radius, uint32_t action_id, qor::memory::LinearAllocator* scratch) {
  ScratchScope scope(scratch);
  auto* picked = scratch->AllocateArray<Gimmick*>(kPickCapacity);
  uint32_t n = 0;
  if (picked != nullptr) {
    const uint32_t count = PickGimmicks(field, centre, radius, picked, kPickCapacity, scratch);
    n = FindGimmicksByActionId(picked, count, out, capacity, centre, radius, action_id);
  }
  return n;
}

uint32_t FindGimmicksByActionId(Gimmick* const* candidates, uint32_t candidate_count, Gimmick** out,
                                uint32_t capacity, const float centre[3], float radius, uint32_t action_id) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < candidate_count && n < capacity; ++i) {
    Gimmick* g = candidates[i];
    if (g == nullptr || g->action_id != action_id) continue;
    const float* p = g->position();
    const float d[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] > radius * radius) continue;
    out[n++] = g;
  }
  return n;
}

namespace {
const Gimmick* AsGimmick(const app::actor::Actor* actor) {
  return actor != nullptr && typeid(*actor) == typeid(Gimmick) ? static_cast<const Gimmick*>(actor) : nullptr;
}
}  // namespace

uint32_t StageGimmickFinder::FindGimmicksByActionId(uint32_t action_id, const float centre[3], float radius,
                                                    app::actor::Actor** out, uint32_t capacity) {
  if (field_ == nullptr || out == nullptr || capacity == 0) return 0;
  qor::memory::LinearAllocator scratch;
  Gimmick** found = scratch.AllocateArray<Gimmick*>(capacity);
  if (found == nullptr) return 0;
  const uint32_t n = app::game::FindGimmicksByActionId(field_, found, capacity, centre, radius, action_id, &scratch);
  for (uint32_t i = 0; i < n; ++i) out[i] = found[i];
  return n;
}

uint8_t StageGimmickFinder::GetGimmickGroup(const app::actor::Actor* gimmick) {
  const Gimmick* g = AsGimmick(gimmick);
  return g != nullptr ? g->variant : 0;
}

bool StageGimmickFinder::IsGimmickBroken(const app::actor::Actor* gimmick) {
  const Gimmick* g = AsGimmick(gimmick);
  return g != nullptr && g->broken != 0;
}

app::actor::Actor* StageGimmickFinder::FindGimmick(uint32_t gimmick_id) {
  app::actor::Actor* found = nullptr;
  if (map_ != nullptr) map_->WithSpawned(gimmick_id, [&found](Gimmick* g) { found = g; });
  return found;
}

}  // namespace app::game
