// The kit's voice mixing against a plain resample-and-add float loop on the same voices:
// 10 ms blocks at 48 kHz, every voice with its own pitch and pan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "host/kit/audio/mixer.h"

namespace {

constexpr uint32_t kFrames = 480;
constexpr uint32_t kWaveFrames = 48000 * 4;

struct Voices {
  std::vector<float> pcm_float;
  std::vector<host::kit::audio::MixVoice> voices;
};

Voices MakeVoices(int count) {
  Voices v;
  v.pcm_float.resize(kWaveFrames);
  for (uint32_t i = 0; i < kWaveFrames; ++i) v.pcm_float[i] = static_cast<float>(0.4 * std::sin(i * 0.05));
  for (int k = 0; k < count; ++k) {
    host::kit::audio::MixVoice voice;
    voice.data = v.pcm_float.data();
    voice.channels = 1;
    voice.end = kWaveFrames;
    voice.step = host::kit::audio::CentsToRatio(static_cast<float>((k * 37) % 1200 - 600));
    const float pan = static_cast<float>(k % 9) / 4.0f - 1.0f;
    voice.gain_left = std::fmin(1.0f, 1.0f - pan) * 0.1f;
    voice.gain_right = std::fmin(1.0f, 1.0f + pan) * 0.1f;
    voice.position = k * 100.0;
    v.voices.push_back(voice);
  }
  return v;
}

void Rewind(Voices& v, int k) {
  if (v.voices[k].position > kWaveFrames / 2) v.voices[k].position = k * 100.0;
}

void BM_MixVoices(benchmark::State& state) {
  Voices v = MakeVoices(static_cast<int>(state.range(0)));
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (size_t k = 0; k < v.voices.size(); ++k) {
      host::kit::audio::MixInto(v.voices[k], out.data(), kFrames);
      Rewind(v, static_cast<int>(k));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kFrames);
}

void BM_PlainMix(benchmark::State& state) {
  Voices v = MakeVoices(static_cast<int>(state.range(0)));
  std::vector<float> out(2 * kFrames);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (size_t k = 0; k < v.voices.size(); ++k) {
      host::kit::audio::MixVoice& voice = v.voices[k];
      const float* src = v.pcm_float.data();
      double pos = voice.position;
      for (uint32_t i = 0; i < kFrames; ++i) {
        const auto idx = static_cast<uint32_t>(pos);
        const float frac = static_cast<float>(pos - idx);
        const float s = src[idx] + (src[idx + 1] - src[idx]) * frac;
        out[2 * i] += s * voice.gain_left;
        out[2 * i + 1] += s * voice.gain_right;
        pos += voice.step;
      }
      voice.position = pos;
      Rewind(v, static_cast<int>(k));
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * kFrames);
}

BENCHMARK(BM_MixVoices)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK(BM_PlainMix)->Arg(16)->Arg(64)->Arg(256);

}  // namespace
