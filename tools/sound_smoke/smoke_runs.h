#pragma once
// The two parts of the sound smoke run, over one sound layer and controller made by the
// sound start-up from the sample disc's configuration.
#include "smoke_frames.h"

namespace app::system {
class GameSoundController;
}

namespace sound_smoke {

// The sound layer alone with the cue sheet "system": a 500 ms tone that ends by itself,
// then a looping and a three-block cue silenced through a volume channel. True when all
// held.
bool RunLayer(SmokeFrames& frames, app::system::GameSoundController* controller);

// The effect service with the system bank: the tone through a service play, then music
// slots changing tracks (300 Hz, cross-fade to 500 Hz, back, fade-out). True when all held.
bool RunService(SmokeFrames& frames, zk::AssetManager* assets, app::system::EffectService* service,
                app::system::GameSoundController* controller);

}  // namespace sound_smoke
