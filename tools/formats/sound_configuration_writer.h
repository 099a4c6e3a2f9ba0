#pragma once
// Builds sound configuration images ("project.zksndcnf"): the voice pools and the audio
// project data placed after them.
#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct SoundPoolDesc {
  uint32_t id = 0;
  uint32_t codec_hash = 0;  // NameHash of "ADX", "HCA" or "HCA-MX"
  uint32_t voices = 0;
  uint32_t max_channels = 2;
  uint32_t max_sampling_rate = 48000;
  bool streaming = false;
};

std::vector<uint8_t> BuildSoundConfiguration(const std::vector<SoundPoolDesc>& pools,
                                             const std::vector<uint8_t>& project);

// Text source: "pool <id hex> <ADX|HCA|HCA-MX> <voices> <channels> <rate> [stream]" lines
// and one "project <file>" line whose project source `load_project` compiles.
using SoundProjectLoader = bool (*)(const std::string& file, std::vector<uint8_t>* out, std::string* error,
                                    void* context);
bool CompileSoundConfiguration(const std::string& text, SoundProjectLoader load_project, void* context,
                               std::vector<uint8_t>* out, std::string* error);

}  // namespace formats
