#include "host/kit/movie/testing.h"

#include "host/kit/movie/detail.h"

namespace host::kit::movie::testing {

PlayerProbe GetPlayerProbe(MoviePlayerHandle p) {
  if (p == nullptr) return {};
  return {p->volume,       p->option_key,    p->option_value,   p->loop,
          p->files_opened, p->file_requests, p->frames_decoded, p->service_calls};
}

LibraryProbe GetLibraryProbe() {
  const detail::Library& lib = detail::Lib();
  return {lib.initialized, lib.config, lib.option_key, lib.option_value, lib.live_players, lib.live_blocks.load()};
}

}  // namespace host::kit::movie::testing
