#pragma once
// One cell of a zone's chunk grid. The zone steps it one level at a time towards its
// target (0-4); each step calls an overridable operation and then polls until it
// reports completion. From level 3 the chunk keeps its items in a bounding-box tree.
#include <cstdint>

#include "engine/util/doubly_linked_list.h"
#include "engine/field/field_item.h"

namespace zk {

class FieldZone;

class FieldChunk {
 public:
  // flags
  static constexpr uint8_t kNewItems = 1;
  static constexpr uint8_t kPollDone = 2;
  static constexpr uint8_t kActive = 8;

  using Tree = FieldItem::Tree;

  FieldChunk(FieldZone* zone, const uint32_t cell[3], const float min[3], const float max[3]);
  FieldChunk(const FieldChunk&) = delete;
  FieldChunk& operator=(const FieldChunk&) = delete;
  virtual ~FieldChunk();

  // Asked for the chunks of the innermost range.
  virtual bool IsReady() { return true; }
  virtual bool IsReadyForItems() { return true; }
  // default is the game's answer: a stage chunk reports its loading through IsReady and
  // IsReadyForItems, never as busy.
  virtual bool IsBusy() { return false; }
  // Called on every zone update.
  virtual void OnUpdate() {}
  // The step work of each level; `down` is true when the step goes down.
  virtual void StepLevel1(bool down) { (void)down; }
  virtual bool PollLevel1() { return true; }
  virtual void StepLevel2(bool down) { (void)down; }
  virtual bool PollLevel2() { return true; }
  virtual void StepLevel3(bool down) { (void)down; }
  virtual bool PollLevel3() { return true; }
  virtual void StepLevel4(bool down) { (void)down; }
  virtual bool PollLevel4() { return true; }
  virtual void SetActive(bool active) { (void)active; }
  virtual void Notify(void* argument) { (void)argument; }
  virtual void NotifyRemoval(void* argument) { (void)argument; }

  FieldZone* zone() const { return zone_; }
  Tree* tree() const { return tree_; }
  const uint32_t* cell() const { return cell_; }
  const float* box_min() const { return min_; }
  const float* box_max() const { return max_; }
  int32_t level() const { return level_; }
  int32_t target() const { return target_; }
  uint8_t flags() const { return flags_; }
  bool poll_done() const { return (flags_ & kPollDone) != 0; }
  bool has_poll() const { return poll_ != nullptr; }
  const util::DoublyLinkedList& intake() const { return intake_; }
  const util::DoublyLinkedList& resident() const { return resident_; }

 private:
  friend class FieldZone;
  friend class Field;

  // One level towards the target.
  void Step(bool down);
  // Runs the poll function and stores its answer.
  bool Poll();

  bool PollStep1() { return PollLevel1(); }
  bool PollStep2() { return PollLevel2(); }
  bool PollStep3();
  bool PollStep4();

  // Moves the intake into the resident list and the tree; with `announce` the items are
  // marked in range.
  void TakeInItems(bool announce);
  // Queries the tree around the zone's previous and current focus and sets each found
  // item's new range level.
  void RefreshItemLevels();
  void MarkResidentsInRange();
  // Residents that no other level-4 chunk holds are marked out of range.
  void MarkResidentsOutOfRange();
  // Takes every item out of the tree and deletes it; residents go back to intake.
  void DropTree();
  // Before destruction: items out of range as for leaving level 4, every node released.
  void ReleaseItems();
  // Links a chunk node of `item` into the intake list; false when the item has none free.
  bool LinkItem(FieldItem* item);

  bool (FieldChunk::*poll_)() = nullptr;
  FieldZone* zone_;
  Tree* tree_ = nullptr;
  uint32_t cell_[3];
  float min_[3];
  float max_[3];
  util::DoublyLinkedList intake_;
  util::DoublyLinkedList resident_;
  int32_t level_ = 0;
  int32_t target_ = 0;
  uint32_t list_kind_ = 0;
  uint8_t flags_ = kPollDone;
};

}  // namespace zk
