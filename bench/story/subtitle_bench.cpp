// A subtitle track walking a 10,000-record stream over 600 frames against a plain loop
// over a vector of (time, message id) doing the same per-record work: the text look-up
// and the change count.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "formats/cut_writer.h"
#include "script/event/cut_scene_subtitle_track.h"

namespace {

constexpr uint32_t kRecords = 10000;
constexpr int kFrames = 600;
constexpr float kStep = 1.0f / 60.0f;

std::vector<formats::SubtitleValues> Records() {
  std::vector<formats::SubtitleValues> records;
  for (uint32_t i = 0; i < kRecords; ++i) records.push_back({static_cast<float>(i) / kRecords, i + 1, 1});
  return records;
}

void BM_AdvanceSubtitles(benchmark::State& state) {
  const std::vector<uint8_t> data = formats::BuildSubtitleData(static_cast<float>(kFrames), Records());
  app::system::script::CutSceneSubtitleTrack track(1, 0, 1);
  track.SetData(data.data(), data.size());
  track.OpenSubtitleData(1);
  for (auto _ : state) {
    track.Rewind();
    for (int f = 0; f < kFrames; ++f) track.AdvanceSubtitles(kStep);
    benchmark::DoNotOptimize(track.GetSubtitleChangeCounter());
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_AdvanceSubtitles);

void BM_PlainSubtitleLoop(benchmark::State& state) {
  std::vector<std::pair<float, uint32_t>> records;
  for (const formats::SubtitleValues& r : Records()) records.push_back({r.time, r.message_id});
  const float length = kFrames * 0.016666666f;
  uint32_t changes = 0;
  const char16_t* text = nullptr;
  for (auto _ : state) {
    size_t cursor = 0;
    float time = 0.0f;
    for (int f = 0; f < kFrames; ++f) {
      time += kStep;
      const float ratio = time / length;
      while (cursor < records.size() && records[cursor].first < ratio) {
        text = app::system::script::FindSubtitleText(records[cursor].second);
        ++changes;
        ++cursor;
      }
    }
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(changes);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainSubtitleLoop);

}  // namespace
