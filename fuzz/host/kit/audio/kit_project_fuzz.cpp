// Audio project images through the reads the runtime's start-up makes: an accepted
// project's id arrays and DSP bus names lie in the image, each name ends inside its
// field, and the project summary agrees with the view.
#include <cstring>

#include "host/kit/audio/audio_kit.h"
#include "host/kit/audio/kit_formats.h"
#include "support/fuzz_check.h"

namespace format = host::kit::audio::format;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy image(data, size);
  format::ProjectView view;
  const bool read = format::ReadProject(image.get(), size, &view);
  host::kit::audio::ProjectInfo info{};
  FUZZ_CHECK(host::kit::audio::GetProjectInfo(image.get(), size, &info) == read);
  if (!read) return 0;
  FUZZ_CHECK(info.categories == view.category_count && info.voice_limit_groups == view.voice_limit_groups);
  FUZZ_CHECK(fuzz::Inside(view.categories, 4ull * view.category_count, image.get(), size));
  FUZZ_CHECK(fuzz::Inside(view.aisacs, 4ull * view.aisac_count, image.get(), size));
  FUZZ_CHECK(fuzz::Inside(view.dsp_names, format::kDspNameBytes * view.dsp_count, image.get(), size));
  // Category look-ups by index read inside the id array.
  for (uint32_t i = 0; i < view.category_count; ++i) (void)format::ProjectCategoryId(view, i);
  for (uint32_t i = 0; i < view.dsp_count; ++i) {
    const char* name = reinterpret_cast<const char*>(view.dsp_names + format::kDspNameBytes * i);
    FUZZ_CHECK(std::strlen(name) < format::kDspNameBytes);
  }
  return 0;
}
