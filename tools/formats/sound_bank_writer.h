#pragma once
// Builds sound bank reference images (".zksnd"): an embedded cue sheet, the name of the
// wave bank that streams it, and the sound id -> cue and player pool tables.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

inline constexpr uint32_t kSoundBankMagic = 0xFB9E1C8Bu;

struct SoundBankSound {
  uint32_t id = 0;
  uint32_t cue = 0;
  uint32_t pool = 0;
};

struct SoundBankDesc {
  std::vector<SoundBankSound> sounds;  // written sorted by id
  std::string wave_bank_name;
  std::vector<uint8_t> cue_sheet;  // the audio kit's cue-sheet data
};

// {u32 magic, u32 n, u32 cue-sheet size, n ids, n cues, n pools, u32 cue-sheet offset,
// name + NUL, padding to 4, cue sheet}.
std::vector<uint8_t> BuildSoundBank(const SoundBankDesc& desc);

// Text source: the statements of a cue-sheet image source ("wavebank <name>",
// "cue <id> <wave> <priority> ...", see CompileCueSheetImage) plus
// "sound <id> <cue> <pool>". False with "line N: reason" in `error`.
bool CompileSoundBank(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
