#pragma once
// Builds the audio runtime's project ("HKAP"), cue-sheet ("HKCS") and wave-bank ("HKWB")
// images, the game's wrapped cue-sheet images ("qACB"), and compiles their text sources.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct KitProjectDesc {
  std::vector<uint32_t> categories;  // ids; the index is the position
  std::vector<uint32_t> aisacs;
  std::vector<std::string> dsp_settings;  // at most 31 characters each
  uint32_t voice_limit_groups = 0;
  uint32_t categories_per_playback = 4;
};
std::vector<uint8_t> BuildKitProject(const KitProjectDesc& desc);

struct KitCueDesc {
  uint32_t id = 0;
  int32_t priority = 0;
  uint32_t wave = 0;
  bool loops = false;
  float min_distance = 0.0f;
  float max_distance = 100.0f;
  std::vector<uint16_t> categories;  // at most 16 indices
  std::vector<uint32_t> blocks;      // start frames, at most 8
};
std::vector<uint8_t> BuildKitCueSheet(const std::vector<KitCueDesc>& cues);

struct KitWaveDesc {
  uint32_t rate = 48000;
  uint16_t channels = 1;
  std::vector<int16_t> samples;  // interleaved
};
std::vector<uint8_t> BuildKitWaveBank(const std::vector<KitWaveDesc>& waves);

// A sine of `hz` at `amplitude` (full scale 1), mono.
std::vector<int16_t> ToneSamples(float hz, uint32_t ms, float amplitude, uint32_t rate = 48000);

struct CueSheetImageDesc {
  uint32_t id = 0xFFFFFFFFu;
  uint32_t wave_bank_id = 0xFFFFFFFFu;
  std::string wave_bank_name;
  std::vector<uint8_t> cue_sheet;
};
// {"qACB", u32 total size, i32 data offset, u32 id, u32 wave bank id, name + NUL, padding
// to 4, cue-sheet data}.
std::vector<uint8_t> BuildCueSheetImage(const CueSheetImageDesc& desc);
inline constexpr uint64_t kCueSheetImageHeaderBytes = 20;

// Text sources, one statement a line ('#' starts a comment):
//   project:   "category <id>", "aisac <id>", "dsp <name>", "voice_limit_groups <n>",
//              "categories_per_playback <n>"
//   wave bank: "tone <hz> <ms> <amplitude> [rate]", one wave a line, index = order
//   qACB:      "id <n>", "wavebank <name>" or "wavebank_id <n>", and
//              "cue <id> <wave> <priority> [loop] [distance <min> <max>] [categories a,b]
//               [blocks s0,s1,...]"
// False with "line N: reason" in `error`.
bool CompileKitProject(const std::string& text, std::vector<uint8_t>* out, std::string* error);
bool CompileKitWaveBank(const std::string& text, std::vector<uint8_t>* out, std::string* error);
bool CompileCueSheetImage(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
