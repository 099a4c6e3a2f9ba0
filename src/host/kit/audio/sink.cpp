// Where mixed frames go: nowhere (HOST_AUDIO=null, the default), SDL audio
// (HOST_AUDIO=sdl: 48 kHz stereo float, any SDL driver such as "dummy" or "disk"), or
// memory for tests.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host/kit/audio/detail.h"

#ifdef HOST_KIT_AUDIO_SDL
#include <SDL.h>
#endif

namespace host::kit::audio::detail {

namespace {

enum class Kind { kNull, kMemory, kSdl };

Kind g_kind = Kind::kNull;
bool g_memory_requested = false;
std::vector<float> g_memory;

#ifdef HOST_KIT_AUDIO_SDL
SDL_AudioDeviceID g_device = 0;
// Frames kept queued ahead of the device so that it never runs dry between ticks.
constexpr int64_t kQueueAheadFrames = kOutputRate / 16;

bool OpenSdl() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kOutputRate);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  SDL_AudioSpec have{};
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (g_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return true;
}

void CloseSdl() {
  // Lets the device play what is queued (at most a second) so the output keeps its tail.
  for (int i = 0; i < 1000 && SDL_GetQueuedAudioSize(g_device) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  SDL_CloseAudioDevice(g_device);
  g_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
#endif

}  // namespace

void SetMemorySink(bool on) { g_memory_requested = on; }

std::vector<float> TakeMemory() {
  std::vector<float> out;
  out.swap(g_memory);
  return out;
}

const char* SinkOpen() {
  g_memory.clear();
  g_kind = Kind::kNull;
  if (g_memory_requested) {
    g_kind = Kind::kMemory;
    return nullptr;
  }
  const char* env = std::getenv("HOST_AUDIO");
  if (env == nullptr || std::strcmp(env, "sdl") != 0) return nullptr;
#ifdef HOST_KIT_AUDIO_SDL
  if (OpenSdl()) {
    g_kind = Kind::kSdl;
    return nullptr;
  }
#endif
  return "audio: SDL audio is not available; mixing to no output";
}

void SinkClose() {
#ifdef HOST_KIT_AUDIO_SDL
  if (g_kind == Kind::kSdl) CloseSdl();
#endif
  g_kind = Kind::kNull;
}

void SinkWrite(const float* frames, uint32_t count) {
  switch (g_kind) {
    case Kind::kMemory:
      g_memory.insert(g_memory.end(), frames, frames + 2ull * count);
      break;
    case Kind::kSdl:
#ifdef HOST_KIT_AUDIO_SDL
      SDL_QueueAudio(g_device, frames, count * 2 * sizeof(float));
#endif
      break;
    case Kind::kNull:
      break;
  }
}

bool SinkPaced() { return g_kind == Kind::kSdl; }

int64_t SinkWantedFrames() {
#ifdef HOST_KIT_AUDIO_SDL
  if (g_kind == Kind::kSdl) {
    const int64_t queued = SDL_GetQueuedAudioSize(g_device) / (2 * sizeof(float));
    return kQueueAheadFrames - queued;
  }
#endif
  return -1;
}

}  // namespace host::kit::audio::detail
