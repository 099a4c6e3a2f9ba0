#pragma once
// The kit's library globals and player records.
#include <atomic>
#include <cstdint>

#include "host/kit/movie/container.h"
#include "host/kit/movie/movie_kit.h"

namespace host::kit::movie::detail {

void* Alloc(uint64_t size);
void Release(void* p);

inline constexpr uint32_t kFrameSlots = 4;
inline constexpr uint32_t kMaxPath = 256;

struct Slot {
  enum State : uint8_t { kFree, kDecoded, kLocked };
  uint8_t* data = nullptr;
  uint64_t capacity = 0;
  State state = kFree;
  int32_t id = -1;
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t time_us = 0;
};

struct Library {
  bool initialized = false;
  LibraryConfig config;
  uint32_t option_key = 0, option_value = 0;
  uint32_t live_players = 0;
  AllocateFn allocate = nullptr;
  FreeFn free = nullptr;
  void* user = nullptr;
  std::atomic<int64_t> live_blocks{0};
};
Library& Lib();

}  // namespace host::kit::movie::detail

namespace host::kit::movie {

struct Player {
  // The file handed over for the next open.
  fs::BinderHandle binder = nullptr;
  char path[detail::kMaxPath] = {};
  uint32_t content_id = 0;
  bool by_id = false;
  bool has_pending = false;

  FileRequestFn request = nullptr;
  void* request_user = nullptr;
  bool loop = false;
  int32_t status = kStatusStopped;
  bool start_requested = false;
  bool stop_pending = false;

  // The file being decoded.
  uint8_t* image = nullptr;
  ContainerView view;
  MovieInfo info;  // of the first file since DecodeHeader
  bool has_info = false;
  uint32_t next_index = 0;
  int32_t next_id = 0;
  double next_time_us = 0;
  bool decoder_done = false;
  detail::Slot slots[detail::kFrameSlots];

  int64_t origin_ticks = 0;
  uint64_t time_us = 0;

  float volume = 1.0f;
  uint32_t option_key = 0, option_value = 0;
  uint32_t files_opened = 0, file_requests = 0, frames_decoded = 0, service_calls = 0;
};

}  // namespace host::kit::movie
