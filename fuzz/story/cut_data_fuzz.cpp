// Cut archives, cut command streams and ".csbt" subtitle data: the first byte picks which
// (0 a cut archive with its header, command stream and subtitle entry, 1 a bare command
// stream, also replayed into a script command buffer, 2 subtitle data played by a track).
// Every read stays inside the image; bad data ends a stream or is refused.
#include <cstring>
#include <vector>

#include "runtime/name_hash.h"
#include "script/event/cut_scene_subtitle_track.h"
#include "story/cut/cut_data.h"

namespace {

using app::system::script::CutRecord;
using app::system::script::CutStream;

uint32_t Walk(const CutStream& stream, app::game::action::CutCommandWriter* copy) {
  uint32_t sum = 0;
  uint64_t offset = app::system::script::kCutStreamPrefix;
  CutRecord record;
  while (app::system::script::PeekCutRecord(stream, offset, &record)) {
    sum += record.kind + app::system::script::CutPayloadWord(record, 0) + app::system::script::CutPayloadByte(record, 49);
    sum += static_cast<uint32_t>(app::system::script::CutPayloadFloat(record, 16) != 0.0f);
    if (copy != nullptr) copy->Append(record.kind, record.time, record.payload, record.size);
    offset += app::system::script::kCutRecordHead + record.size;
  }
  return sum;
}

void PlaySubtitles(const void* data, uint64_t size, uint32_t id) {
  app::system::script::CutSceneSubtitleTrack track(1, 0, id);
  track.SetData(data, size);
  track.OpenSubtitleData(id);
  for (float dt : {0.0f, 0.25f, 1.0f, 1000.0f}) track.AdvanceSubtitles(dt);
  track.Rewind();
  track.AdvanceSubtitles(0.5f);
  (void)track.HasPendingRecords();
  track.ClearTrack(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  volatile uint32_t sink = 0;
  switch (data[0] % 3) {
    case 0: {
      qor::util::ArchiveReader cut;
      if (!cut.Attach(image.data(), image.size())) break;
      uint32_t header_size = 0;
      const void* header = cut.FindById(app::game::action::kCutHeaderId, &header_size);
      app::game::action::CutHeader h;
      if (app::game::action::ReadCutHeader(header, header_size, &h))
        for (uint32_t i = 0; i < h.model_count && i < 4096; ++i)
          sink = sink + app::game::action::CutModelInstanceKey(h.ModelId(i), h.InstanceCount(i));
      qor::util::ArchiveReader commands;
      sink = sink + Walk(app::game::action::OpenCutCommandStream(cut, &commands, nullptr), nullptr);
      for (uint32_t number : {0u, 1u, 7u}) {
        uint32_t subtitle_size = 0;
        if (const void* subtitles = cut.FindById(qor::util::NameHashContinue(".csbt", number), &subtitle_size))
          PlaySubtitles(subtitles, subtitle_size, number);
      }
      break;
    }
    case 1: {
      app::game::action::CutCommandWriter copy(nullptr);
      sink = sink + Walk({image.data(), image.size()}, &copy);
      sink = sink + Walk(copy.stream(), nullptr);
      break;
    }
    default:
      PlaySubtitles(image.data(), image.size(), 3);
      break;
  }
  (void)sink;
  return 0;
}
