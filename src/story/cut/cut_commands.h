#pragma once
// Cut command playback: runs the records of a playing cut's command streams whose time the
// cut has passed (camera motions and blends, effects, sounds, music, the reflection pass,
// actor motions) and keeps the handles of the effects and sounds they start.
#include <cstdint>

#include "script/event/cut_stream.h"
#include "story/cut/cut_actor_registry.h"

namespace app::game::action {

class CutScenePlayer;
struct CutSceneCutSequence;

class CutCommandPlayback {
 public:
  explicit CutCommandPlayback(CutSceneActorRegistry& actors) : actors_(actors) {}

  // Runs the records of `stream` from `offset` while their time is below `ratio`, in order;
  // the offset of the first record that did not run. `has_talk` silences the music records.
  uint64_t PlayCut(CutScenePlayer& player, CutSceneCutSequence& cut, const app::system::script::CutStream& stream,
                   uint64_t offset, float ratio, bool has_talk);
  // Stops the effects and sounds of `cut` marked to stop at its end and empties the lists.
  void StopCutHandles(CutSceneCutSequence& cut);

 private:
  CutSceneActorRegistry& actors_;
};

}  // namespace app::game::action
