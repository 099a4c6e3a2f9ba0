#include "music_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace sound_smoke {

namespace {

// Full volume is above 90 % of the amplitude, silence below 10 %.
constexpr double kHigh = 0.9;
constexpr double kLow = 0.1;
// A fade may be shorter or longer than asked by these factors: the fades step with the
// frames while the kit mixes in real time, and a loaded machine delays either.
constexpr double kFadeShortest = 0.6;
constexpr double kFadeLongest = 1.5;
// The two sides of a cross-fade are centred within this of each other.
constexpr double kCrossMs = 150.0;
// A full-volume level within this fraction of the amplitude.
constexpr double kLevelTolerance = 0.05;
// The amplitude of anything but the two tracks.
constexpr double kOtherMax = 0.02;

double Centre(double first_ms, long w) { return first_ms + (static_cast<double>(w) + 0.5) * 10.0; }

// Where the amplitude, linear between the centres of windows `w` and `w` + 1, crosses
// `level` (window -1 is the silence before the span).
double Crossing(const std::vector<double>& amplitude, double full, double first_ms, long w, double level) {
  const double n0 = w < 0 ? 0.0 : amplitude[static_cast<size_t>(w)] / full;
  const double n1 = amplitude[static_cast<size_t>(w + 1)] / full;
  const double t = n1 != n0 ? std::clamp((level - n0) / (n1 - n0), 0.0, 1.0) : 0.5;
  return Centre(first_ms, w) + 10.0 * t;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct Track {
  const char* name;
  std::vector<double> amplitude;
  std::vector<Fade> fades;
  std::vector<double> levels;
  int glitches = 0;
};

// The fades a track must show, in order: true = in, false = out.
struct Expected {
  std::vector<bool> rises;
};

}  // namespace

double ToneAmplitude(const float* x, size_t count, double hz) {
  const double w = 2.0 * std::numbers::pi * hz / static_cast<double>(kRate);
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < count; ++i) {
    const double s = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double re = s1 - s2 * std::cos(w);
  const double im = s2 * std::sin(w);
  return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
}

std::vector<Fade> FindFades(const std::vector<double>& amplitude, double full, double first_ms,
                            std::vector<double>* levels, int* glitches) {
  std::vector<Fade> fades;
  bool high = false;
  bool between = false;  // left the current side without reaching the other
  long last_side = -1;   // last window on the current side (-1: silence before the span)
  long run_start = 0;
  for (long w = 0; w < static_cast<long>(amplitude.size()); ++w) {
    const double n = amplitude[w] / full;
    const bool on_side = high ? n >= kHigh : n <= kLow;
    const bool on_other = high ? n <= kLow : n >= kHigh;
    if (on_side) {
      if (between) ++*glitches;
      between = false;
      last_side = w;
    } else if (on_other) {
      const double from = high ? kHigh : kLow, to = high ? kLow : kHigh;
      fades.push_back({!high, Crossing(amplitude, full, first_ms, last_side, from),
                       Crossing(amplitude, full, first_ms, w - 1, to)});
      if (high) levels->push_back(Median({amplitude.begin() + run_start, amplitude.begin() + last_side + 1}));
      high = !high;
      between = false;
      last_side = run_start = w;
    } else {
      between = true;
    }
  }
  if (high) levels->push_back(Median({amplitude.begin() + run_start, amplitude.end()}));
  return fades;
}

int CheckMusic(const float* x, size_t count, double first_ms, const MusicExpectation& e) {
  Track a{"A", {}, {}, {}, 0}, b{"B", {}, {}, {}, 0};
  int bad = 0;
  double worst_other = 0;
  for (size_t w = 0; w + kWindow <= count; w += kWindow) {
    const float* p = x + w;
    const double ea = ToneAmplitude(p, kWindow, e.hz_a), eb = ToneAmplitude(p, kWindow, e.hz_b);
    double energy = 0;
    for (size_t i = 0; i < kWindow; ++i) energy += static_cast<double>(p[i]) * p[i];
    // What the window holds beyond the two tracks: a third sound, a click or a cut.
    const double rest = std::sqrt(std::max(0.0, energy / kWindow - (ea * ea + eb * eb) / 2));
    worst_other = std::max({worst_other, rest, ToneAmplitude(p, kWindow, e.other_hz)});
    a.amplitude.push_back(ea);
    b.amplitude.push_back(eb);
  }
  if (worst_other > kOtherMax) {
    std::fprintf(stderr, "music: something else sounds with the tracks (amplitude %.4f)\n", worst_other);
    ++bad;
  }
  for (Track* t : {&a, &b}) {
    t->fades = FindFades(t->amplitude, e.amplitude, first_ms, &t->levels, &t->glitches);
    if (t->glitches != 0) {
      std::fprintf(stderr, "music: track %s changes volume %d times without fading through\n", t->name, t->glitches);
      ++bad;
    }
    for (double level : t->levels) {
      if (std::fabs(level - e.amplitude) > kLevelTolerance * e.amplitude) {
        std::fprintf(stderr, "music: track %s plays at %.4f, expected %.4f\n", t->name, level, e.amplitude);
        ++bad;
      }
    }
  }

  // A rises alone; change i fades out the track playing (A for even i) while the other
  // rises; the last track fades out alone.
  Expected want_a{{true}}, want_b;
  for (int i = 0; i < e.changes; ++i) {
    (i % 2 == 0 ? want_a : want_b).rises.push_back(false);
    (i % 2 == 0 ? want_b : want_a).rises.push_back(true);
  }
  (e.changes % 2 == 0 ? want_a : want_b).rises.push_back(false);
  for (auto [t, want] : {std::pair{&a, &want_a}, std::pair{&b, &want_b}}) {
    bool same = t->fades.size() == want->rises.size();
    for (size_t i = 0; same && i < t->fades.size(); ++i) same = t->fades[i].rise == want->rises[i];
    if (!same) {
      std::fprintf(stderr, "music: track %s fades", t->name);
      for (const Fade& f : t->fades) std::fprintf(stderr, " %s at %.0f ms", f.rise ? "in" : "out", f.mid_ms());
      std::fprintf(stderr, "; expected %zu fades\n", want->rises.size());
      return bad + 1;
    }
    for (const Fade& f : t->fades) {
      const double ms = f.estimated_ms();
      std::printf("music: track %s fades %s over %.0f ms around %.0f ms\n", t->name, f.rise ? "in" : "out", ms,
                  f.mid_ms());
      if (ms < kFadeShortest * e.fade_ms || ms > kFadeLongest * e.fade_ms) {
        std::fprintf(stderr, "music: track %s fades over %.0f ms, expected about %.0f\n", t->name, ms, e.fade_ms);
        ++bad;
      }
    }
  }
  for (int i = 0; i < e.changes; ++i) {
    const size_t k = static_cast<size_t>(i / 2);
    const Fade& out = i % 2 == 0 ? a.fades[1 + 2 * k] : b.fades[1 + 2 * k];
    const Fade& in = i % 2 == 0 ? b.fades[2 * k] : a.fades[2 + 2 * k];
    if (std::fabs(out.mid_ms() - in.mid_ms()) > kCrossMs) {
      std::fprintf(stderr, "music: change %d fades out around %.0f ms but in around %.0f ms\n", i + 1, out.mid_ms(),
                   in.mid_ms());
      ++bad;
    }
  }
  return bad;
}

}  // namespace sound_smoke
