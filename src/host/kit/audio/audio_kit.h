#pragma once
// The kit's audio runtime: a project (categories, AISAC controls, DSP bus settings), voice
// pools, cue sheets with their wave banks, players with optional faders, one 3-D listener
// and 3-D sources, mixed to a sink (none, memory, or SDL audio; HOST_AUDIO=null|sdl).
//
// Formats are our own (kit_formats.h): project "HKAP", cue sheet "HKCS", wave bank "HKWB"
// with 16-bit PCM waves. The server runs at the server frequency on its own thread
// (thread model 0) or inside ExecuteMain (thread model 3); under the manual clock of
// testing.h it runs only inside testing::Advance or ExecuteMain.
//
// Not done by this runtime: ADX, HCA and HCA-MX decoding, AISAC curves, bus sends, DSP
// effects, snapshots, game variables, streaming bandwidth (all stored and readable in
// testing.h) and voice-limit groups.
#include <cstdint>

#include "host/kit/fs/file_system.h"

namespace host::kit::audio {

using AllocateFn = void* (*)(void* user, uint32_t size);
using FreeFn = void (*)(void* user, void* pointer);

struct Vector {
  float x, y, z;
};

enum CodecKind : uint32_t { kCodecAdx = 0, kCodecHca = 1, kCodecHcaMx = 2 };

// Player statuses.
inline constexpr int32_t kStatusStopped = 0;
inline constexpr int32_t kStatusPreparing = 1;
inline constexpr int32_t kStatusPlaying = 2;
inline constexpr int32_t kStatusPlayEnd = 3;
inline constexpr int32_t kStatusError = 4;

inline constexpr uint32_t kInvalidPlayback = 0xFFFFFFFFu;
inline constexpr uint32_t kNoBlock = 0xFFFFFFFFu;
inline constexpr uint32_t kOutputRate = 48000;

// Resume modes.
inline constexpr int32_t kResumePaused = 1;
inline constexpr int32_t kResumePrepared = 2;

struct ProjectInfo {
  uint32_t voice_limit_groups;
  uint32_t categories;
  uint32_t categories_per_playback;
};

struct Config {
  uint32_t thread_model = 0;  // 0: own server thread; 3: server work inside ExecuteMain
  float server_frequency = 60.0f;
  uint32_t max_virtual_voices = 16;
  uint32_t max_voice_limit_groups = 16;
  uint32_t max_categories = 16;
  uint32_t categories_per_playback = 4;
  float renderer_frequency = 60.0f;
  float hca_mx_frequency = 60.0f;
  uint32_t hca_mx_mixers = 1;
  uint32_t hca_mx_voices = 16;
};

struct VoicePoolConfig {
  uint32_t identifier = 0;
  int32_t voices = 8;
  uint32_t max_channels = 2;
  uint32_t max_sampling_rate = kOutputRate;
  bool streaming = false;
  uint32_t renderer_type = 2;  // ADX and HCA only
  uint32_t decode_latency = 0;
};

struct BandwidthConfig {
  uint32_t identifier = 0;
  uint32_t max_streams = 0;
  uint32_t max_bps = 0;
  uint32_t reserved0 = 0, reserved1 = 0;
  uint32_t securement_buffers = 4;
};

// Player creation record; playing_time_tracking 1 lets GetPlayingTime answer.
struct PlayerConfig {
  uint32_t word0 = 0;
  uint32_t word1 = 1;
  uint32_t word2 = 0;
  uint32_t playing_time_tracking = 1;
  uint32_t audio_synced_timer = 0;
};

inline constexpr uint32_t kCueCategoryCount = 16;
struct CueInfo {
  uint16_t categories[kCueCategoryCount];  // used entries, then 0xFFFF
  float min_distance;
  float max_distance;
};

struct VoicePool;
struct CueSheet;
struct Player;
struct Listener;
struct Source;
using VoicePoolHandle = VoicePool*;
using CueSheetHandle = CueSheet*;
using PlayerHandle = Player*;
using ListenerHandle = Listener*;
using SourceHandle = Source*;

using BlockTransitionFn = void (*)(void* user, uint32_t playback, uint32_t block);

// Allocation hooks; set before Initialize. Without an allocator the kit uses the C heap.
// Errors go to the file-access kit's error callback, the kit's single one.
void SetAllocator(AllocateFn allocate, FreeFn free, void* user);

// Reads the project's facts; false for data that is not a valid project.
bool GetProjectInfo(const void* data, uint64_t size, ProjectInfo* info);

bool Initialize(const Config& config);
void Finalize();
bool IsInitialized();
void SetRandomSeed(uint32_t seed);
// Thread model 3: runs the server for the time passed since the last call.
void ExecuteMain();

// The data must stay valid until UnregisterProject.
bool RegisterProject(const void* data, uint64_t size);
void UnregisterProject();

VoicePoolHandle CreateVoicePool(CodecKind kind, const VoicePoolConfig& config);
void DestroyVoicePool(VoicePoolHandle pool);
uint32_t EstimateBitRate(CodecKind kind, uint32_t channels, uint32_t sampling_rate);
int32_t CreateBandwidthBudget(const BandwidthConfig& config);  // -1 on failure
void DestroyBandwidthBudget(int32_t id);

void AttachDspBusSetting(const char* name);
void ApplyDspBusSnapshot(const char* name, uint32_t ms);
void SetCategoryVolumeById(uint32_t id, float volume);
void SetGameVariableById(uint16_t id, float value);

// The cue-sheet data stays owned by the caller. The wave bank is read whole: a name the
// binder finds, else a loose file at that path; null or empty: no wave bank.
CueSheetHandle LoadCueSheet(const void* data, uint64_t size, fs::BinderHandle binder, const char* wave_bank_path);
CueSheetHandle LoadCueSheetWithBankId(const void* data, uint64_t size, fs::BinderHandle binder, uint16_t wave_bank_id);
// Stops the sheet's playbacks and frees it.
void ReleaseCueSheet(CueSheetHandle sheet);
bool IsCueSheetReleasable(CueSheetHandle sheet);
bool GetCueInfo(CueSheetHandle sheet, uint32_t cue, CueInfo* info);
int32_t GetCuePriority(CueSheetHandle sheet, uint32_t cue);  // negative: no such cue
int64_t GetCueLength(CueSheetHandle sheet, uint32_t cue);    // ms; -1 for an endless cue

ListenerHandle CreateListener();
void DestroyListener(ListenerHandle listener);
void SetListenerPosition(ListenerHandle listener, const Vector& position);
// The listener's frame is left-handed: its right is up x forward (facing +z with +y up,
// +x is to the right).
void SetListenerOrientation(ListenerHandle listener, const Vector& forward, const Vector& up);
void SetListenerFocusPoint(ListenerHandle listener, const Vector& focus);
void SetListenerFactor1(ListenerHandle listener, float value);
void SetListenerFactor2(ListenerHandle listener, float value);
void UpdateListener(ListenerHandle listener);

SourceHandle CreateSource();
// False, the source kept, while a player still has it set.
bool DestroySource(SourceHandle source);
void SetSourcePosition(SourceHandle source, const Vector& position);
void SetSourceOrientation(SourceHandle source, const Vector& direction);
void SetSourceVelocity(SourceHandle source, const Vector& velocity);
// Full level up to the minimum distance, silent from the maximum, linear between; a source
// that never had its distances set uses those of the playing cue.
void SetSourceDistance(SourceHandle source, float min_distance, float max_distance);
void UpdateSource(SourceHandle source);

PlayerHandle CreatePlayer(const PlayerConfig& config);
void DestroyPlayer(PlayerHandle player);
// Called on the server thread when a playback enters a block; null removes it.
void SetBlockTransitionCallback(PlayerHandle player, BlockTransitionFn callback, void* user);
void SetVoicePoolIdentifier(PlayerHandle player, uint32_t identifier);
int32_t GetStatus(PlayerHandle player);
int64_t GetPlayingTime(PlayerHandle player);  // ms; -1 when not tracked or nothing played
// Paused by the user or waiting prepared.
bool IsPaused(PlayerHandle player);
// The user's pause, on a prepared playback too; kResumePaused ends it, kResumePrepared
// ends only the prepare wait.
void Pause(PlayerHandle player, bool pause);
void Resume(PlayerHandle player, int32_t mode);
void ResetParameters(PlayerHandle player);
void SetSelectorLabel(PlayerHandle player, const char* selector, const char* label);
void SetCue(PlayerHandle player, CueSheetHandle sheet, uint32_t cue);
uint32_t Start(PlayerHandle player);    // playback id or kInvalidPlayback
uint32_t Prepare(PlayerHandle player);  // as Start; the playback waits paused once ready
void Stop(PlayerHandle player);
void SetVolume(PlayerHandle player, float volume);
void SetPitch(PlayerHandle player, float cents);
void SetParameter(PlayerHandle player, uint32_t id, float value);
void SetAisacControlById(PlayerHandle player, uint32_t id, float value);
void SetBusSendLevel(PlayerHandle player, uint32_t bus, float level);
void SetStartTime(PlayerHandle player, uint32_t ms);
void SetStartBlock(PlayerHandle player, uint32_t block);
void SetListener(PlayerHandle player, ListenerHandle listener);
void SetSource(PlayerHandle player, SourceHandle source);
// Makes the player's parameters audible on one running playback.
void UpdatePlayback(PlayerHandle player, uint32_t playback);
void AttachFader(PlayerHandle player);
void SetFaderFadeInTime(PlayerHandle player, int32_t ms);
void SetFaderFadeOutTime(PlayerHandle player, int32_t ms);
void SetFaderStartOffset(PlayerHandle player, int32_t ms);

int32_t GetPlaybackStatus(uint32_t playback);  // kStatusStopped for unknown ids
uint32_t GetPlaybackCurrentBlock(uint32_t playback);
void SetPlaybackNextBlock(uint32_t playback, uint32_t block);
bool GetPlaybackSamples(uint32_t playback, int64_t* samples, int32_t* sampling_rate);

}  // namespace host::kit::audio
