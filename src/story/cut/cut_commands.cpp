#include "story/cut/cut_commands.h"

namespace app::game::action {

using app::system::script::CutRecord;

uint64_t CutCommandPlayback::PlayCut(CutScenePlayer&, CutSceneCutSequence&, const app::system::script::CutStream& stream,
                                     uint64_t offset, float ratio, bool) {
  // Not yet run: records pass as their time comes.
  CutRecord record;
  while (app::system::script::PeekCutRecord(stream, offset, &record) && record.time < ratio)
    offset += app::system::script::kCutRecordHead + record.size;
  return offset;
}

void CutCommandPlayback::StopCutHandles(CutSceneCutSequence&) {}

}  // namespace app::game::action
