// sound_smoke: sets up the file system over the sample disc and the sound layer over
// the audio kit, plays the cue sheet "system" in real time and checks what the players
// report: the 500 ms tone plays and ends by itself, the looping cue runs endless, and
// the three-block cue follows a requested block. The loop and block cues play in
// category 8 at volume 0, so the output holds only the tone and then silence. Exits 0
// when all of that held. HOST_AUDIO=sdl sends the mix to SDL audio.
#include <chrono>
#include <cstdio>
#include <thread>

#include "effects_sound/sound/sound_layer.h"
#include "host/kit/fs/file_system.h"
#include "runtime/io/file_system.h"
#include "runtime/io/load_file.h"
#include "runtime/memory/allocator.h"

namespace {

using app::system::SoundLayer;
using app::system::SoundPlayerId;

constexpr float kFrame = 1.0f / 60.0f;
int g_errors = 0;

void Frame(SoundLayer* layer) {
  std::this_thread::sleep_for(std::chrono::microseconds(16667));
  layer->Update(kFrame);
}

// Runs frames until `done` holds or `limit_ms` have passed on the clock. The kit plays
// in real time while frames may run late on a loaded machine, so waits are bounded by
// time, not by a count of frames.
template <class Done>
bool FramesUntil(SoundLayer* layer, Done done, int64_t limit_ms) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(limit_ms)) return false;
    Frame(layer);
  }
  return true;
}

bool Fail(const char* what) {
  std::fprintf(stderr, "sound_smoke: %s\n", what);
  return false;
}

bool Run(SoundLayer* layer, int32_t bank) {
  // Silence first, so the output starts from a settled device.
  for (int i = 0; i < 6; ++i) Frame(layer);
  const SoundPlayerId tone = layer->Play(static_cast<uint32_t>(bank), 1, 0);
  if (layer->FindPlayer(tone) == nullptr) return Fail("the tone did not start");
  if (layer->FindPlayer(tone)->IsEndless()) return Fail("the tone reports no end");
  const auto start = std::chrono::steady_clock::now();
  const bool ended = FramesUntil(layer, [&] { return layer->FindPlayer(tone) == nullptr; }, 3000);
  const auto played = std::chrono::steady_clock::now() - start;
  if (!ended || played < std::chrono::milliseconds(450)) return Fail("the tone did not end after about 500 ms");

  layer->SetCategoryVolume(8, 0.0f);
  const SoundPlayerId loop = layer->Play(static_cast<uint32_t>(bank), 2, 0);
  const SoundPlayerId blocks = layer->Play(static_cast<uint32_t>(bank), 3, 0);
  app::system::SoundPlayer* b = layer->FindPlayer(blocks);
  if (layer->FindPlayer(loop) == nullptr || b == nullptr) return Fail("the loop or block cue did not start");
  if (!layer->FindPlayer(loop)->IsEndless()) return Fail("the loop cue reports an end");
  b->SetNextBlock(2);
  FramesUntil(layer, [&] { return layer->FindPlayer(blocks) == nullptr || b->GetCurrentBlock() == 2; }, 3000);
  if (layer->FindPlayer(blocks) == nullptr || b->GetCurrentBlock() != 2) return Fail("block 2 was not reached");
  if (layer->FindPlayer(loop) == nullptr) return Fail("the loop stopped by itself");
  layer->FindPlayer(loop)->Stop(0);
  if (!FramesUntil(layer, [&] { return layer->FindPlayer(blocks) == nullptr; }, 3000))
    return Fail("the block cue did not end");
  for (int i = 0; i < 6; ++i) Frame(layer);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* disc = argc > 1 ? argv[1] : VELDRAKE_DISC_DIR;
  qor::memory::Initialize();
  if (!qor::io::InitializeFileSystem(disc, false, nullptr)) return Fail("no file system"), 1;
  host::kit::fs::SetErrorCallback(
      [](void*, const char* message) {
        std::fprintf(stderr, "sound_smoke: kit error: %s\n", message);
        ++g_errors;
      },
      nullptr);
  uint64_t size = 0;
  void* image = qor::io::LoadFile("sounds/system.acb", &size);
  app::system::SoundVoicePoolDesc pool{app::system::kSoundCodecHca, 8, 2, 48000, 0, 0, 0, {}};
  app::system::SoundLayerSettings settings{};
  settings.server_frequency = 60.0f;
  settings.max_virtual_voices = 16;
  settings.project_file_path = "sounds/project.acf";
  settings.project_file_id = 0xFFFFFFFFu;
  settings.pools = &pool;
  settings.pool_count = 1;
  SoundLayer* layer = image != nullptr ? SoundLayer::Create(settings, qor::memory::GlobalAllocator()) : nullptr;
  bool ok = layer != nullptr || Fail("the sound layer could not start");
  const int32_t bank = ok ? layer->LoadCueSheetResource(image, size, "sounds/system.acb", 0xFFFFFFFFu) : -1;
  ok = ok && (bank >= 0 || Fail("the cue sheet did not load"));
  ok = ok && Run(layer, bank);
  SoundLayer::Destroy();
  qor::io::FreeLoadedFile(image);
  qor::io::FinalizeFileSystem();
  ok = ok && (g_errors == 0 || Fail("the kit reported errors"));
  if (ok) std::printf("sound_smoke: ok\n");
  return ok ? 0 : 1;
}
