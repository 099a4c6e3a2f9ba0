// Screen script objects on their hot paths. BM_UiMotionEvaluate: 400 motions of 8 tracks,
// one frame each, through the motion evaluator; against BM_PlainCurveLoop: a plain loop
// over the same tracks computing the same curve terms. BM_TextCallback: a 511-unit text
// with 10 key tags expanded; against BM_U16StringReplace: std::u16string find-and-replace
// of the same tags by the same icon texts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "formats/qmsg_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_manager.h"
#include "runtime/name_hash.h"
#include "script/ui/key_tags.h"
#include "script/ui/script_ui_motion.h"
#include "ui/text/text_icon_table.h"
#include "world/action/preload_set.h"

namespace {

using app::system::ScriptUIMotion;
using MotionResult = ext::ui::BaseControl::MotionResult;

constexpr int kMotions = 400;
constexpr uint32_t kTracks = 8;

struct TrackParams {
  uint32_t channel, curve, duration, delay, repeat;
  float from, to;
};

TrackParams Params(int motion, uint32_t track) {
  return {track % 7, (uint32_t(motion) + track) % 8, 20 + track, track, track % 3, 0.1f * float(track), 1.0f + float(track)};
}

float Time(int motion) { return float(motion % 30); }

void BM_UiMotionEvaluate(benchmark::State& state) {
  std::vector<ScriptUIMotion*> motions;
  for (int m = 0; m < kMotions; ++m) {
    auto* motion = new ScriptUIMotion();
    for (uint32_t k = 0; k < kTracks; ++k) {
      const TrackParams s = Params(m, k);
      motion->SetParam(s.channel, s.from, s.to, s.curve, 4, s.duration, s.delay, s.repeat);
    }
    motions.push_back(motion);
  }
  for (auto _ : state) {
    for (int m = 0; m < kMotions; ++m) {
      float t = Time(m);
      MotionResult result;
      benchmark::DoNotOptimize(motions[m]->Evaluate(t, result, 1.0f));
      benchmark::DoNotOptimize(result);
    }
  }
  for (ScriptUIMotion* m : motions) m->Release();
  state.SetItemsProcessed(state.iterations() * kMotions);
}
BENCHMARK(BM_UiMotionEvaluate);

void BM_PlainCurveLoop(benchmark::State& state) {
  constexpr float kPi = std::numbers::pi_v<float>;
  std::vector<TrackParams> tracks;
  for (int m = 0; m < kMotions; ++m) {
    for (uint32_t k = 0; k < kTracks; ++k) tracks.push_back(Params(m, k));
  }
  for (auto _ : state) {
    for (int m = 0; m < kMotions; ++m) {
      const float t = Time(m);
      float out[7] = {};
      bool finished = true;
      for (uint32_t k = 0; k < kTracks; ++k) {
        const TrackParams& s = tracks[size_t(m) * kTracks + k];
        if (t < float(s.delay)) {
          out[s.channel] = s.from;
          finished = finished && s.repeat != 0;
          continue;
        }
        float u = t - float(s.delay);
        const float d = float(s.duration);
        if (s.repeat == 1) u -= std::trunc(u / d) * d;
        if (s.repeat == 2) {
          u -= std::trunc(u / (2 * d)) * (2 * d);
          if (u >= d) u = 2 * d - u;
        }
        if (u >= d) {
          out[s.channel] = s.curve == 7 ? s.from : s.to;
          continue;
        }
        finished = finished && s.repeat != 0;
        const float delta = s.to - s.from, r = u / d;
        float term = 0;
        switch (s.curve) {
          case 0: term = delta * u / d; break;
          case 1: term = delta * std::sin(r * kPi / 2); break;
          case 2: term = delta * (std::sin(r * kPi / 2) * (1 - r) + r); break;
          case 3: term = delta * (std::sin(r * kPi / 2 + 3 * kPi / 2) + 1); break;
          case 4: term = delta * (std::sin(r * kPi / 2 + 3 * kPi / 2) + 1) * r; break;
          case 5: term = delta * (std::sin(u * kPi / 2 / (d * 0.5f) + 3 * kPi / 2) * 0.5f + 0.5f); break;
          case 6: {
            const float k6 = std::sin(u * kPi / 2 / (d * 0.5f) + 3 * kPi / 2) * 0.5f + 0.5f;
            term = r < 0.5f ? delta * k6 * 2 * r : delta * (k6 * (2 - 2 * r) + (2 * r - 1));
            break;
          }
          default: {
            const uint32_t n = uint32_t(u / 4.0f);
            term = std::sin((u - float(n & ~1u) * 4.0f) * 2 * kPi / 8.0f) * s.to;
            break;
          }
        }
        out[s.channel] = s.from + term;
      }
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(finished);
    }
  }
  state.SetItemsProcessed(state.iterations() * kMotions);
}
BENCHMARK(BM_PlainCurveLoop);

// Ten key tags of five actions spread through 511 units.
struct KeyTagText {
  KeyTagText() : messages(0, qor::memory::GlobalAllocator()) {
    formats::QmsgWriter writer(1);
    std::vector<app::system::ButtonIconRow> rows;
    std::vector<uint32_t> words;
    for (uint32_t a = 0; a < 5; ++a) {
      names.push_back("action" + std::to_string(a));
      icon_texts.push_back(u"<icon=" + std::u16string(1, char16_t(u'a' + a)) + u">");
      writer.Set(0x100 + a, 0, {icon_texts.back()});
      rows.push_back({qor::util::NameHash(names.back().c_str()), a});
      words.push_back(0x100 + a);
    }
    image = writer.Build();
    messages.AddTable(image.data(), image.size());
    tables.system = &messages;
    app::system::PreloadSet::KeyConfiguration keys{words.data(), uint32_t(words.size()),
                                                   [](void*, uint32_t kind, uint32_t word) { return kind == 2 ? word : 0u; },
                                                   nullptr};
    icons_set.BindButtonGroup(rows.data(), uint32_t(rows.size()), 0, 0, keys, icons);
    set = {&icons_set, nullptr, 0};
    std::u16string body;
    for (int tag = 0; tag < 10; ++tag) {
      const std::string& name = names[tag % 5];
      body += u"Press ";
      body += u"<7=" + std::u16string(name.begin(), name.end()) + u">";
      body += u" to act; ";
      tags.push_back(u"<7=" + std::u16string(name.begin(), name.end()) + u">");
    }
    while (body.size() < 511) body += u'.';
    body.resize(511);
    text = body;
  }
  qor::util::MessageManager messages;
  std::vector<uint8_t> image;
  zk::MessageTables tables;
  qor::gfxt::TextIconTable icons;
  app::system::PreloadSet icons_set;
  app::system::KeyIconSet set;
  std::vector<std::string> names;
  std::vector<std::u16string> icon_texts, tags;
  std::u16string text;
};

void BM_TextCallback(benchmark::State& state) {
  KeyTagText data;
  char16_t out[512];
  for (auto _ : state) {
    app::system::ExpandKeyTags(data.text.c_str(), out, 512, data.set, data.tables);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TextCallback);

void BM_U16StringReplace(benchmark::State& state) {
  KeyTagText data;
  for (auto _ : state) {
    std::u16string s = data.text;
    for (size_t a = 0; a < 5; ++a) {
      for (size_t at = 0; (at = s.find(data.tags[a], at)) != std::u16string::npos; at += data.icon_texts[a].size()) {
        s.replace(at, data.tags[a].size(), data.icon_texts[a]);
      }
    }
    if (s.size() > 511) s.resize(511);
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_U16StringReplace);

}  // namespace
