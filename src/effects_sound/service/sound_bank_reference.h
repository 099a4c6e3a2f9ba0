#pragma once
// The reader of a sound bank reference image (".zksnd"): one embedded cue sheet of the
// audio kit, the wave-bank file that streams its waveforms, and the tables that map the
// game's sound ids to the sheet's cues and to player pools.
//
// Layout (little-endian, n sounds): u32 magic, u32 n, u32 cue-sheet size, n sound ids in
// ascending order, n cue ids, n player pools, u32 cue-sheet offset, wave-bank name + NUL.
#include <cstdint>

namespace app::system {

class SoundLayer;

inline constexpr uint32_t kSoundBankReferenceMagic = 0xFB9E1C8Bu;

class SoundBankReference {
 public:
  // Reads the tables in place: the image must outlive the reference. A wrong magic, tables,
  // cue sheet or name outside the image, or sound ids out of order leave the reference
  // empty (no sounds, no cue sheet) and answer false.
  bool Read(const void* image, uint64_t size);
  void Clear() { *this = SoundBankReference{}; }

  bool valid() const { return valid_; }
  uint32_t count() const { return count_; }
  const void* cue_sheet() const { return cue_sheet_; }
  uint32_t cue_sheet_size() const { return cue_sheet_size_; }
  const char* wave_bank_name() const { return wave_bank_name_; }

  // Index of the sound by binary search, -1 when absent.
  int64_t Find(uint32_t sound_id) const;
  uint32_t SoundIdAt(uint32_t index) const;
  uint32_t CueAt(uint32_t index) const;
  uint32_t PoolAt(uint32_t index) const;

  // Loads the embedded cue sheet into the layer with the named wave bank (the layer
  // resolves the name through the file system). The bank id, 0xFFFFFFFF when the
  // reference is empty or the layer refuses the sheet.
  uint32_t LoadCueSheet(SoundLayer* layer) const;

 private:
  const uint8_t* tables_ = nullptr;  // the sound ids; cues and pools follow
  const void* cue_sheet_ = nullptr;
  const char* wave_bank_name_ = "";
  uint32_t count_ = 0;
  uint32_t cue_sheet_size_ = 0;
  bool valid_ = false;
};

}  // namespace app::system
