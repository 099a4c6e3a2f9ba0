// sound_smoke_check <file> <tone rms> <tone ms>: reads 48 kHz interleaved stereo f32
// output and checks it holds one tone: every 10 ms window that lies within the tone
// (first to last sample above 1e-3) is within 5 % of the expected RMS, the tone lasts
// as long as expected (within 20 ms), and every window after it is below 1e-3.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sound_smoke_check <file> <tone rms> <tone ms>\n");
    return 2;
  }
  const double rms = std::atof(argv[2]);
  const double tone_ms = std::atof(argv[3]);
  FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return std::fprintf(stderr, "cannot read %s\n", argv[1]), 1;
  std::vector<float> samples;
  float buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, sizeof(float), 4096, f)) > 0) samples.insert(samples.end(), buffer, buffer + n);
  std::fclose(f);
  const size_t frames = samples.size() / 2;
  size_t first = frames, last = 0;
  for (size_t i = 0; i < frames; ++i) {
    if (std::fabs(samples[2 * i]) > 1e-3f || std::fabs(samples[2 * i + 1]) > 1e-3f) {
      if (first == frames) first = i;
      last = i;
    }
  }
  if (first == frames) return std::fprintf(stderr, "no tone in %zu frames\n", frames), 1;
  const size_t window = 480;
  auto window_rms = [&](size_t start) {
    double sum = 0;
    for (size_t i = 2 * start; i < 2 * (start + window); ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / (2.0 * window));
  };
  int bad = 0;
  for (size_t w = first; w + window <= last + 1; w += window) {
    const double r = window_rms(w);
    if (std::fabs(r - rms) > 0.05 * rms) {
      std::fprintf(stderr, "window at %.1f ms: rms %.4f, expected %.4f\n", w / 48.0, r, rms);
      ++bad;
    }
  }
  for (size_t w = last + 1; w + window <= frames; w += window) {
    const double r = window_rms(w);
    if (r >= 1e-3) {
      std::fprintf(stderr, "window at %.1f ms after the tone: rms %.5f\n", w / 48.0, r);
      ++bad;
    }
  }
  const double length_ms = (last + 1 - first) / 48.0;
  if (std::fabs(length_ms - tone_ms) > 20.0) {
    std::fprintf(stderr, "tone lasts %.1f ms, expected %.1f\n", length_ms, tone_ms);
    ++bad;
  }
  if (frames - last < 4800) {
    std::fprintf(stderr, "less than 100 ms of output after the tone\n");
    ++bad;
  }
  std::printf("sound_smoke_check: tone %.1f ms from %.1f ms, %d bad windows\n", length_ms, first / 48.0, bad);
  return bad == 0 ? 0 : 1;
}
