#pragma once
// Byte layouts of the audio runtime's three files, all little-endian, and their readers.
//
// Project ".acf" ("HKAP"):
//   header {u32 magic, u32 version 1, u32 category count, u32 AISAC count, u32 DSP setting
//           count, u32 voice-limit group count, u32 categories per playback, u32 reserved}
//   then u32 category ids (index = position), u32 AISAC control ids, and one 32-byte
//   NUL-terminated name per DSP bus setting.
// Cue sheet ".acb" ("HKCS"):
//   header {u32 magic, u32 version 1, u32 cue count, u32 reserved}, then 96-byte cues:
//   {u32 cue id, i32 priority, u32 wave index, u32 flags (bit 0: loops), f32 min distance,
//    f32 max distance, u16 category indices[16] (unused: 0xFFFF), u32 block count (<= 8),
//    u32 block start frame[8], u32 reserved}
// Wave bank ".awb" ("HKWB"):
//   header {u32 magic, u32 version 1, u32 wave count, u32 reserved}, then 16-byte waves:
//   {u32 data offset, u32 frame count, u32 sampling rate, u16 channels (1 or 2), u16 0};
//   the data is interleaved signed 16-bit PCM.
#include <cstdint>

#include "host/kit/audio/audio_kit.h"

namespace host::kit::audio::format {

inline constexpr uint32_t kProjectMagic = 0x50414B48;    // "HKAP"
inline constexpr uint32_t kCueSheetMagic = 0x53434B48;   // "HKCS"
inline constexpr uint32_t kWaveBankMagic = 0x42574B48;   // "HKWB"
inline constexpr uint32_t kVersion = 1;

inline constexpr uint64_t kProjectHeaderBytes = 32;
inline constexpr uint64_t kDspNameBytes = 32;
inline constexpr uint64_t kSheetHeaderBytes = 16;
inline constexpr uint64_t kCueBytes = 96;
inline constexpr uint32_t kMaxBlocks = 8;
inline constexpr uint64_t kBankHeaderBytes = 16;
inline constexpr uint64_t kWaveBytes = 16;
inline constexpr uint32_t kCueLoops = 1;

struct ProjectView {
  uint32_t category_count = 0, aisac_count = 0, dsp_count = 0;
  uint32_t voice_limit_groups = 0, categories_per_playback = 0;
  const uint8_t* categories = nullptr;  // u32 ids
  const uint8_t* aisacs = nullptr;
  const uint8_t* dsp_names = nullptr;
};

struct Cue {
  uint32_t id;
  int32_t priority;
  uint32_t wave;
  uint32_t flags;
  float min_distance, max_distance;
  uint16_t categories[kCueCategoryCount];
  uint32_t block_count;
  uint32_t block_start[kMaxBlocks];
};

struct Wave {
  const int16_t* data;  // the wave's samples inside the bank image (even offset)
  uint32_t frames;
  uint32_t rate;
  uint16_t channels;
};

uint32_t ReadU32(const uint8_t* p);

// Each reader checks every count and range against `size`; false for bad data.
bool ReadProject(const void* data, uint64_t size, ProjectView* out);
uint32_t ProjectCategoryId(const ProjectView& view, uint32_t index);
bool ReadCueSheetHeader(const void* data, uint64_t size, uint32_t* cue_count);
// Cue `index` of a sheet ReadCueSheetHeader accepted; blocks past the count are 0.
Cue ReadCue(const void* data, uint32_t index);
bool ReadWaveBankHeader(const void* data, uint64_t size, uint32_t* wave_count);
// False when the wave's data does not lie inside the bank or its format is unknown.
bool ReadWave(const void* data, uint64_t size, uint32_t index, Wave* out);

}  // namespace host::kit::audio::format
