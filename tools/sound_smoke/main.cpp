// sound_smoke: starts sound as the game does over the sample disc, from the sound
// configuration "sounds/project.zksndcnf" (the sound layer with its voice pools, then
// the game sound controller as the effect service's listener), and plays in real time:
// - on the sound layer, the cue sheet "system": the 500 ms tone plays and ends by itself,
//   the looping cue runs endless and the three-block cue follows a requested block (both
//   in category 8, silenced through a controller volume channel), then the tone placed
//   10 units to the right and then to the left of a camera listener;
// - through the effect service, with the system bank registered: the tone again, a world
//   play of the looping tone started paused (silent until Resume), then music on the
//   controller's slots, a 300 Hz track cross-fading to a 500 Hz track when a higher slot
//   takes the focus, back when it is given up, and a fade-out.
// So the output holds a tone, the right and left tones, a tone, the resumed loop, then
// the music. Exits 0 when every step held.
// HOST_AUDIO=sdl sends the mix to SDL audio; sound_smoke_check reads what SDL's disk
// driver wrote.
#include <cstdio>
#include <memory>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/startup/sound_startup.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/commands/render_command_queue.h"
#include "host/kit/fs/file_system.h"
#include "runtime/io/file_system.h"
#include "runtime/io/load_file.h"
#include "runtime/memory/allocator.h"
#include "smoke_runs.h"

namespace {

int g_errors = 0;

bool Run(void* configuration, uint64_t size) {
  using namespace sound_smoke;
  auto assets = std::make_unique<zk::AssetManager>(3, qor::memory::StaticAllocator());
  auto service = std::make_unique<app::system::EffectService>(64, 4, configuration, qor::memory::GlobalAllocator());
  app::system::GameSoundController* controller =
      app::system::InitSound(service.get(), configuration, size, 60.0f, qor::memory::GlobalAllocator());
  bool ok = controller != nullptr || Fail("the sound start-up made no controller");
  SmokeFrames frames(assets.get(), service.get());
  ok = ok && RunLayer(frames, controller);
  ok = ok && RunService(frames, assets.get(), service.get(), controller);
  app::system::ShutdownSound(service.get(), controller);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  service.reset();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  assets->manager()->StopArchives();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using sound_smoke::Fail;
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
  void* configuration = qor::io::LoadFile("sounds/project.zksndcnf", &size);
  bool ok = configuration != nullptr || Fail("no sound configuration \"sounds/project.zksndcnf\"");
  ok = ok && Run(configuration, size);
  qor::io::FreeLoadedFile(configuration);
  qor::io::FinalizeFileSystem();
  ok = ok && (g_errors == 0 || Fail("the kit reported errors"));
  if (ok) std::printf("sound_smoke: ok\n");
  return ok ? 0 : 1;
}
