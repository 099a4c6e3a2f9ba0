// User-interface motion images: the player accepts or refuses an image without reading
// outside it, plays it with every channel bound (values written only to the bound
// targets), seeks and queries it, and frees its state block.
#include <cstring>
#include <vector>

#include "runtime/memory/allocator.h"
#include "support/fuzz_check.h"
#include "ui/controls/ui_motion_player.h"

namespace {

struct Targets {
  uint32_t values[4][16];
};

Targets* g_targets = nullptr;

void Write(const void* value, void* target) {
  FUZZ_CHECK(fuzz::Inside(target, 4, g_targets, sizeof(Targets)));
  std::memcpy(target, value, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so reads past the end are caught.
  std::vector<uint8_t> image(data, data + size);
  Targets targets{};
  g_targets = &targets;
  ext::ui::UiMotionPlayer player;
  const bool ok = player.SetMotion(image.data(), image.size(), qor::memory::GlobalAllocator());
  FUZZ_CHECK(ok == player.has_motion());
  for (uint32_t c = 0; c < 16; ++c) {
    player.BindChannel(c, (c & 1) != 0 ? ext::ui::UiMotionPlayer::kInt : ext::ui::UiMotionPlayer::kFloat, &Write,
                       nullptr);
    for (uint32_t n = 0; n < 4; ++n) player.BindTarget(n, c, &targets.values[n][c]);
  }
  for (uint32_t i = 0; i < player.GetColourNodeCount() && i < 4; ++i) {
    player.BindTarget(player.GetColourNode(i), 15, &targets.values[i][15]);
  }
  player.SetSpeed(size % 2 != 0 ? 2.0f : 7.5f);
  for (int i = 0; i < 24; ++i) {
    player.Update(1.0f);
    if (i == 8) player.SetTime(size > 0 ? float(data[0]) - 16.0f : 3.0f);
    if (i == 16) {
      player.SetLoop(true);
      player.RearmTracks();
      player.SetTime(0.5f);
    }
  }
  (void)player.HasTrack(1, 0, 0);
  (void)player.HasTrack(2, 1, 2);
  if (!ok) FUZZ_CHECK(!player.HasTrack(2, 0, 0));
  player.Release();
  g_targets = nullptr;
  return 0;
}
