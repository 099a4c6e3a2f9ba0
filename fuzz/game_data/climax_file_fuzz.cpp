// Climax files as the game clear reads them: the entries read are exactly as many as the
// count word says and the image holds, the last one the image's own words.
#include "support/fuzz_check.h"
#include "game_data/database.h"

namespace {

uint32_t Word(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy image(data, size);
  const auto entries = app::system::Database::ReadClimaxFile(image.get(), image.size());
  if (entries.empty()) return 0;
  FUZZ_CHECK(entries.size() * 12 + 4 <= size && entries.size() == Word(data));
  const uint8_t* last = data + 4 + 12 * (entries.size() - 1);
  FUZZ_CHECK(entries.back().kind == Word(last) && entries.back().id == Word(last + 4) &&
             entries.back().count == Word(last + 8));
  return 0;
}
