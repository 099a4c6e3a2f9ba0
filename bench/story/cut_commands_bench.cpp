// The cut command playback walking a 10,000-record stream over 600 frames (a quarter
// effects, a quarter sounds, half reflection-pass switches) into a recording effect
// service, against a plain loop over a vector of the same records doing the same
// per-record work: the placement on the root, the plays with their parameters, the sound
// settings, the handles kept and the world's switch.
#include <benchmark/benchmark.h>

#include <vector>

#include "formats/cut_writer.h"
#include "runtime/math/quaternion.h"
#include "story/cut/cut_commands.h"
#include "story/cut/cut_scene_player.h"

namespace {

namespace cut = app::game::action;
using app::system::EffectConfigure;
using app::system::EffectHandle;
using app::system::EffectPlayOptions;

constexpr uint32_t kRecords = 10000;
constexpr int kFrames = 600;
constexpr uint32_t kScene = 0x5C3E0001u;

// Fills the options as the engine's service would and keeps the handles it gives out.
struct RecordingService : cut::CutEffectPort {
  EffectHandle Next(const float* position, EffectConfigure configure) {
    EffectPlayOptions options;
    if (configure.context != nullptr) configure.function(configure.context, &options);
    owners += options.owner_id + static_cast<uint32_t>(options.group_mask);
    if (position != nullptr) sum += position[0];
    return {++serial, serial & 0xFFFFu};
  }
  EffectHandle PlayEffect(bool, uint32_t, uint32_t, const float position[3], const qor::math::Quaternion&,
                          EffectConfigure configure) override {
    return Next(position, configure);
  }
  EffectHandle PlaySound2D(bool, uint32_t, uint32_t, EffectConfigure configure) override {
    return Next(nullptr, configure);
  }
  EffectHandle PlaySoundEvent(bool, uint32_t, uint32_t, const float position[3], const qor::math::Quaternion&,
                              EffectConfigure configure) override {
    return Next(position, configure);
  }
  void SetSoundParameters(EffectHandle, float volume, int32_t pitch, float, float) override {
    sum += volume + static_cast<float>(pitch);
  }
  void Stop(EffectHandle, float) override { ++stops; }
  app::system::GameSoundController* sound_controller() override { return nullptr; }
  uint32_t serial = 0;
  uint32_t owners = 0;
  uint32_t stops = 0;
  float sum = 0.0f;
};

struct SwitchWorld : cut::CutSceneWorld {
  void SetReflectionPassEnabled(bool on) override { switches += on ? 1 : 0; }
  uint32_t switches = 0;
};

std::vector<formats::CutCommandValues> Records() {
  std::vector<formats::CutCommandValues> records;
  for (uint32_t i = 0; i < kRecords; ++i) {
    const float time = static_cast<float>(i) / kRecords;
    std::vector<uint8_t> payload;
    switch (i % 4) {
      case 0:  // an effect on the root
        formats::AppendPayloadWord(&payload, i);
        for (int k = 0; k < 9; ++k) formats::AppendPayloadFloat(&payload, 0.0f);
        formats::AppendPayloadWord(&payload, 0);
        formats::AppendPayloadWord(&payload, 0);
        payload.insert(payload.end(), {0, 0, 1});
        records.push_back({cut::kCutEffect, time, payload});
        break;
      case 2:  // a 2-D sound
        formats::AppendPayloadWord(&payload, i);
        formats::AppendPayloadWord(&payload, i % 8);
        formats::AppendPayloadFloat(&payload, 0.5f);
        formats::AppendPayloadWord(&payload, 100);
        for (int k = 0; k < 3; ++k) formats::AppendPayloadFloat(&payload, 0.0f);
        formats::AppendPayloadWord(&payload, 0);
        formats::AppendPayloadWord(&payload, 0);
        payload.push_back(0);
        records.push_back({cut::kCutSound, time, payload});
        break;
      default:
        payload.push_back(static_cast<uint8_t>(i & 1));
        records.push_back({cut::kCutReflectionPass, time, payload});
        break;
    }
  }
  return records;
}

void BM_PlayCut(benchmark::State& state) {
  const std::vector<uint8_t> image = formats::BuildCutStreamImage(Records());
  SwitchWorld world;
  cut::CutScenePlayer player(1, &world);
  cut::CutSceneActorRegistry registry;
  RecordingService service;
  cut::CutCommandPlayback playback(registry, &service);
  cut::CutSceneCutSequence sequence;
  sequence.sequence_id = sequence.cut_scene_id = kScene;
  const app::system::script::CutStream stream{image.data(), image.size()};
  for (auto _ : state) {
    uint64_t cursor = app::system::script::kCutStreamPrefix;
    for (int f = 1; f <= kFrames; ++f)
      cursor = playback.PlayCut(player, sequence, stream, cursor, static_cast<float>(f) / kFrames, false);
    playback.StopCutHandles(sequence);
    benchmark::DoNotOptimize(cursor);
  }
  benchmark::DoNotOptimize(service.sum);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlayCut);

struct PlainRecord {
  uint32_t kind;
  float time;
  uint32_t id;
  uint32_t key;
  float volume;
  uint32_t pitch;
  uint8_t flag;  // keep, or the switch
};

struct PlainSetUp {
  uint32_t owner;
  bool effect;
};
void PlainConfigure(void* context, EffectPlayOptions* options) {
  const auto* set_up = static_cast<const PlainSetUp*>(context);
  options->group_mask = cut::kCutSceneUpdateRateSource;
  options->owner_id = set_up->owner;
  if (set_up->effect) {
    options->speed = 1.0f;
  } else {
    options->player_pool = cut::kCutOneShotSoundPool;
  }
}

void BM_PlainCommandLoop(benchmark::State& state) {
  std::vector<PlainRecord> records;
  for (const formats::CutCommandValues& r : Records()) {
    const auto word = [&](size_t at) { return app::system::script::LoadCutWord(r.payload.data() + at); };
    PlainRecord p{r.kind, r.time, 0, 0, 0.0f, 0, 0};
    if (r.kind == cut::kCutEffect) {
      p.id = word(0);
      p.flag = r.payload[50];
    } else if (r.kind == cut::kCutSound) {
      p.id = word(0);
      p.key = word(4);
      p.volume = app::system::script::CutWordFloat(word(8));
      p.pitch = word(12);
    } else {
      p.flag = r.payload[0];
    }
    records.push_back(p);
  }
  SwitchWorld world;
  cut::CutSceneWorld* switches = &world;
  qor::node::ControlNode root;
  root.UpdateSelf();
  RecordingService service;
  cut::CutEffectPort* port = &service;
  std::vector<std::pair<uint32_t, EffectHandle>> effects, sounds;
  uint8_t reflection = 1;
  // Called through their interfaces as the playback calls them, not devirtualised.
  benchmark::DoNotOptimize(port);
  benchmark::DoNotOptimize(switches);
  for (auto _ : state) {
    size_t cursor = 0;
    for (int f = 1; f <= kFrames; ++f) {
      const float ratio = static_cast<float>(f) / kFrames;
      for (; cursor < records.size() && records[cursor].time < ratio; ++cursor) {
        const PlainRecord& r = records[cursor];
        if (r.kind == cut::kCutEffect) {
          const qor::math::Matrix34& m = *root.world;
          const float position[3] = {m.m[0][3], m.m[1][3], m.m[2][3]};
          qor::math::Matrix34 unit;
          qor::math::Matrix34::Orthonormalize(unit, m);
          qor::math::Quaternion turn;
          qor::math::MatrixToQuaternion(turn, unit);
          qor::math::Vector3 euler;
          qor::math::QuaternionToEuler(turn, euler);
          qor::math::EulerToQuaternion(turn, euler.x, euler.y, euler.z);
          PlainSetUp set_up{kScene, true};
          const EffectHandle h = port->PlayEffect(false, kScene, r.id, position, turn, {&set_up, &PlainConfigure});
          effects.push_back({0, h});
        } else if (r.kind == cut::kCutSound) {
          PlainSetUp set_up{kScene, false};
          const EffectHandle h = port->PlaySound2D(false, 0xFFFFFFFFu, r.id, {&set_up, &PlainConfigure});
          port->SetSoundParameters(h, r.volume, static_cast<int32_t>(r.pitch), 0.0f, 0.0f);
          sounds.push_back({r.key, h});
        } else {
          switches->SetReflectionPassEnabled(r.flag != 0);
          reflection = r.flag;
        }
      }
    }
    for (const auto& e : effects)
      if (e.first == 0) port->Stop(e.second, 0.0f);
    effects.clear();
    sounds.clear();
    benchmark::DoNotOptimize(cursor);
  }
  benchmark::DoNotOptimize(reflection);
  benchmark::DoNotOptimize(service.sum);
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainCommandLoop);

}  // namespace
