#pragma once
// The two parts of the sound smoke run, over one sound layer and controller made by the
// sound start-up from the sample disc's configuration.
#include "smoke_frames.h"

namespace app::system {
class GameSoundController;
}

namespace sound_smoke {

// The listener of the positioned sounds: a camera at kCameraEye looking along +x with +y
// up (so its right is +z), as the world matrix of a look-at view.
inline constexpr float kCameraEye[3] = {2.0f, 1.0f, -3.0f};
void PlaceCameraListener();

// The sound layer alone with the cue sheet "system": a 500 ms tone that ends by itself,
// then a looping and a three-block cue silenced through a volume channel, then the tone
// placed 10 units to the right of the camera listener and then 10 units to its left.
// True when all held.
bool RunLayer(SmokeFrames& frames, app::system::GameSoundController* controller);

// The effect service with the system bank: the tone through a service play, a world play
// of the looping tone at the camera started paused (silent for 600 ms, then 400 ms after
// Resume), then music slots changing tracks (300 Hz, cross-fade to 500 Hz, back,
// fade-out). True when all held.
bool RunService(SmokeFrames& frames, zk::AssetManager* assets, app::system::EffectService* service,
                app::system::GameSoundController* controller);

}  // namespace sound_smoke
