// The effect service part of the smoke: the system bank registered with the service, a
// service play, a world play started paused, and the music slots of the game sound controller changing tracks, so
// the output shows the slots' 0.5 s leave and enter fades as cross-fades.
#include <chrono>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "engine/assets/asset_manager.h"
#include "host/kit/audio/audio_kit.h"
#include "runtime/name_hash.h"
#include "smoke_runs.h"

namespace sound_smoke {

namespace {

using app::system::EffectHandle;
using app::system::EffectService;
using app::system::GameSoundController;

constexpr uint32_t kGroup = 0;
constexpr uint32_t kTone = 0x64;     // 500 ms, 1 kHz
constexpr uint32_t kLoop = 0xC8;     // looping 440 Hz, category 8
constexpr int64_t kPausedMs = 600;   // the paused world play's wait
constexpr int64_t kResumedMs = 400;  // and how long it then plays
constexpr uint32_t kMusicA = 0x190;  // looping 300 Hz
constexpr uint32_t kMusicB = 0x1F4;  // looping 500 Hz
// Slot 0 outranks slot 1: activating it takes the focus, deactivating gives it back.
constexpr uint32_t kHighSlot = 0;
constexpr uint32_t kLowSlot = 1;
// How long each track plays steadily between changes.
constexpr int64_t kSteadyMs = 900;
// A change is over once the leaving sound is gone: its 0.5 s fade plus slack for late frames.
constexpr int64_t kChangeLimitMs = 2000;

// A copy of slot `k`'s current track.
app::system::MusicTrack SlotTrack(GameSoundController* controller, uint32_t k) {
  qor::async::ScopedCriticalSection hold(controller->music().lock());
  const app::system::MusicSlot& s = controller->music().slot(k);
  return s.tracks[s.current];
}
EffectHandle SlotSound(GameSoundController* controller, uint32_t k) { return SlotTrack(controller, k).handle; }

// Slot `k` holds `sound_id` on its current track and its player plays.
bool Plays(EffectService* service, GameSoundController* controller, uint32_t k, uint32_t sound_id) {
  const app::system::MusicTrack t = SlotTrack(controller, k);
  app::system::EffectReference ref = service->GetInstance(t.handle);
  return t.sound_id == sound_id && ref && ref.player != nullptr && ref.player->IsPlaying();
}

bool Live(EffectService* service, EffectHandle h) { return static_cast<bool>(service->GetInstance(h)); }

bool PlayTone(SmokeFrames& frames, EffectService* service) {
  frames.FramesFor(150);
  EffectHandle h;
  service->PlaySound2D(h, kGroup, kTone);
  if (h.null()) return Fail("the service did not play the tone");
  const auto start = std::chrono::steady_clock::now();
  if (!frames.FramesUntil([&] { return !Live(service, h); }, 3000)) return Fail("the service's tone did not end");
  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(450)) {
    return Fail("the service's tone ended early");
  }
  frames.FramesFor(150);
  return true;
}

// A world play of the looping tone at the camera, asked to start paused: it must stay
// paused and silent past its start delay, and play once resumed.
bool PlayPausedWorldSound(SmokeFrames& frames, EffectService* service) {
  PlaceCameraListener();
  auto paused = [](void*, app::system::EffectPlayOptions* o) { o->start_paused = 1; };
  int context = 0;
  EffectHandle h;
  service->PlaySoundEventEx(h, kGroup, kLoop, kCameraEye, qor::math::Quaternion{0, 0, 0, 1}, {&context, paused});
  if (h.null()) return Fail("the service did not play the paused world sound");
  frames.FramesFor(kPausedMs);
  app::system::SoundPlayer* player = service->GetInstance(h).player;
  if (player == nullptr || player->KitSource() == nullptr) return Fail("the world sound has no positioned player");
  if (!host::kit::audio::IsPaused(player->KitPlayer()) || player->GetPlayTimeMs() != 0) {
    return Fail("the world sound started paused played anyway");
  }
  service->Resume(h, 0.0f);
  frames.FramesFor(kResumedMs);
  if (!player->IsPlaying() || player->GetPlayTimeMs() <= 0) return Fail("the world sound did not play after Resume");
  service->Stop(h, 0.0f);
  if (!frames.FramesUntil([&] { return !Live(service, h); }, 1000)) return Fail("the world sound did not stop");
  frames.FramesFor(150);
  return true;
}

// Waits until slot `k` plays `sound_id` and the sound `leaving` is gone.
bool ChangeTo(SmokeFrames& frames, EffectService* service, GameSoundController* controller, uint32_t k,
              uint32_t sound_id, EffectHandle leaving, const char* what) {
  const bool done = frames.FramesUntil(
      [&] {
        return controller->music().audible() == k && Plays(service, controller, k, sound_id) &&
               !Live(service, leaving);
      },
      kChangeLimitMs);
  return done || Fail(what);
}

bool PlayMusic(SmokeFrames& frames, EffectService* service, GameSoundController* controller) {
  controller->ActivateMusicSlot(kLowSlot);
  controller->PlayMusicSlot(kLowSlot, kMusicA, 0.0f, kGroup);
  if (!ChangeTo(frames, service, controller, kLowSlot, kMusicA, {}, "music A did not start")) return false;
  frames.FramesFor(kSteadyMs);

  // The higher slot takes the focus: A leaves over 0.5 s while B enters over 0.5 s.
  const EffectHandle a = SlotSound(controller, kLowSlot);
  controller->PlayMusicSlot(kHighSlot, kMusicB, 0.0f, kGroup);
  controller->ActivateMusicSlot(kHighSlot);
  if (!ChangeTo(frames, service, controller, kHighSlot, kMusicB, a, "the change to music B did not happen")) {
    return false;
  }
  // The left slot remembers how far A had played (its fade-in and the steady part).
  if (SlotTrack(controller, kLowSlot).resume_time < static_cast<float>(kSteadyMs) / 1000.0f) {
    return Fail("the left slot did not remember where music A was");
  }
  frames.FramesFor(kSteadyMs);

  // Back to the lower slot: B leaves while A comes back where it was left.
  const EffectHandle b = SlotSound(controller, kHighSlot);
  controller->DeactivateMusicSlot(kHighSlot);
  if (!ChangeTo(frames, service, controller, kLowSlot, kMusicA, b, "music A did not come back")) return false;
  frames.FramesFor(kSteadyMs);

  const EffectHandle back = SlotSound(controller, kLowSlot);
  controller->StopMusicSlot(kLowSlot, 0.5f);
  if (!frames.FramesUntil([&] { return !Live(service, back); }, kChangeLimitMs)) return Fail("the music did not stop");
  frames.FramesFor(300);
  return true;
}

}  // namespace

bool RunService(SmokeFrames& frames, zk::AssetManager* assets, EffectService* service,
                GameSoundController* controller) {
  zk::AssetHandle bank = 0;
  assets->RequestAsset(&bank, "sounds/c03b3496.zksnd", nullptr);
  frames.FramesUntil([&] { return !assets->IsAssetLoading(bank); }, 5000);
  const uint32_t name = qor::util::NameHash("system");
  service->RegisterEffectData(kGroup, name, &bank, nullptr);
  bool ok = service->sound_bank_count() == 1 || Fail("the system bank did not register");
  ok = ok && PlayTone(frames, service) && PlayPausedWorldSound(frames, service) &&
       PlayMusic(frames, service, controller);

  service->ReleaseAll();
  service->UnregisterEffectData(kGroup, name);
  const bool released = frames.FramesUntil(
      [&] { return service->sound_bank_count() == 0 && service->IsSoundIdle(); }, 3000);
  ok = ok && (released || Fail("the system bank was not released"));
  assets->ReleaseAsset(bank);
  frames.Frame();
  return ok;
}

}  // namespace sound_smoke
