#pragma once
// What one update of the collision checker shares with its stage tasks.
#include <cstdint>

#include "collision/collision_checker.h"
#include "collision/pair_lists.h"

namespace zk {

inline CollisionShape3D* As3D(CollisionShape* shape) {
  return shape != nullptr && shape->IsA(&CollisionShape3D::kTypeTag) ? static_cast<CollisionShape3D*>(shape)
                                                                     : nullptr;
}

// Everything one update shares with its stage tasks. The stages write only their own
// item's entries and their thread's list; whatever touches shared state (the tree, the
// contact lists) runs on the updating thread between the stages, in item order, so the
// outcome does not depend on the number of threads.
struct CollisionChecker::UpdateState {
  // What stage 1 found for a shape of S.
  static constexpr uint8_t kRefit = 0x01;     // moved out of its tree box
  static constexpr uint8_t kEntering = 0x02;  // moved while out of the tree: enters it
  static constexpr uint8_t kQuery = 0x04;     // looks for partners
  // What stage 3 found for a pair of P.
  struct PairHit {
    uint32_t leaf_a;
    uint32_t leaf_b;
    uint8_t hit;
  };

  CollisionChecker* checker;
  CollisionShape** shapes;  // S
  uint8_t* shape_flags;     // per shape of S
  uint32_t* curve_keys;     // per moved or entering shape of S: its place along the curve
  uint32_t shape_count;
  CollisionShape3D** queries;  // Q
  uint32_t query_count;
  CollisionShape3D** entered;  // shapes of S that entered the tree in this update
  uint32_t entered_count;
  uint64_t* order;       // (curve place, index in S) of the moved and entering shapes
  uint32_t moved_count;
  uint64_t select_begin;  // the kept pairs the selecting pass walks, in blocks of kKeptBlock
  uint64_t select_end;
  uint8_t* keep;  // per kept pair: whether it stays
  static constexpr uint32_t kKeptBlock = 64;
  static constexpr uint32_t kRecordBlock = 64;
  PairHit* pair_hits;  // per pair of P
  Array24 pairs;       // P
  Array24 ended;       // E
  PairThreadLists found;   // the stages' appends to P, then to E
  bool table_changed;
};

}  // namespace zk
