// Movie containers through the header and table checks a player's header read makes and
// the frame decoding its prepare and playback make: every parsed frame lies in the image,
// and decoding writes exactly one frame.
#include <cstdint>
#include <vector>

#include "host/kit/movie/container.h"
#include "support/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace host::kit::movie;
  fuzz::ExactCopy image(data, size);
  ContainerView view;
  if (!ParseContainer(image.get(), size, &view)) return 0;
  FUZZ_CHECK(view.width <= kMaxContainerSide && view.height <= kMaxContainerSide);
  FUZZ_CHECK(view.frame_count > 0 && uint64_t{view.frame_count} * kFrameEntrySize <= size - kHeaderSize);
  const uint64_t bytes = FrameBytes(view.width, view.height);
  if (bytes > (uint64_t{1} << 22)) return 0;
  std::vector<uint8_t> frame(bytes + 1, 0xA5);
  for (uint32_t i = 0; i < view.frame_count && i < 16; ++i) {
    DecodeFrame(view, i, frame.data(), bytes);
    FUZZ_CHECK(frame[bytes] == 0xA5);
  }
  FUZZ_CHECK(!DecodeFrame(view, view.frame_count, frame.data(), bytes));
  return 0;
}
