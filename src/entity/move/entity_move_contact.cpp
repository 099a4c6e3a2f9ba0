#include "entity/move/entity_move_contact.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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

// What the contacts of one group read of each other during a pass, copied once at the
// pass's start: nothing they read changes while the pass runs (moves ran before,
// collisions run after), and the copy spares every pair the walk through the task, the
// component and the entity.
struct ContactSnapshot {
  // Read by every pair: kept apart from the rest so the pair loop walks 16 bytes a pair.
  struct Near {
    float position[3];
    float radius;
  };
  struct Entry {
    float mass;
    uint8_t flags;
    const EntityMoveContact* contact;
    const Entity* entity;
  };
  std::vector<Near> near;
  std::vector<Entry> entries;
  bool active = false;
  bool any_ignore = false;  // some contact ignores an axis

  static void Hook(void* context, TaskFoundation* const* tasks, uint32_t count) {
    auto& snapshot = *static_cast<ContactSnapshot*>(context);
    snapshot.near.clear();
    snapshot.entries.clear();
    snapshot.any_ignore = false;
    snapshot.active = tasks != nullptr;
    if (tasks == nullptr) return;
    snapshot.near.reserve(count);
    snapshot.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      auto* contact = static_cast<const EntityMoveContact*>(
          static_cast<const EntityUpdatableComponent::UpdateTask*>(tasks[i])->component);
      const Entity* entity = contact->owner;
      if (entity == nullptr) continue;
      const float* p = entity->control_node.position;
      const uint8_t flags = contact->contact_flags.load(std::memory_order_relaxed);
      snapshot.any_ignore |= (flags & (EntityMoveContact::kIgnoreX | EntityMoveContact::kIgnoreY |
                                       EntityMoveContact::kIgnoreZ)) != 0;
      snapshot.near.push_back({{p[0], p[1], p[2]}, contact->radius});
      snapshot.entries.push_back({contact->mass, flags, contact, entity});
    }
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
  float push[3] = {};
  const auto neighbour = [&](const EntityMoveContact* other, const Entity* other_entity, const float* there,
                             float other_radius, float other_mass, uint8_t other_flags) {
    if (other == this || other_entity == nullptr || other_entity == rider) return;
    float dvec[3] = {there[0] - position[0], there[1] - position[1], there[2] - position[2]};
    const uint8_t ignore = own_ignore | other_flags;
    if ((ignore & (kIgnoreX | kIgnoreY | kIgnoreZ)) != 0) {
      for (int i = 0; i < 3; ++i) {
        if ((ignore & (kIgnoreX << i)) != 0) dvec[i] = 0.0f;
      }
    }
    const float reach = radius + other_radius;
    float squared = Dot(dvec, dvec);
    if (!(squared < reach * reach)) return;  // most pairs end here, before any root
    if (dvec[0] == 0.0f && dvec[1] == 0.0f && dvec[2] == 0.0f) {
      Set(dvec, 0.01f * radius, 0.0f, 0.0f);
      squared = dvec[0] * dvec[0];
    }
    const float distance = std::sqrt(squared);
    float weight = 1.0f;
    if (filter != nullptr && !filter(move, MoveOf(other_entity), &weight)) return;
    weight *= other_mass / (other_mass + mass);
    const float h = HorizontalLength(dvec);
    if (h <= kMoveEpsilon) return;  // no horizontal direction: no push
    const float k = (own_speed - (reach - distance) * stiffness) * weight / h;
    push[0] += dvec[0] * k;
    push[2] += dvec[2] * k;
  };
  const auto* snapshot = static_cast<const ContactSnapshot*>(manager->group.pass_context());
  if (snapshot != nullptr && snapshot->active) {
    const size_t n = snapshot->near.size();
    const ContactSnapshot::Near* near = snapshot->near.data();
    const bool ignoring = snapshot->any_ignore || (own_ignore & (kIgnoreX | kIgnoreY | kIgnoreZ)) != 0;
    const auto pair = [&](size_t i) {
      const ContactSnapshot::Entry& e = snapshot->entries[i];
      neighbour(e.contact, e.entity, near[i].position, near[i].radius, e.mass, e.flags);
    };
    if (ignoring) {
      for (size_t i = 0; i < n; ++i) pair(i);
    } else {
      // Locals: a filter call could change any memory as far as the compiler knows.
      const float px = position[0], py = position[1], pz = position[2], r = radius;
      for (size_t i = 0; i < n; ++i) {
        // Out of reach in full 3-D: the pair has nothing to add.
        const ContactSnapshot::Near& b = near[i];
        const float dx = b.position[0] - px, dy = b.position[1] - py, dz = b.position[2] - pz;
        const float reach = r + b.radius;
        if (dx * dx + dy * dy + dz * dz < reach * reach) pair(i);
      }
    }
  } else {
    // Outside a pass of the group: its running list, read in place.
    for (const TaskFoundation* t = manager->group.current_list().head; t != nullptr; t = t->next) {
      auto* other = static_cast<EntityMoveContact*>(static_cast<const UpdateTask*>(t)->component);
      const Entity* other_entity = other->owner;
      if (other_entity == nullptr) continue;
      neighbour(other, other_entity, other_entity->control_node.position, other->radius, other->mass,
                other->contact_flags.load(std::memory_order_relaxed));
    }
  }
  for (int i = 0; i < 3; ++i) {
    velocity[i] += push[i] * dt;
    if (std::fabs(velocity[i]) < 0.001f) velocity[i] = 0.0f;
    velocity[i] *= 1.0f - damping;
    move->push_offset[i] = velocity[i] * dt;
  }
  contact_flags.fetch_or(kPushed, std::memory_order_relaxed);
}

}  // namespace core
