#include "formats/sound_bank_writer.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "formats/audio_kit_writer.h"

namespace formats {

namespace {

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t ReadU32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

}  // namespace

std::vector<uint8_t> BuildSoundBank(const SoundBankDesc& desc) {
  std::vector<SoundBankSound> sounds = desc.sounds;
  std::stable_sort(sounds.begin(), sounds.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  const auto n = static_cast<uint32_t>(sounds.size());
  std::vector<uint8_t> out;
  AppendU32(out, kSoundBankMagic);
  AppendU32(out, n);
  AppendU32(out, static_cast<uint32_t>(desc.cue_sheet.size()));
  for (const auto& s : sounds) AppendU32(out, s.id);
  for (const auto& s : sounds) AppendU32(out, s.cue);
  for (const auto& s : sounds) AppendU32(out, s.pool);
  const size_t offset_at = out.size();
  AppendU32(out, 0);
  out.insert(out.end(), desc.wave_bank_name.begin(), desc.wave_bank_name.end());
  out.push_back(0);
  while (out.size() % 4 != 0) out.push_back(0);
  const auto sheet_offset = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + offset_at, &sheet_offset, sizeof sheet_offset);
  out.insert(out.end(), desc.cue_sheet.begin(), desc.cue_sheet.end());
  return out;
}

bool CompileSoundBank(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  // "sound" lines are read here; the rest, with those lines blanked so that line numbers
  // still match, is a cue-sheet image source.
  SoundBankDesc desc;
  std::istringstream lines(text);
  std::string line;
  std::string sheet_text;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    std::string body = line.substr(0, line.find('#'));
    std::istringstream fields(body);
    std::string word;
    if (fields >> word && word == "sound") {
      std::string id, cue, pool, extra;
      SoundBankSound s;
      try {
        if (!(fields >> id >> cue >> pool) || (fields >> extra)) throw std::invalid_argument("fields");
        s = {static_cast<uint32_t>(std::stoul(id, nullptr, 0)), static_cast<uint32_t>(std::stoul(cue, nullptr, 0)),
             static_cast<uint32_t>(std::stoul(pool, nullptr, 0))};
      } catch (const std::exception&) {
        *error = "line " + std::to_string(number) + ": expected: sound <id> <cue> <pool>";
        return false;
      }
      desc.sounds.push_back(s);
      line.clear();
    }
    sheet_text += line;
    sheet_text += '\n';
  }
  std::vector<uint8_t> image;
  if (!CompileCueSheetImage(sheet_text, &image, error)) return false;
  // The wrapped image holds the wave-bank name at its header's end and the sheet at its
  // data offset.
  const uint32_t data_offset = ReadU32(image, 8);
  desc.wave_bank_name = reinterpret_cast<const char*>(image.data() + kCueSheetImageHeaderBytes);
  desc.cue_sheet.assign(image.begin() + data_offset, image.end());
  *out = BuildSoundBank(desc);
  return true;
}

}  // namespace formats
