#pragma once
// The per-chunk objects that other code registers with the stage manager as factories:
// every chunk holds one instance of every registered factory, in registration order.
// A locator follows the chunk's field level 0-4 one step at a time (the frame of the
// placement loaders); a subordinator follows the chunk's content stage through six
// begin-and-poll phases (levels 0-13: 2K - 1 phase K running, 2K phase K finished, 11
// phase 6 running, 13 everything finished; 12 is never used).
#include <cstdint>

namespace app::game {

class StageFieldChunk;
class StageFieldChunkLocator;
class StageFieldChunkSubordinator;

// A factory is a plain function making a new object of its class from allocator n; its
// address is also its key.
using LocatorFactory = StageFieldChunkLocator* (*)(uint32_t allocator_number);
using SubordinatorFactory = StageFieldChunkSubordinator* (*)(uint32_t allocator_number);

class StageFieldChunkLocator {
 public:
  StageFieldChunkLocator() = default;
  StageFieldChunkLocator(const StageFieldChunkLocator&) = delete;
  StageFieldChunkLocator& operator=(const StageFieldChunkLocator&) = delete;
  virtual ~StageFieldChunkLocator() = default;

  // Only locators answering true are waited for by the chunk's detail readiness.
  virtual bool CountsForReadiness() { return false; }
  virtual void Notify() {}
  // Each answers true when the work of its level is finished for now; a finished step
  // keeps being called and must stay cheap and idempotent.
  // default is the game's answer: no locator of the game has work at level 1.
  virtual bool StepLevel1() { return true; }
  virtual bool StepLevel2() { return true; }
  virtual bool StepLevel3() { return true; }
  virtual bool StepLevel4() { return true; }

  StageFieldChunkLocator* previous = nullptr;
  StageFieldChunkLocator* next = nullptr;
  LocatorFactory factory = nullptr;
  StageFieldChunk* chunk = nullptr;
  uint32_t level = 0;
  uint32_t target_level = 0;
  uint8_t done = 0;
};

// Runs the step of the current level (level 0 counts as finished); a finished step at a
// level other than the target moves one level toward it and reports not done.
bool StepLocator(StageFieldChunkLocator* locator);

class StageFieldChunkSubordinator {
 public:
  StageFieldChunkSubordinator() = default;
  StageFieldChunkSubordinator(const StageFieldChunkSubordinator&) = delete;
  StageFieldChunkSubordinator& operator=(const StageFieldChunkSubordinator&) = delete;
  virtual ~StageFieldChunkSubordinator() {
    if (level > 0) level = 0;
  }

  virtual bool IsCollisionReady() { return true; }
  virtual bool IsFigureReady() { return true; }
  virtual bool IsFigureDetailReady() { return true; }
  // A begin answers true once its phase has started; a poll answers true while its phase
  // is still busy and false once it has finished.
  virtual bool BeginPhase1() { return true; }
  virtual bool PollPhase1() { return false; }
  virtual bool BeginPhase2() { return true; }
  virtual bool PollPhase2() { return false; }
  virtual bool BeginPhase3() { return true; }
  virtual bool PollPhase3() { return false; }
  virtual bool BeginPhase4() { return true; }
  virtual bool PollPhase4() { return false; }
  virtual bool BeginPhase5() { return true; }
  virtual bool PollPhase5() { return false; }
  virtual bool BeginPhase6() { return true; }
  virtual bool PollPhase6() { return false; }
  virtual bool UpdateFrame() { return true; }
  virtual void ClampLevel() {
    if (level > 10) level = 10;
  }
  virtual void ResetLevel(uint32_t flag) {
    (void)flag;
    if (level > 0) level = 0;
  }
  virtual void Notify() {}

  StageFieldChunkSubordinator* previous = nullptr;
  StageFieldChunkSubordinator* next = nullptr;
  SubordinatorFactory factory = nullptr;
  StageFieldChunk* chunk = nullptr;
  int32_t level = 0;
};

// One advance pass with level limit `limit`: an odd level is polled and moves on once
// its phase finished (11 goes to 13); an even level below the limit begins the next
// phase and polls it at once, and so on while still below the limit.
void AdvanceSubordinator(StageFieldChunkSubordinator* subordinator, int32_t limit);

}  // namespace app::game
