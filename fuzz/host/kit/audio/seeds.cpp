// Seed inputs of the audio kit's fuzz targets, written with the format writers.
#include "formats/audio_kit_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fuzz::SeedWriter out(argv[1]);
  out.Add("kit_project_fuzz", "project",
          formats::BuildKitProject({{7, 8, 9}, {1, 4}, {"KUV_DSPDefault", "Cave"}, 2, 4}));
  out.Add("kit_project_fuzz", "empty", formats::BuildKitProject({}));
  out.Add("kit_cue_sheet_fuzz", "sheet",
          formats::BuildKitCueSheet({{1, 10, 0, false, 1, 50, {0}, {}},
                                     {2, 5, 1, true, 2, 60, {1, 2}, {}},
                                     {3, 0, 2, false, 0, 100, {}, {0, 4800, 9600, 12000, 1, 2, 3, 4}}}));
  out.Add("kit_cue_sheet_fuzz", "empty", formats::BuildKitCueSheet({}));
  out.Add("kit_wave_bank_fuzz", "bank",
          formats::BuildKitWaveBank({{48000, 1, formats::ToneSamples(1000, 5, 0.5f)},
                                     {22050, 2, {1, -1, 2, -2, 3, -3}},
                                     {44100, 1, {}}}));
  out.Add("kit_wave_bank_fuzz", "empty", formats::BuildKitWaveBank({}));
  return out.Result();
}
