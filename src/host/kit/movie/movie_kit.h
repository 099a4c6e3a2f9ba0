#pragma once
// The kit's movie player: plays "HKMV" containers (raw or zlib-packed YUV 4:2:0 frames)
// found through a file-access binder or on disk.
//
// A player steps its statuses inside ExecuteMain: DecodeHeader then 2 (header read);
// Prepare then 3, and 4 once the first frame is decoded; Start then 5; 6 after the last
// frame of the last file; 7 for a bad container; Stop then 0. Playback time runs from
// host::os::PerfCounter, latched by SyncMasterTimer. The kit runs no threads of its own:
// a player is used from one thread at a time.
#include <cstdint>

#include "host/kit/fs/file_system.h"

namespace host::kit::movie {

using host::kit::fs::AllocateFn;
using host::kit::fs::FreeFn;

inline constexpr int32_t kStatusStopped = 0;
inline constexpr int32_t kStatusHeaderPending = 1;
inline constexpr int32_t kStatusHeaderDecoded = 2;
inline constexpr int32_t kStatusPreparing = 3;
inline constexpr int32_t kStatusReady = 4;
inline constexpr int32_t kStatusPlaying = 5;
inline constexpr int32_t kStatusPlayEnd = 6;
inline constexpr int32_t kStatusError = 7;

struct LibraryConfig {
  uint32_t max_decoders = 1;
  uint32_t reserved = 0;
  uint32_t version = 0;  // accepted as given
};

struct Player;
using MoviePlayerHandle = Player*;
// Called inside ExecuteMain when the current file has been consumed; the callee may
// hand over the next file with SetFile or SetContentId.
using FileRequestFn = void (*)(void* user, MoviePlayerHandle player);

struct MovieInfo {
  bool playable = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fps_milli = 0;
  uint32_t frames = 0;
};

struct FrameInfo {
  int32_t frame_id = -1;  // -1: no frame
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t display_time_us = 0;
  uint32_t slot = 0;  // the kit's buffer that holds the frame
};

struct PlaneDst {
  uint8_t* data = nullptr;
  uint32_t pitch = 0;  // bytes from one row to the next
  uint64_t size = 0;   // bytes available at data
};

// Every byte the kit allocates comes from these hooks (the C heap without them).
void SetAllocator(AllocateFn allocate, FreeFn free, void* user);
bool InitializeLibrary(const LibraryConfig& config);
void FinalizeLibrary();
bool IsLibraryInitialized();
void SetLibraryOption(uint32_t key, uint32_t value);  // recorded only

// Null before InitializeLibrary, with max_decoders players alive, or when memory fails.
MoviePlayerHandle CreatePlayer();
void DestroyPlayer(MoviePlayerHandle player);
void SetPlayerOption(MoviePlayerHandle player, uint32_t key, uint32_t value);  // recorded only

// The next file to read: a name the binder finds (packs, bound files), else a path on
// disk; or an id the binder finds. Paths of 256 characters or more are refused.
bool SetFile(MoviePlayerHandle player, fs::BinderHandle binder, const char* path);
void SetContentId(MoviePlayerHandle player, fs::BinderHandle binder, uint32_t id);
void SetFileRequestCallback(MoviePlayerHandle player, FileRequestFn callback, void* user);
// Loops the current file inside the decoder.
void SetLoop(MoviePlayerHandle player, bool loop);

void DecodeHeader(MoviePlayerHandle player);
void Prepare(MoviePlayerHandle player);
void Start(MoviePlayerHandle player);
// Asynchronous: the status becomes 0 at the next ExecuteMain.
void Stop(MoviePlayerHandle player);
// Returns with the status 0.
void StopAndWait(MoviePlayerHandle player);
void ExecuteMain(MoviePlayerHandle player);
void SyncMasterTimer(MoviePlayerHandle player);
int32_t Status(MoviePlayerHandle player);

// False until the header is read.
bool GetInfo(MoviePlayerHandle player, MovieInfo* info);

// The oldest decoded frame not yet locked (false and frame id -1 when none).
bool ReferNextFrame(MoviePlayerHandle player, FrameInfo* frame);
// Playing and the frame's display time has come.
bool IsFrameDue(MoviePlayerHandle player, const FrameInfo& frame);
bool LockFrame(MoviePlayerHandle player, const FrameInfo& frame);
void ReleaseFrame(MoviePlayerHandle player, const FrameInfo& frame);
// Writes a locked frame's Y (w x h), U and V ((w + 1) / 2 x (h + 1) / 2) planes row by row
// at the given pitches; false when a plane does not fit its destination.
bool CopyFrameToPlanes(MoviePlayerHandle player, const FrameInfo& frame, PlaneDst y, PlaneDst u,
                       PlaneDst v);

// Playback time in microseconds: count and unit 1,000,000.
void GetTime(MoviePlayerHandle player, uint64_t* count, uint64_t* unit);
void SetVolume(MoviePlayerHandle player, float volume);  // recorded only (no movie audio)

}  // namespace host::kit::movie
