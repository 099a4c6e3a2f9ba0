#pragma once
// Test seam of the audio runtime. Link host_kit_audio_testing.
#include <cstdint>
#include <vector>

#include "host/kit/audio/audio_kit.h"

namespace host::kit::audio::testing {

// With the manual clock on (set before Initialize) no server thread runs: server time
// passes only through Advance (thread model 0) or Advance then ExecuteMain (model 3).
void SetManualClock(bool on);
void Advance(uint32_t ms);

// Mixed output goes to memory instead of the HOST_AUDIO sink (set before Initialize).
void UseMemorySink(bool on);
// Interleaved stereo frames mixed since the last call.
std::vector<float> TakeMemorySamples();

// What the runtime stores but does not act on, and counters of calls that tests check.
struct PlayerInfo {
  float volume;
  float pitch;
  float parameter5;
  float bus_send[8];
  uint32_t aisac_id[8];
  float aisac_value[8];
  uint32_t aisac_count;
  uint32_t start_time_ms;
  uint32_t start_block;
  bool has_fader;
  int32_t fade_in_ms, fade_out_ms, start_offset_ms;
  uint32_t voice_pool;
  uint32_t volume_sets, pitch_sets, bus_sets, updates, stops, pauses, resumes, starts, prepares;
  char selector[32];
  char label[32];
  ListenerHandle listener;
  SourceHandle source;
};
PlayerInfo GetPlayerInfo(PlayerHandle player);

struct SourceInfo {
  Vector position, direction, velocity;
  float min_distance, max_distance;
  uint32_t updates;
  bool has_distances;  // set by SetSourceDistance; without, playbacks use the cue's pair
};
SourceInfo GetSourceInfo(SourceHandle source);

struct ListenerInfo {
  Vector position, forward, up, focus;
  float factor1, factor2;
  uint32_t updates;
};
ListenerInfo GetListenerInfo(ListenerHandle listener);

struct KitInfo {
  uint32_t main_steps;     // ExecuteMain calls
  uint32_t random_seed;
  char dsp_setting[32];    // last attached DSP bus setting
  char snapshot[32];       // last applied snapshot ("" for none)
  uint32_t snapshot_ms;
  float game_variables[64];
  uint32_t bandwidth_budgets;  // created and not destroyed
  uint32_t last_max_streams, last_max_bps;
  uint32_t voice_pools;
  uint32_t cue_sheets;
  uint32_t playbacks;      // live playback records
  uint64_t mixed_frames;
  char last_bank_path[256];  // wave bank of the last cue-sheet load ("" for none)
  int32_t last_bank_id;      // -1 when the last load named its bank by path
  Config config;
};
KitInfo GetKitInfo();
float GetCategoryVolume(uint32_t id);  // -1 for an id the project does not list

// RMS over every channel of interleaved frames.
double Rms(const float* samples, size_t count);

}  // namespace host::kit::audio::testing
