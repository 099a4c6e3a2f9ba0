#include "entity/move/entity_move_contact.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "entity/core/entity.h"
#include "entity/move/entity_move.h"
#include "entity/move/move_vector.h"

namespace core {

using namespace move_vector;

EntityMove* MoveOf(const Entity* entity) {
  return entity != nullptr ? dynamic_cast<EntityMove*>(entity->move) : nullptr;
}

void AttachMovePart(EntityUpdatableComponent* part, Entity* entity) {
  part->owner = entity;
  EntityMove* move = MoveOf(entity);
  if (move == nullptr) return;
  if (move->state_bits() == 0) part->Resume();
  part->SetUpdateMask(move->update_task.requirement_mask);
}

void DetachMovePart(EntityUpdatableComponent* part) {
  part->Suspend();
  part->SetUpdateMask(0);
  part->owner = nullptr;
}

namespace {

constexpr uint8_t kIgnoreAxes = EntityMoveContact::kIgnoreX | EntityMoveContact::kIgnoreY | EntityMoveContact::kIgnoreZ;

// What the contacts of one group read of each other during a pass, copied once at the
// pass's start: nothing they read changes while the pass runs (moves ran before,
// collisions run after), and the copy spares every pair the walk through the task, the
// component and the entity.
struct ContactSnapshot {
  // The reach test reads only these, one array per coordinate so that it takes four
  // neighbours at a time. The arrays are padded to a whole group of four with NaN,
  // which is never within reach (and the test drops what lies past the last neighbour).
  static constexpr size_t kLanes = 4;
  std::vector<float> x, y, z, radius;
  // Per neighbour and axis: all bits set when the neighbour keeps the axis, else 0.
  std::vector<uint32_t> keep_x, keep_y, keep_z;
  struct Entry {
    float mass;
    uint8_t flags;
    const EntityMoveContact* contact;
    const Entity* entity;
  };
  std::vector<Entry> entries;
  bool active = false;
  bool any_ignore = false;  // some contact ignores an axis

  static void Hook(void* context, TaskFoundation* const* tasks, uint32_t count) {
    auto& snapshot = *static_cast<ContactSnapshot*>(context);
    snapshot.Take(tasks, count);
  }

  void Take(TaskFoundation* const* tasks, uint32_t count) {
    for (auto* v : {&x, &y, &z, &radius}) v->clear();
    for (auto* v : {&keep_x, &keep_y, &keep_z}) v->clear();
    entries.clear();
    any_ignore = false;
    active = tasks != nullptr;
    if (tasks == nullptr) return;
    const size_t room = (size_t{count} + kLanes - 1) / kLanes * kLanes;
    for (auto* v : {&x, &y, &z, &radius}) v->reserve(room);
    for (auto* v : {&keep_x, &keep_y, &keep_z}) v->reserve(room);
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      auto* contact = static_cast<const EntityMoveContact*>(
          static_cast<const EntityUpdatableComponent::UpdateTask*>(tasks[i])->component);
      const Entity* entity = contact->owner;
      if (entity == nullptr) continue;
      const float* p = entity->control_node.position;
      const uint8_t flags = contact->contact_flags.load(std::memory_order_relaxed);
      any_ignore |= (flags & kIgnoreAxes) != 0;
      x.push_back(p[0]);
      y.push_back(p[1]);
      z.push_back(p[2]);
      radius.push_back(contact->radius);
      keep_x.push_back((flags & EntityMoveContact::kIgnoreX) != 0 ? 0u : ~0u);
      keep_y.push_back((flags & EntityMoveContact::kIgnoreY) != 0 ? 0u : ~0u);
      keep_z.push_back((flags & EntityMoveContact::kIgnoreZ) != 0 ? 0u : ~0u);
      entries.push_back({contact->mass, flags, contact, entity});
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    while (x.size() % kLanes != 0) {
      for (auto* v : {&x, &y, &z, &radius}) v->push_back(nan);
      for (auto* v : {&keep_x, &keep_y, &keep_z}) v->push_back(~0u);
    }
  }

  // Bit b of the answer is set when neighbour base + b lies within reach of p (r + its
  // radius), with the axes either side ignores zeroed when kMasked (own_keep: all bits
  // per kept axis); base is a multiple of kBlock. The test is the one the pair itself
  // makes, so no pair within reach is missed.
  static constexpr size_t kBlock = 64;
  template <bool kMasked>
  uint64_t InReach(size_t base, const float p[3], float r, const uint32_t own_keep[3]) const {
    const size_t end = std::min(base + kBlock, x.size());
    uint64_t in_reach = 0;
#if defined(__SSE2__)
    const __m128 px = _mm_set1_ps(p[0]), py = _mm_set1_ps(p[1]), pz = _mm_set1_ps(p[2]);
    const __m128 pr = _mm_set1_ps(r);
    const auto keep = [](uint32_t own, const uint32_t* other) {
      return _mm_and_ps(_mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(own))),
                        _mm_loadu_ps(reinterpret_cast<const float*>(other)));
    };
    for (size_t j = base; j < end; j += kLanes) {
      __m128 dx = _mm_sub_ps(_mm_loadu_ps(&x[j]), px);
      __m128 dy = _mm_sub_ps(_mm_loadu_ps(&y[j]), py);
      __m128 dz = _mm_sub_ps(_mm_loadu_ps(&z[j]), pz);
      if constexpr (kMasked) {
        dx = _mm_and_ps(dx, keep(own_keep[0], &keep_x[j]));
        dy = _mm_and_ps(dy, keep(own_keep[1], &keep_y[j]));
        dz = _mm_and_ps(dz, keep(own_keep[2], &keep_z[j]));
      }
      const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      const __m128 reach = _mm_add_ps(pr, _mm_loadu_ps(&radius[j]));
      const uint32_t bits = static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(squared, _mm_mul_ps(reach, reach))));
      in_reach |= uint64_t{bits} << (j - base);
    }
#else
    for (size_t j = base; j < end; ++j) {
      float dx = x[j] - p[0], dy = y[j] - p[1], dz = z[j] - p[2];
      if constexpr (kMasked) {
        if ((own_keep[0] & keep_x[j]) == 0) dx = 0.0f;
        if ((own_keep[1] & keep_y[j]) == 0) dy = 0.0f;
        if ((own_keep[2] & keep_z[j]) == 0) dz = 0.0f;
      }
      const float reach = r + radius[j];
      in_reach |= uint64_t{dx * dx + dy * dy + dz * dz < reach * reach} << (j - base);
    }
#endif
    const size_t n = entries.size();
    if (n - base < kBlock) in_reach &= (uint64_t{1} << (n - base)) - 1;
    return in_reach;
  }
};

// The snapshots, one per contact group, kept for the program's life (a group made again
// at the same address takes its old snapshot back).
std::mutex g_snapshot_lock;
std::vector<std::pair<const ParallelGroupTask*, std::unique_ptr<ContactSnapshot>>> g_snapshots;

void InstallSnapshot(ParallelGroupTask& group) {
  std::lock_guard<std::mutex> hold(g_snapshot_lock);
  if (group.pass_context() != nullptr) return;
  ContactSnapshot* snapshot = nullptr;
  for (auto& [owner, s] : g_snapshots) {
    if (owner == &group) snapshot = s.get();
  }
  if (snapshot == nullptr) {
    g_snapshots.emplace_back(&group, std::make_unique<ContactSnapshot>());
    snapshot = g_snapshots.back().second.get();
  }
  group.SetPassHook(&ContactSnapshot::Hook, snapshot);
}

}  // namespace

EntityMoveContact::EntityMoveContact(EntityUpdatableComponentManager* manager)
    : EntityUpdatableComponent(kTaskName, manager) {
  if (manager != nullptr) InstallSnapshot(manager->group);
}

void EntityMoveContact::OnAttach(Entity* entity) { AttachMovePart(this, entity); }

void EntityMoveContact::OnDetach() { DetachMovePart(this); }

namespace {

// One neighbour B of contact A (E's move, own_speed = |A.velocity| x A.velocityFactor):
// when B lies within reach, answers true with dvec = B's position - E's position (axes in
// ignore zeroed, a zero vector replaced) and the factor k of A's push s += dvec k.
[[gnu::always_inline]] inline bool PairPush(const EntityMoveContact& a, EntityMove* move, float own_speed,
                                            const float* position, uint8_t ignore, const Entity* other_entity,
                                            const float* there, float other_radius, float other_mass, float dvec[3],
                                            float* k) {
  Set(dvec, there[0] - position[0], there[1] - position[1], there[2] - position[2]);
  if ((ignore & kIgnoreAxes) != 0) {
    for (int i = 0; i < 3; ++i) {
      if ((ignore & (EntityMoveContact::kIgnoreX << i)) != 0) dvec[i] = 0.0f;
    }
  }
  const float reach = a.radius + other_radius;
  float squared = Dot(dvec, dvec);
  if (!(squared < reach * reach)) return false;  // most pairs end here, before any root
  if (dvec[0] == 0.0f && dvec[1] == 0.0f && dvec[2] == 0.0f) {
    Set(dvec, 0.01f * a.radius, 0.0f, 0.0f);
    squared = dvec[0] * dvec[0];
  }
  const float distance = std::sqrt(squared);
  float weight = 1.0f;
  if (a.filter != nullptr && !a.filter(move, MoveOf(other_entity), &weight)) return false;
  weight *= other_mass / (other_mass + a.mass);
  const float h = HorizontalLength(dvec);
  if (h <= kMoveEpsilon) return false;  // no horizontal direction: no push
  *k = (own_speed - (reach - distance) * a.stiffness) * weight / h;
  return true;
}

}  // namespace

void EntityMoveContact::Update(uint64_t) {
  Entity* entity = owner;
  EntityMove* move = MoveOf(entity);
  if (move == nullptr || move->owner == nullptr || move->support != nullptr || disabled != 0) return;
  contact_flags.fetch_and(static_cast<uint8_t>(~kPushed), std::memory_order_relaxed);
  const float dt = move->FrameStep();
  const Entity* rider = move->carried != nullptr ? move->carried->owner : nullptr;
  const float* position = entity->control_node.position;
  const uint8_t own_ignore = contact_flags.load(std::memory_order_relaxed);
  const float own_speed = Length(velocity) * velocity_factor;
  // The push sums in locals (never in memory a filter call could reach).
  float push_x = 0.0f, push_z = 0.0f;
  float dvec[3];
  float k = 0.0f;
  const auto* snapshot = static_cast<const ContactSnapshot*>(manager->group.pass_context());
  if (snapshot != nullptr && snapshot->active) {
    const ContactSnapshot& s = *snapshot;
    const float p[3] = {position[0], position[1], position[2]};
    const uint32_t own_keep[3] = {(own_ignore & kIgnoreX) != 0 ? 0u : ~0u, (own_ignore & kIgnoreY) != 0 ? 0u : ~0u,
                                  (own_ignore & kIgnoreZ) != 0 ? 0u : ~0u};
    const bool masked = s.any_ignore || (own_ignore & kIgnoreAxes) != 0;
    const size_t n = s.entries.size();
    // The neighbours within reach are gathered first and pushed from after, so that the
    // pushes, each a chain of roots and divisions, overlap each other rather than the test.
    constexpr size_t kRoom = 4 * ContactSnapshot::kBlock;
    uint32_t near[kRoom];
    for (size_t base = 0; base < n;) {
      size_t count = 0;
      for (; base < n && count <= kRoom - ContactSnapshot::kBlock; base += ContactSnapshot::kBlock) {
        uint64_t bits =
            masked ? s.InReach<true>(base, p, radius, own_keep) : s.InReach<false>(base, p, radius, own_keep);
        for (; bits != 0; bits &= bits - 1) near[count++] = static_cast<uint32_t>(base + std::countr_zero(bits));
      }
      for (size_t j = 0; j < count; ++j) {
        const uint32_t i = near[j];
        const ContactSnapshot::Entry& e = s.entries[i];
        if (e.contact == this || e.entity == rider) continue;
        const float there[3] = {s.x[i], s.y[i], s.z[i]};
        if (PairPush(*this, move, own_speed, position, own_ignore | e.flags, e.entity, there, s.radius[i], e.mass,
                     dvec, &k)) {
          push_x += dvec[0] * k;
          push_z += dvec[2] * k;
        }
      }
    }
  } else {
    // Outside a pass of the group: its running list, read in place.
    for (const TaskFoundation* t = manager->group.current_list().head; t != nullptr; t = t->next) {
      auto* other = static_cast<EntityMoveContact*>(static_cast<const UpdateTask*>(t)->component);
      const Entity* other_entity = other->owner;
      if (other == this || other_entity == nullptr || other_entity == rider) continue;
      const uint8_t ignore = own_ignore | other->contact_flags.load(std::memory_order_relaxed);
      if (PairPush(*this, move, own_speed, position, ignore, other_entity, other_entity->control_node.position,
                   other->radius, other->mass, dvec, &k)) {
        push_x += dvec[0] * k;
        push_z += dvec[2] * k;
      }
    }
  }
  const float push[3] = {push_x, 0.0f, push_z};
  for (int i = 0; i < 3; ++i) {
    velocity[i] += push[i] * dt;
    if (std::fabs(velocity[i]) < 0.001f) velocity[i] = 0.0f;
    velocity[i] *= 1.0f - damping;
    move->push_offset[i] = velocity[i] * dt;
  }
  contact_flags.fetch_or(kPushed, std::memory_order_relaxed);
}

}  // namespace core
