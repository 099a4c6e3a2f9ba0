// Seed inputs of the sound layer's fuzz target: a mode byte (bit 0 a resource name,
// bit 1 the caller's wave bank name, bit 2 the probe id as the bank id), a probe id,
// then a wrapped or bare cue-sheet image from the format writers.
#include "formats/audio_kit_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  const std::vector<uint8_t> sheet = formats::BuildKitCueSheet(
      {{1, 10, 0, false, 1, 50, {0}, {}}, {2, 10, 1, true, 2, 60, {1, 2}, {}}, {3, 5, 0, false, 0, 100, {}, {0, 480}}});
  out.Add("cue_sheet_image_fuzz", "named",
          fuzz::SeedWriter::Prefixed({0, 0, 0, 0, 0}, formats::BuildCueSheetImage({9, 0xFFFFFFFFu, "test.awb", sheet})));
  out.Add("cue_sheet_image_fuzz", "by_id",
          fuzz::SeedWriter::Prefixed({1, 0, 0, 0, 0}, formats::BuildCueSheetImage({9, 5, "", sheet})));
  out.Add("cue_sheet_image_fuzz", "no_bank",
          fuzz::SeedWriter::Prefixed({0, 0, 0, 0, 0}, formats::BuildCueSheetImage({3, 0xFFFFFFFFu, "", sheet})));
  out.Add("cue_sheet_image_fuzz", "bare", fuzz::SeedWriter::Prefixed({7, 42, 0, 0, 0}, sheet));
  out.Add("cue_sheet_image_fuzz", "bare_named", fuzz::SeedWriter::Prefixed({3, 0, 0, 0, 0}, sheet));
  return out.Result();
}
