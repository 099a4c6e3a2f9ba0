#pragma once
// Test seam of the movie kit: what the kit records but does not act on, and counters.
// Link host_kit_movie_testing. Time is driven with host::os::testing's manual clock.
#include <cstdint>

#include "host/kit/movie/movie_kit.h"

namespace host::kit::movie::testing {

struct PlayerProbe {
  float volume;
  uint32_t option_key, option_value;
  bool loop;
  uint32_t files_opened;   // files read and handed to the decoder
  uint32_t file_requests;  // calls of the file-request callback
  uint32_t frames_decoded;
  uint32_t service_calls;  // ExecuteMain calls
};
PlayerProbe GetPlayerProbe(MoviePlayerHandle player);

struct LibraryProbe {
  bool initialized;
  LibraryConfig config;
  uint32_t option_key, option_value;
  uint32_t live_players;
  int64_t live_blocks;  // blocks the kit holds from its allocator
};
LibraryProbe GetLibraryProbe();

}  // namespace host::kit::movie::testing
