// sound_smoke_check <file> <spans> <hz a> <hz b> <music amplitude> <fade ms> <changes>
// Reads 48 kHz interleaved stereo f32 output and checks it holds the listed spans of
// sound and then music, each span between silences of at least 50 ms:
// - <spans> is a comma list of <side>:<rms>:<ms>[:<slack ms>], side "both", "left" or
//   "right": every span lasts as long as expected (within 20 ms, or from 20 ms less to
//   <slack ms> more, first to last sample above 1e-3), every 10 ms window within it is
//   within 5 % of the expected RMS on each sounding channel, a silent channel stays at or
//   below 1e-3 throughout, and at least 100 ms of silence follows it;
// - the music (see music_check.h): track A (hz a) fades in, then `changes` cross-fades
//   alternate between B (hz b) and A, then the last track fades out, every fade lasting
//   about `fade ms`, at full volume `music amplitude`, with nothing else sounding, and at
//   least 100 ms of silence follow it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// What one span before the music should be.
struct Expected {
  bool left = true, right = true;  // the channels that sound
  double rms = 0;
  double ms = 0;
  double slack_ms = 20;  // how much longer it may last
};

bool ParseSpans(const char* text, std::vector<Expected>* out) {
  std::string list(text);
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = std::min(list.find(',', at), list.size());
    const std::string item = list.substr(at, end - at);
    Expected e;
    char side[8] = {};
    double slack = -1;
    const int got = std::sscanf(item.c_str(), "%7[a-z]:%lf:%lf:%lf", side, &e.rms, &e.ms, &slack);
    if (got < 3) return false;
    const std::string s(side);
    if (s == "left") {
      e.right = false;
    } else if (s == "right") {
      e.left = false;
    } else if (s != "both") {
      return false;
    }
    if (got == 4) e.slack_ms = slack;
    out->push_back(e);
    at = end + 1;
  }
  return !out->empty();
}

std::vector<Span> FindSpans(const std::vector<float>& left, const std::vector<float>& right) {
  std::vector<Span> spans;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) <= kSilence && std::fabs(right[i]) <= kSilence) continue;
    if (spans.empty() || i - spans.back().last > kGap) spans.push_back({i, i});
    spans.back().last = i;
  }
  return spans;
}

double WindowRms(const std::vector<float>& x, size_t w) {
  double sum = 0;
  for (size_t i = w; i < w + kWindow; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / kWindow);
}

int CheckSpan(const std::vector<float>& left, const std::vector<float>& right, const Span& s, const Expected& e) {
  int bad = 0;
  const std::vector<float>* channels[2] = {&left, &right};
  const bool sounds[2] = {e.left, e.right};
  const char* names[2] = {"left", "right"};
  for (int c = 0; c < 2; ++c) {
    const std::vector<float>& x = *channels[c];
    if (!sounds[c]) {
      float peak = 0;
      for (size_t i = s.first; i <= s.last; ++i) peak = std::max(peak, std::fabs(x[i]));
      if (peak > kSilence) {
        std::fprintf(stderr, "span at %.1f ms: the %s channel should be silent, peak %.4f\n", s.first / 48.0,
                     names[c], peak);
        ++bad;
      }
      continue;
    }
    for (size_t w = s.first; w + kWindow <= s.last + 1; w += kWindow) {
      const double r = WindowRms(x, w);
      if (std::fabs(r - e.rms) > 0.05 * e.rms) {
        std::fprintf(stderr, "%s window at %.1f ms: rms %.4f, expected %.4f\n", names[c], w / 48.0, r, e.rms);
        ++bad;
      }
    }
  }
  const double length_ms = (s.last + 1 - s.first) / 48.0;
  if (length_ms < e.ms - 20.0 || length_ms > e.ms + e.slack_ms) {
    std::fprintf(stderr, "span at %.1f ms lasts %.1f ms, expected %.1f\n", s.first / 48.0, length_ms, e.ms);
    ++bad;
  }
  std::printf("sound_smoke_check: %s%s span %.1f ms from %.1f ms\n", e.left ? "left" : "", e.right ? "right" : "",
              length_ms, s.first / 48.0);
  return bad;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Expected> expected;
  if (argc != 8 || !ParseSpans(argv[2], &expected)) {
    std::fprintf(stderr,
                 "usage: sound_smoke_check <file> <side:rms:ms[:slack],...> <hz a> <hz b> <music amplitude> "
                 "<fade ms> <changes>\n");
    return 2;
  }
  sound_smoke::MusicExpectation music;
  music.hz_a = std::atof(argv[3]);
  music.hz_b = std::atof(argv[4]);
  music.amplitude = std::atof(argv[5]);
  music.fade_ms = std::atof(argv[6]);
  music.changes = std::atoi(argv[7]);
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
  if (spans.size() != expected.size() + 1) {
    std::fprintf(stderr, "%zu spans of sound in %zu frames, expected %zu and the music\n", spans.size(), left.size(),
                 expected.size());
    for (const Span& s : spans) std::fprintf(stderr, "  %.1f - %.1f ms\n", s.first / 48.0, (s.last + 1) / 48.0);
    return 1;
  }
  int bad = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i < expected.size()) bad += CheckSpan(left, right, spans[i], expected[i]);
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
