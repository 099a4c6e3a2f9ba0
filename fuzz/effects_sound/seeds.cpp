// Seed inputs of the sound layer's fuzz target: a mode byte (bit 0 a resource name,
// bit 1 the caller's wave bank name, bit 2 the probe id as the bank id), a probe id,
// then a wrapped or bare cue-sheet image from the format writers.
#include "formats/audio_kit_writer.h"
#include "formats/dds_writer.h"
#include "formats/effect_file_writer.h"
#include "formats/qtex_writer.h"
#include "formats/sound_bank_writer.h"
#include "formats/sound_configuration_writer.h"
#include "formats/sound_placement_writer.h"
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
  // Effect images: records of both bodies, a texture, small stand-in model and motion
  // images; bare, wrapped and with the external-images flag.
  formats::EffectFileDesc effects;
  for (uint32_t id : {1u, 2u, 3u}) effects.records.push_back(formats::DefaultEffectRecord(id));
  formats::SetEffectI32(effects.records[0], 508, 0);  // quad emitter with the texture
  formats::SetEffectI32(effects.records[0], 516, 0);
  formats::SetEffectI32(effects.records[0], 548, 4);
  formats::SetEffectI32(effects.records[1], 508, 1);  // model emitter
  formats::SetEffectI32(effects.records[1], 552, 0);
  formats::SetEffectChild(effects.records[2], 0, 1, 1, 0);
  formats::QtexImageDesc q;
  effects.textures = {formats::BuildQtexImage(q, formats::BuildDdsImage({}, formats::DdsChainBytes(4, 4, 1, 1, 1, 32)))};
  effects.models = {std::vector<uint8_t>(64, 0)};
  effects.motions = {std::vector<uint8_t>(32, 0)};
  out.Add("effect_file_fuzz", "bare", formats::BuildEffectFile(effects));
  out.Add("effect_file_fuzz", "wrapped", formats::BuildWrappedEffectFile(effects));
  effects.flags = 1;
  out.Add("effect_file_fuzz", "external", formats::BuildEffectFile(effects));
  // Sound bank references: several sounds, none, and one without a wave-bank name.
  out.Add("sound_bank_reference_fuzz", "three",
          formats::BuildSoundBank({{{1, 1, 0}, {5, 2, 1}, {9, 3, 0}}, "sounds/system.awb", sheet}));
  out.Add("sound_bank_reference_fuzz", "empty", formats::BuildSoundBank({{}, "sounds/system.awb", sheet}));
  out.Add("sound_bank_reference_fuzz", "unnamed", formats::BuildSoundBank({{{7, 1, 0}}, "", {}}));
  // Sound placements: every shape kind with banks, collisions only and banks only.
  formats::SoundPlacementRecordDesc point{0, 1, {}, std::vector<float>(11, 1.0f)};
  formats::SoundPlacementRecordDesc line{1, 2, {}, std::vector<float>(15, 2.0f)};
  formats::SoundPlacementRecordDesc box{2, 3, {}, std::vector<float>(16, 3.0f)};
  out.Add("sound_placement_fuzz", "shapes", formats::BuildSoundPlacement({{26, 0xAE86654Bu}, {point, line, box}}));
  out.Add("sound_placement_fuzz", "areas", formats::BuildSoundPlacement({{}, {box, {0, 9, {}, point.parameters}}}));
  out.Add("sound_placement_fuzz", "banks", formats::BuildSoundPlacement({{1, 2, 3}, {}}));
  // Sound configurations: the three codecs, and none.
  const std::vector<uint8_t> project = formats::BuildKitProject({{7, 8}, {1}, {"KUV_DSPDefault"}, 0, 4});
  out.Add("sound_configuration_fuzz", "pools",
          formats::BuildSoundConfiguration({{0, 0x5B4768AAu, 8, 2, 48000, false},
                                            {1, 0x7FBC6D22u, 4, 2, 48000, true},
                                            {2, 0x7EC0095Eu, 2, 2, 48000, false}},
                                           project));
  out.Add("sound_configuration_fuzz", "none", formats::BuildSoundConfiguration({}, project));
  return out.Result();
}
