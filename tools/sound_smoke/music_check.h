#pragma once
// The music part of the sound smoke's output check: the amplitude of each music track
// in 10 ms windows (Goertzel at the track's frequency; the windows hold whole cycles of
// every tone used, so the tracks do not leak into each other), the fades found in them,
// and the checks that the tracks cross-fade.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sound_smoke {

inline constexpr size_t kRate = 48000;
inline constexpr size_t kWindow = 480;  // 10 ms

// The amplitude of the `hz` component of the `count` samples at `x` (mono).
double ToneAmplitude(const float* x, size_t count, double hz);

struct MusicExpectation {
  double hz_a = 0;       // the first track
  double hz_b = 0;       // the second track
  double amplitude = 0;  // of either track at full volume
  double fade_ms = 0;    // every fade and cross-fade
  int changes = 0;       // cross-fades, alternating A -> B, B -> A, ...
  double other_hz = 0;   // a frequency that must be absent (the tones before the music)
};

// A change of a track's amplitude between below 10 % and above 90 % of full volume.
struct Fade {
  bool rise = false;
  double start_ms = 0;  // where the amplitude left the old side
  double end_ms = 0;    // where it reached the new side
  double mid_ms() const { return (start_ms + end_ms) / 2; }
  // A linear fade spends 80 % of its time between the two sides.
  double estimated_ms() const { return (end_ms - start_ms) / 0.8; }
};

// The fades of a track's amplitude per window (`full` = full volume), starting from
// silence. `first_ms` is the time of window 0's start. `levels` receives the median of
// each full-volume run; `glitches` counts the times the amplitude left one side and came
// back to it without reaching the other.
std::vector<Fade> FindFades(const std::vector<double>& amplitude, double full, double first_ms,
                            std::vector<double>* levels, int* glitches);

// Checks the music span `x` (mono, `count` samples starting at `first_ms` of the output)
// against `e`: A fades in, then `changes` cross-fades, then the last track fades out;
// every fade lasts about `fade_ms`; full volume is `amplitude`; nothing else sounds.
// Prints what is wrong and answers the count of faults.
int CheckMusic(const float* x, size_t count, double first_ms, const MusicExpectation& e);

}  // namespace sound_smoke
