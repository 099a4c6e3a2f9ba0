#pragma once
// Shared state of the audio runtime, guarded by State::lock.
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/kit/audio/audio_kit.h"
#include "host/kit/audio/kit_formats.h"
#include "host/kit/audio/mixer.h"
#include "host/kit/audio/testing.h"

namespace host::kit::audio::detail {

void* Alloc(uint64_t size);
void Release(void* p);

// std containers whose storage comes from the kit's allocator hooks.
template <typename T>
struct KitAllocator {
  using value_type = T;
  KitAllocator() = default;
  template <typename U>
  KitAllocator(const KitAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(Alloc(n * sizeof(T))); }
  void deallocate(T* p, size_t) { Release(p); }
  template <typename U>
  bool operator==(const KitAllocator<U>&) const { return true; }
};
template <typename T>
using Vec = std::vector<T, KitAllocator<T>>;

}  // namespace host::kit::audio::detail

namespace host::kit::audio {

struct VoicePool {
  CodecKind kind;
  VoicePoolConfig config;
  int32_t audible = 0;  // playbacks heard in the current mix
};

struct CueSheet {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint32_t cue_count = 0;
  uint8_t* bank = nullptr;  // owned wave bank image, or null
  uint64_t bank_size = 0;
  float* samples = nullptr;  // the bank decoded: sample i of the image's 16-bit words
};

struct Listener {
  Vector position{}, forward{0, 0, -1}, up{0, 1, 0}, focus{};
  float factor1 = 0, factor2 = 0;
  // Values set since the last update take effect together.
  Vector pending_position{}, pending_forward{0, 0, -1}, pending_up{0, 1, 0}, pending_focus{};
  float pending_factor1 = 0, pending_factor2 = 0;
  uint32_t updates = 0;
};

struct Source {
  testing::SourceInfo info{};
  testing::SourceInfo pending{};
  uint32_t attached = 0;  // players that have it set
};

// Parameters a player copies into a playback at its start and at UpdatePlayback.
struct Params {
  float volume = 1.0f;
  float pitch = 0.0f;
  float parameter5 = 0.0f;
};

struct Player;

struct Playback {
  uint32_t id = kInvalidPlayback;
  Player* player = nullptr;
  CueSheet* sheet = nullptr;
  format::Cue cue{};
  format::Wave wave{};
  const float* samples = nullptr;  // the wave's decoded samples
  int32_t status = kStatusStopped;
  bool paused = false;         // the user's pause
  bool prepare = false;        // waits once ready
  bool prepare_ready = false;  // a prepared playback that has not been resumed: held
  Params params;
  uint32_t block = 0;
  uint32_t next_block = kNoBlock;
  double position = 0;
  int64_t played_frames = 0;
  int64_t delay_frames = 0;   // fader start offset still to wait
  float fade = 1.0f;          // fader gain
  float fade_step = 0.0f;     // per output frame; negative while fading out
  bool fading_out = false;
};

struct Player {
  PlayerConfig config;
  BlockTransitionFn callback = nullptr;
  void* user = nullptr;
  uint32_t pool = 0;
  Params params;
  testing::PlayerInfo info{};
  CueSheet* sheet = nullptr;
  uint32_t cue = 0;
  Listener* listener = nullptr;
  Source* source = nullptr;
  Playback* current = nullptr;  // the newest playback, or null
};

struct Transition {
  Player* player;
  uint32_t playback;
  uint32_t block;
};

}  // namespace host::kit::audio

namespace host::kit::audio::detail {

struct State {
  std::mutex lock;
  std::mutex callback_lock;  // held while block-transition callbacks run
  bool initialized = false;
  Config config{};
  AllocateFn allocate = nullptr;
  FreeFn free = nullptr;
  void* user = nullptr;

  const void* project = nullptr;
  uint64_t project_size = 0;
  format::ProjectView project_view{};
  Vec<float> category_volumes;

  Vec<Player*> players;
  Vec<CueSheet*> sheets;
  Vec<VoicePool*> pools;
  Vec<Source*> sources;
  Vec<Playback> playbacks;  // max virtual voices records
  Listener* listener = nullptr;
  uint32_t next_playback_id = 1;

  testing::KitInfo info{};
  Vec<float> mix;           // one tick of stereo frames
  Vec<Transition> transitions;
  double frame_carry = 0;
  int64_t last_ticks = 0;
  double pending_ms = 0;    // part of a tick not run yet
  double clock_ms = 0;      // manual clock, thread model 3: time waiting for ExecuteMain
};

State& S();
// Reports through the file kit's error callback; never called with the lock held.
void ReportError(const char* message);

// Server work for `frames` output frames: preparation, mixing into the sink, ends and
// fades. Expects the lock held; transitions collect in S().transitions.
void RunFrames(uint32_t frames);
// Runs `ms` of server time in ticks of the server frequency (lock held).
void RunMs(double ms);
// Calls the collected block-transition callbacks; takes and releases the locks itself.
void DeliverTransitions();
bool ManualClock();
void SetManualClockFlag(bool on);
bool LookupCue(CueSheet* sheet, uint32_t cue, format::Cue* out);
void SetMemorySink(bool on);
std::vector<float> TakeMemory();

Playback* FindPlayback(uint32_t id);
void EndPlayback(Playback* p);

// Sinks.
// Null, or the message to report once the lock is released.
const char* SinkOpen();
void SinkClose();
void SinkWrite(const float* frames, uint32_t count);
// Frames the sink wants now (SDL: to keep its queue filled); -1 when it sets no pace.
int64_t SinkWantedFrames();
bool SinkPaced();

// Server thread of thread model 0 with the real clock.
void StartServer();
void StopServer();

}  // namespace host::kit::audio::detail
