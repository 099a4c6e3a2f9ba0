// The sound layer part of the smoke: the cue sheet "system" played on the layer the
// sound start-up made, with frames stepped through the service as the game steps them,
// and positioned plays heard through a camera listener.
#include <chrono>

#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/sound/sound_layer.h"
#include "runtime/io/load_file.h"
#include "runtime/math/matrix_ops.h"
#include "smoke_runs.h"

namespace sound_smoke {

namespace {

using app::system::GameSoundController;
using app::system::SoundLayer;
using app::system::SoundPlayerId;

// Channel 7 feeds categories 30, 8 and 29: the loop and block cues play in category 8.
constexpr uint32_t kCategory8Channel = 7;

bool PlayCues(SmokeFrames& frames, SoundLayer* layer, GameSoundController* controller, uint32_t bank) {
  // Silence first, so the output starts from a settled device.
  frames.FramesFor(100);
  const SoundPlayerId tone = layer->Play(bank, 1, 0);
  if (layer->FindPlayer(tone) == nullptr) return Fail("the tone did not start");
  if (layer->FindPlayer(tone)->IsEndless()) return Fail("the tone reports no end");
  const auto start = std::chrono::steady_clock::now();
  const bool ended = frames.FramesUntil([&] { return layer->FindPlayer(tone) == nullptr; }, 3000);
  const auto played = std::chrono::steady_clock::now() - start;
  if (!ended || played < std::chrono::milliseconds(450)) return Fail("the tone did not end after about 500 ms");

  // The controller takes category 8 to 0 at its next update, before the cues start.
  controller->SetVolume(kCategory8Channel, 0.0f, 0.0f);
  frames.Frame();
  if (controller->output(GameSoundController::kCategory8) != 0.0f) return Fail("category 8 was not silenced");
  const SoundPlayerId loop = layer->Play(bank, 2, 0);
  const SoundPlayerId blocks = layer->Play(bank, 3, 0);
  app::system::SoundPlayer* b = layer->FindPlayer(blocks);
  if (layer->FindPlayer(loop) == nullptr || b == nullptr) return Fail("the loop or block cue did not start");
  if (!layer->FindPlayer(loop)->IsEndless()) return Fail("the loop cue reports an end");
  b->SetNextBlock(2);
  frames.FramesUntil([&] { return layer->FindPlayer(blocks) == nullptr || b->GetCurrentBlock() == 2; }, 3000);
  if (layer->FindPlayer(blocks) == nullptr || b->GetCurrentBlock() != 2) return Fail("block 2 was not reached");
  if (layer->FindPlayer(loop) == nullptr) return Fail("the loop stopped by itself");
  layer->FindPlayer(loop)->Stop(0);
  if (!frames.FramesUntil([&] { return layer->FindPlayer(blocks) == nullptr; }, 3000)) {
    return Fail("the block cue did not end");
  }
  frames.FramesFor(100);
  controller->SetVolume(kCategory8Channel, 1.0f, 0.0f);
  frames.Frame();
  return controller->output(GameSoundController::kCategory8) == 1.0f || Fail("category 8 was not restored");
}

// The tone 10 units to the right of the camera, then 10 to its left: one channel each,
// at the cue's linear attenuation (50 - 10) / 49.
bool PlayPositioned(SmokeFrames& frames, SoundLayer* layer, uint32_t bank) {
  PlaceCameraListener();
  const float e[3] = {kCameraEye[0], kCameraEye[1], kCameraEye[2]};
  for (const float side : {10.0f, -10.0f}) {
    const SoundPlayerId tone = layer->Play3D({e[0], e[1], e[2] + side}, {0, 0, 0}, bank, 1, 0);
    app::system::SoundPlayer* p = layer->FindPlayer(tone);
    if (p == nullptr || p->KitSource() == nullptr) return Fail("the positioned tone did not start");
    if (!frames.FramesUntil([&] { return layer->FindPlayer(tone) == nullptr; }, 3000)) {
      return Fail("the positioned tone did not end");
    }
    frames.FramesFor(150);
  }
  return true;
}

}  // namespace

void PlaceCameraListener() {
  qor::math::Matrix34 view, world;
  const qor::math::Vector3 eye{kCameraEye[0], kCameraEye[1], kCameraEye[2]};
  qor::math::MakeLookAtMatrix(view, eye, {0, 1, 0}, {eye.x + 1, eye.y, eye.z});
  if (qor::math::InvertAffineMatrix34(world, view)) SoundLayer::Get()->SetListenerTransform(world);
}

bool RunLayer(SmokeFrames& frames, GameSoundController* controller) {
  SoundLayer* layer = SoundLayer::Get();
  uint64_t size = 0;
  void* image = qor::io::LoadFile("sounds/system.acb", &size);
  if (image == nullptr) return Fail("no cue sheet \"sounds/system.acb\"");
  const int32_t bank = layer->LoadCueSheetResource(image, size, "sounds/system.acb", 0xFFFFFFFFu);
  const bool ok = (bank >= 0 || Fail("the cue sheet did not load")) &&
                  PlayCues(frames, layer, controller, static_cast<uint32_t>(bank)) &&
                  PlayPositioned(frames, layer, static_cast<uint32_t>(bank));
  if (bank >= 0) layer->ReleaseBank(static_cast<uint32_t>(bank));
  qor::io::FreeLoadedFile(image);
  return ok;
}

}  // namespace sound_smoke
