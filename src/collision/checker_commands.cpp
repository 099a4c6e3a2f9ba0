// The collision checker's membership: registration, the command queue and the changes
// the update applies from it (activation, deactivation and deletion of shapes).
#include "collision/checker_holds.h"
#include "collision/checker_tree.h"
#include "collision/checker_update_state.h"
#include "collision/collision_checker.h"

namespace zk {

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
    PrepareTreeBox(*s3, serial_);
    EnterTree(s3);
    if (s3->IsInTree()) activated_.Append(ShapePair{s3, nullptr});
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
  if (s3 != nullptr && s3->IsInTree()) LeaveTree(s3);
}

void CollisionChecker::EnterTree(CollisionShape3D* shape) {
  const int32_t leaf = tree_->Insert(shape, shape->GetBroadPhaseMin(), shape->GetBroadPhaseMax(),
                                     {shape->GetId(), serial_, shape->GetCategoryBits()});
  // Without room in the tree the shape stays out of it, and tries again when it moves.
  if (leaf == ShapeBoxTree::kNone) return;
  shape->SetBroadPhaseLeafIndex(leaf);
  shape->SetInTree(true);
}

// Its kept pairs go with those of the shapes entering in this update.
void CollisionChecker::MoveInTree(CollisionShape3D* shape) {
  tree_->Move(shape->GetBroadPhaseLeaf(), shape->GetBroadPhaseMin(), shape->GetBroadPhaseMax(),
              {shape->GetId(), serial_, shape->GetCategoryBits()});
}

void CollisionChecker::RestampTree(CollisionShape3D* shape) {
  shape->SetBroadPhaseEntry(serial_);
  tree_->tag(shape->GetBroadPhaseLeaf()).entry = serial_;
}

void CollisionChecker::LeaveTree(CollisionShape3D* shape) {
  tree_->Remove(shape->GetBroadPhaseLeaf());
  shape->SetInTree(false);
  kept_->NoteDeparted(shape);
  const float none[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
  const float none_max[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  shape->SetBroadPhaseLeaf(ShapeBoxTree::kNone, none, none_max);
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

}  // namespace zk
