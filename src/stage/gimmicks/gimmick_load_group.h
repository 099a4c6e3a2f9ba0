#pragma once
// How a chunk's gimmick locator paces the loading of the gimmicks it spawned: the
// locator raises the state its block requests (0-4: nothing, collisions, figures, full
// detail, action archives); each gimmick reports the step it reached and acknowledges
// each new request once; the block knows its slowest member's step. A gimmick may belong
// to the blocks of several chunks (a placement listed by neighbours) and loads as far as
// the most generous of them allows.
#include <cstdint>
#include <vector>

namespace app::actor {

class Gimmick;

struct GimmickStateBlock {
  uint32_t lock_word = 0;  // no locking: the locator and its gimmicks never run at once
  uint32_t ack_count = 0;
  uint32_t member_count = 0;
  uint32_t generation = 0;
  int32_t requested_state = 0;
  int32_t previous_state = 0;
  int32_t min_step = 4;
  const Gimmick* slowest = nullptr;
  uint8_t all_acknowledged = 0;

  // A new state starts a new generation that every member acknowledges again.
  void SetRequestedState(int32_t state) {
    if (state == requested_state) return;
    generation = generation == 0x7FFFFFFFu ? 0 : generation + 1;
    ack_count = 0;
    requested_state = state;
  }
};

class GimmickLoadGroup {
 public:
  // Each block once, sorted by address; nulls are dropped.
  void Assign(const std::vector<GimmickStateBlock*>& blocks);
  void Join(const Gimmick* g);
  void ReportStep(const Gimmick* g, uint32_t step);
  // Some block requests at least `level`.
  bool Allows(uint32_t level) const;
  void Leave(const Gimmick* g);
  // A block added to (joined at once) or taken out of (left first) a live gimmick's
  // group, when another chunk lists or stops listing its placement.
  void AddBlock(GimmickStateBlock* block, const Gimmick* g, bool joined);
  void RemoveBlock(GimmickStateBlock* block, const Gimmick* g, bool joined);
  bool HasBlock(const GimmickStateBlock* block) const;
  uint32_t size() const { return static_cast<uint32_t>(entries_.size()); }

 private:
  struct Entry {
    GimmickStateBlock* block;
    int32_t acknowledged_generation = -1;
  };
  static void JoinEntry(Entry& e, const Gimmick* g);
  static void LeaveEntry(Entry& e, const Gimmick* g);
  std::vector<Entry> entries_;
};

}  // namespace app::actor
