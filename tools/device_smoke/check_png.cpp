// device_smoke_check FILE R G B A: exit 0 when every pixel of the PNG is (R, G, B, A)
// within 1, else 1 with the first differing pixel on stderr.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/gpu/screenshot.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: device_smoke_check FILE R G B A\n");
    return 2;
  }
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  if (!host::gpu::ReadPng(argv[1], &w, &h, &rgba) || w == 0 || h == 0) {
    std::fprintf(stderr, "device_smoke_check: cannot read %s\n", argv[1]);
    return 1;
  }
  int want[4];
  for (int c = 0; c < 4; ++c) want[c] = std::atoi(argv[2 + c]);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (int c = 0; c < 4; ++c) {
      int diff = static_cast<int>(rgba[i + c]) - want[c];
      if (diff < -1 || diff > 1) {
        std::fprintf(stderr, "device_smoke_check: pixel %zu is (%u, %u, %u, %u)\n", i / 4, rgba[i], rgba[i + 1],
                     rgba[i + 2], rgba[i + 3]);
        return 1;
      }
    }
  }
  std::printf("device_smoke_check: %ux%u, every pixel (%d, %d, %d, %d)\n", w, h, want[0], want[1], want[2], want[3]);
  return 0;
}
