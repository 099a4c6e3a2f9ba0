#pragma once
// Small operations on entities shared by the actor layers: id registration, rotation
// and transform setters, the one-shot hierarchy queueing and the pivot adjustment.
#include <cstdint>

namespace core {

class Entity;

// The entity's id, registering it in the entity system's table on first use; 0 when
// the table is full or there is no system.
uint32_t AcquireActorId(Entity* entity);
// The entity registered under id, or null.
Entity* FindActorById(uint32_t id);
// FindActorById of `count` ids at once, under one hold of the id table's lock; all null
// without a system.
void FindActorsById(const uint32_t* ids, uint32_t count, Entity** out);
// Row-major 3 x 3 rotation from the body node's world matrix (the control node when
// asked or without a body node), rows divided by the node scale unless it is 1 or 0.
void GetRotationMatrix(const Entity* entity, float out[9], bool use_root);
// Sets the control node's translation; a change marks it dirty and queues a one-shot
// hierarchy update.
void SetActorPosition(Entity* entity, const float position[3]);
// Sets the Euler angles (q = qZ qY qX); a change marks the rotation dirty.
void SetActorEulerAngles(Entity* entity, float pitch, float yaw, float roll);
void SetActorEulerAnglesV(Entity* entity, const float angles[3]);
void QueueHierarchyUpdate(Entity* entity);
// Keeps the body node at the figure pivot's bind-pose height and the model node at its
// negative, marks both dirty and queues a one-shot hierarchy update.
void AdjustEntityPivot(Entity* entity);

}  // namespace core
