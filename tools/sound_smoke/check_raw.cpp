// sound_smoke_check <file> <tone rms> <tone ms> <tones> <hz a> <hz b> <music amplitude> <fade ms> <changes>
// Reads 48 kHz interleaved stereo f32 output and checks it holds `tones` tones and then
// music, each a span of sound between silences of at least 50 ms:
// - every tone lasts as long as expected (within 20 ms, first to last sample above 1e-3),
//   every 10 ms window within it is within 5 % of the expected RMS, and at least 100 ms
//   of silence follows it;
// - the music (see music_check.h): track A (hz a) fades in, then `changes` cross-fades
//   alternate between B (hz b) and A, then the last track fades out, every fade lasting
//   about `fade ms`, at full volume `music amplitude`, with nothing else sounding, and at
//   least 100 ms of silence follow it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "music_check.h"

namespace {

using sound_smoke::kWindow;

constexpr float kSilence = 1e-3f;
constexpr size_t kGap = 2400;       // 50 ms of silence parts two spans
constexpr size_t kSilenceAfter = 4800;  // 100 ms

struct Span {
  size_t first, last;  // frames
};

std::vector<Span> FindSpans(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<Span> spans;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) <= kSilence && std::fabs(right[i]) <= kSilence) continue;
    if (spans.empty() || i - spans.back().last > kGap) spans.push_back({i, i});
    spans.back().last = i;
  }
  return spans;
}

int CheckTone(const std::vector<float>& left, const std::vector<float>& right, const Span& s, double rms,
              double tone_ms) {
  int bad = 0;
  for (size_t w = s.first; w + kWindow <= s.last + 1; w += kWindow) {
    double sum = 0;
    for (size_t i = w; i < w + kWindow; ++i) sum += double(left[i]) * left[i] + double(right[i]) * right[i];
    const double r = std::sqrt(sum / (2.0 * kWindow));
    if (std::fabs(r - rms) > 0.05 * rms) {
      std::fprintf(stderr, "window at %.1f ms: rms %.4f, expected %.4f\n", w / 48.0, r, rms);
      ++bad;
    }
  }
  const double length_ms = (s.last + 1 - s.first) / 48.0;
  if (std::fabs(length_ms - tone_ms) > 20.0) {
    std::fprintf(stderr, "tone at %.1f ms lasts %.1f ms, expected %.1f\n", s.first / 48.0, length_ms, tone_ms);
    ++bad;
  }
  std::printf("sound_smoke_check: tone %.1f ms from %.1f ms\n", length_ms, s.first / 48.0);
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr,
                 "usage: sound_smoke_check <file> <tone rms> <tone ms> <tones> <hz a> <hz b> <music amplitude> "
                 "<fade ms> <changes>\n");
    return 2;
  }
  const double rms = std::atof(argv[2]);
  const double tone_ms = std::atof(argv[3]);
  const size_t tones = static_cast<size_t>(std::atoi(argv[4]));
  sound_smoke::MusicExpectation music;
  music.hz_a = std::atof(argv[5]);
  music.hz_b = std::atof(argv[6]);
  music.amplitude = std::atof(argv[7]);
  music.fade_ms = std::atof(argv[8]);
  music.changes = std::atoi(argv[9]);
  music.other_hz = 1000.0;  // the tones

  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return std::fprintf(stderr, "cannot read %s\n", argv[1]), 1;
  std::vector<float> left, right;
  float buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, sizeof(float), 4096, f)) > 0) {
    for (size_t i = 0; i + 1 < n; i += 2) {
      left.push_back(buffer[i]);
      right.push_back(buffer[i + 1]);
    }
  }
  std::fclose(f);

  const std::vector<Span> spans = FindSpans(left, right);
  if (spans.size() != tones + 1) {
    std::fprintf(stderr, "%zu spans of sound in %zu frames, expected %zu tones and the music\n", spans.size(),
                 left.size(), tones);
    for (const Span& s : spans) std::fprintf(stderr, "  %.1f - %.1f ms\n", s.first / 48.0, (s.last + 1) / 48.0);
    return 1;
  }
  int bad = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i < tones) bad += CheckTone(left, right, spans[i], rms, tone_ms);
    const size_t end = i + 1 < spans.size() ? spans[i + 1].first : left.size();
    if (end - spans[i].last < kSilenceAfter) {
      std::fprintf(stderr, "less than 100 ms of silence after the sound at %.1f ms\n", spans[i].first / 48.0);
      ++bad;
    }
  }
  const Span& m = spans.back();
  bad += sound_smoke::CheckMusic(left.data() + m.first, m.last + 1 - m.first, m.first / 48.0, music);
  std::printf("sound_smoke_check: music %.1f - %.1f ms, %d faults\n", m.first / 48.0, (m.last + 1) / 48.0, bad);
  return bad == 0 ? 0 : 1;
}
