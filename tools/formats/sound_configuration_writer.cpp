#include "sound_configuration_writer.h"

#include <sstream>

#include "runtime/name_hash.h"

namespace formats {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildSoundConfiguration(const std::vector<SoundPoolDesc>& pools,
                                             const std::vector<uint8_t>& project) {
  std::vector<uint8_t> out;
  PutU32(out, 0x3BE079D7u);
  PutU32(out, static_cast<uint32_t>(pools.size()));
  for (const SoundPoolDesc& p : pools) {
    PutU32(out, p.id);
    PutU32(out, p.codec_hash);
    PutU32(out, p.voices);
    PutU32(out, p.max_channels);
    PutU32(out, p.max_sampling_rate);
    out.push_back(p.streaming ? 1 : 0);
    out.insert(out.end(), 3, 0);
  }
  PutU32(out, static_cast<uint32_t>(project.size()));
  PutU32(out, static_cast<uint32_t>(out.size() + 4));
  out.insert(out.end(), project.begin(), project.end());
  return out;
}

bool CompileSoundConfiguration(const std::string& text, SoundProjectLoader load_project, void* context,
                               std::vector<uint8_t>* out, std::string* error) {
  std::vector<SoundPoolDesc> pools;
  std::vector<uint8_t> project;
  bool have_project = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (word == "project") {
      std::string file;
      if (!(in >> file)) {
        *error = where + "project needs a file";
        return false;
      }
      if (!load_project(file, &project, error, context)) return false;
      have_project = true;
    } else if (word == "pool") {
      SoundPoolDesc p;
      std::string codec, flag;
      if (!(in >> std::hex >> p.id >> std::dec >> codec >> p.voices >> p.max_channels >> p.max_sampling_rate) ||
          (codec != "ADX" && codec != "HCA" && codec != "HCA-MX")) {
        *error = where + "expected pool <id hex> <ADX|HCA|HCA-MX> <voices> <channels> <rate> [stream]";
        return false;
      }
      p.codec_hash = qor::util::NameHash(codec.c_str());
      p.streaming = (in >> flag) && flag == "stream";
      pools.push_back(p);
    } else {
      *error = where + "unknown keyword " + word;
      return false;
    }
  }
  if (!have_project) {
    *error = "no project line";
    return false;
  }
  *out = BuildSoundConfiguration(pools, project);
  return true;
}

}  // namespace formats
