#pragma once
// The global broad phase and contact tracker. Shapes are found by id through its handle
// table; membership changes arrive as queued commands; once per frame the update applies
// them, refreshes the active shapes and the tree of their grown world boxes, keeps the
// pairs whose boxes meet (finding new ones only for the shapes that moved out of their
// boxes), selects candidate pairs for the shapes whose categories look for something,
// tests each pair once and reports contacts that begin (phase 0), continue (1) and end
// (2).
#include <cstdint>

#include "collision/active_shape_set.h"
#include "collision/broad_phase_pairs.h"
#include "collision/collision_shape_3d.h"
#include "collision/contact_list.h"
#include "collision/shape_box_tree.h"
#include "engine/objects/engine_object.h"
#include "engine/util/reader_writer_lock.h"
#include "engine/util/spin_word.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/util/handle_table.h"
#include "runtime/util/linked_list_node.h"

namespace zk {

// receiver leaf id, other leaf id, contact point, phase, context.
using CollisionContactCallback = void (*)(uint32_t receiver, uint32_t other, const float* point, uint32_t phase,
                                          void* context);
// box min, box max, include mask, exclude mask, out shapes, out count, the calling
// thread's linear allocator, context. Answers shapes that are not in the checker's tree.
using CollisionCandidateCallback = void (*)(const float* min, const float* max, uint32_t include, uint32_t exclude,
                                            CollisionShape*** shapes, uint32_t* count,
                                            qor::memory::LinearAllocator* linear, void* context);

enum CollisionCommandKind : uint32_t {
  kCollisionCommandNone = 0,
  kCollisionCommandAdd = 1,
  kCollisionCommandRemove = 2,
  kCollisionCommandActivate = 3,
  kCollisionCommandDeactivate = 4,
};

class CollisionCheckerCommand : public qor::util::TLinkedListNode<CollisionCheckerCommand> {
 public:
  CollisionCheckerCommand() = default;
  CollisionCheckerCommand(uint32_t k, CollisionShape* s) : kind(k), shape(s), shape_id(s != nullptr ? s->GetId() : 0) {}
  virtual ~CollisionCheckerCommand() = default;
  void SetAdd(CollisionShape* s) {
    kind = kCollisionCommandAdd;
    shape = s;
    shape_id = s->GetId();
  }

  uint32_t kind = kCollisionCommandNone;
  CollisionShape* shape = nullptr;
  // The shape's id when queued: a later removal of a shape already deleted finds its id
  // gone from the table and leaves the freed memory alone.
  uint32_t shape_id = 0;
};

// A record of the update's pair and ended lists.
struct CollisionPair {
  uint32_t lower;
  uint32_t higher;
  uint64_t lower_hit;   // lower's mask on higher
  uint64_t higher_hit;  // higher's mask on lower
};
static_assert(sizeof(CollisionPair) == 24);

class CollisionChecker : public EngineObject, public CollisionCommandSink {
 public:
  static const TypeTag kTypeTag;
  static constexpr uint32_t kIdTableSize = 32768;

  explicit CollisionChecker(qor::memory::AllocatorBase* allocator);
  ~CollisionChecker() override;

  bool IsA(const TypeTag* tag) const override { return tag == &kTypeTag || EngineObject::IsA(tag); }

  // The global checker.
  static void Create(qor::memory::AllocatorBase* allocator);
  static void Destroy();
  static CollisionChecker* Get();
  static void UpdateGlobal();

  void SetContactCallback(CollisionContactCallback callback, void* context);
  void SetCandidateCallback(CollisionCandidateCallback callback, void* context);
  void SetCategoryMask(uint64_t category_bits, uint64_t mask_bits);
  uint64_t GetMaskForCategories(uint64_t category_bits);
  uint64_t GetQueryCategories() const { return query_categories_; }

  // Registration: gives the shape an id and queues an add command, under the write lock.
  // False, with nothing queued and the id left 0, when the id table is full or no command
  // can be had.
  bool RegisterShape(CollisionShape* shape);
  // Makes a shape from the checker's allocator and registers it; null when either fails
  // (the shape is then deleted again). Shapes made here go back with QueueRemove.
  template <class T, class... Args>
  T* CreateShape(Args&&... args) {
    T* shape = qor::memory::New<T>(allocator_, std::forward<Args>(args)...);
    if (shape == nullptr) return nullptr;
    if (!RegisterShape(shape)) {
      qor::memory::Delete<CollisionShape>(allocator_, shape);
      return nullptr;
    }
    return shape;
  }
  // Appends at the tail; takes no lock.
  void EnqueueCommand(CollisionCheckerCommand* command);
  bool QueueCommand(uint32_t kind, CollisionShape* shape);
  void QueueActivateShape(CollisionShape* shape) { QueueCommand(kCollisionCommandActivate, shape); }
  void QueueDeactivateShape(CollisionShape* shape) { QueueCommand(kCollisionCommandDeactivate, shape); }
  void QueueRemoveShape(CollisionShape* shape) { QueueCommand(kCollisionCommandRemove, shape); }
  static void QueueActivate(CollisionShape* shape);
  static void QueueDeactivate(CollisionShape* shape);
  static void QueueRemove(CollisionShape* shape);
  void QueueActivate(CollisionShape* shape, bool active) override;

  CollisionShape* FindShapeById(uint32_t id);
  static CollisionShape* FindShape(uint32_t id);

  void Update();

  // For tests and statistics.
  uint32_t active_count() const { return active_.count(); }
  bool IsActive(const CollisionShape* shape) const { return active_.Contains(shape); }
  uint32_t queued_command_count() const;
  const ShapeBoxTree& tree() const { return *tree_; }
  qor::memory::AllocatorBase* allocator() const { return allocator_; }

 private:
  struct UpdateState;

  // The shape enters the tree with its grown box (and finds its pairs in this update),
  // leaves it, or leaves and enters again with the box also stretched along its motion
  // since it last entered.
  void EnterTree(CollisionShape3D* shape);
  void LeaveTree(CollisionShape3D* shape);
  void MoveInTree(CollisionShape3D* shape);
  // The shape counts as entered in this update (and finds its pairs anew).
  void RestampTree(CollisionShape3D* shape);
  void ActivateShape(CollisionShape* shape);
  void DeactivateShape(CollisionShape* shape);
  void DeleteShape(CollisionShape* shape);
  // A remove command's shape, unless an earlier removal already deleted it.
  void DeleteRemovedShape(const CollisionCheckerCommand& command);
  CollisionShape* LookUp(uint32_t id) const { return ids_.Find(id); }
  uint64_t MaskFor(uint64_t category_bits) const;
  void Unlink(CollisionCheckerCommand* command);

  static void RefreshShapeTask(void* context, const uint32_t* index);
  static void FindNewPairsTask(void* context, const uint32_t* index);
  static void SelectKeptPairsTask(void* context, const uint32_t* index);
  // Item 0 changes the tree; the others select blocks of kept pairs.
  static void ChangeTreeAndSelectTask(void* context, const uint32_t* index);
  void ChangeTree(UpdateState& st);
  static void FindCandidatePairsTask(void* context, const uint32_t* index);
  static void TestPairTask(void* context, const uint32_t* index);
  // The contacts of the pairs that touched, into both shapes' lists.
  static void RecordContactsTask(void* context, const uint32_t* index);
  static void FindEndedContactsTask(void* context, const uint32_t* index);
  static void ReportEndedContactTask(void* context, const uint32_t* index);

  qor::memory::AllocatorBase* allocator_;
  ActiveShapeSet active_;
  CollisionContactCallback contact_callback_ = nullptr;
  void* contact_context_ = nullptr;
  CollisionCandidateCallback candidate_callback_ = nullptr;
  void* candidate_context_ = nullptr;
  uint64_t category_table_[64] = {};
  uint64_t query_categories_ = 0;
  uint8_t category_table_changed_ = 0;
  ReaderWriterLock lock_;
  ShapeBoxTree* tree_ = nullptr;
  BroadPhasePairs* kept_ = nullptr;
  // Shapes the update's commands activated into the tree (pairs of a shape and null).
  ShapePairArray activated_;
  // Striped by shape id: held while a task inserts into a shape's contact list.
  static constexpr uint32_t kListLocks = 64;
  struct alignas(64) ListLock {
    SpinWord word;
  };
  ListLock list_locks_[kListLocks];
  uint32_t serial_ = 0;  // updates begun
  CollisionCheckerCommand* head_ = nullptr;
  CollisionCheckerCommand* tail_ = nullptr;
  qor::util::HandleTable<CollisionShape, qor::memory::AllocatorBase> ids_;
};

}  // namespace zk
