#include "formats/audio_kit_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "formats/word_store.h"
#include "host/kit/audio/kit_formats.h"

namespace formats {

namespace kf = host::kit::audio::format;

namespace {

void AppendF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  AppendU32(out, bits);
}

void AppendU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Header(std::vector<uint8_t>& out, uint32_t magic, uint32_t count) {
  AppendU32(out, magic);
  AppendU32(out, kf::kVersion);
  AppendU32(out, count);
  AppendU32(out, 0);
}

bool Fail(std::string* error, int line, const std::string& why) {
  *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

std::vector<uint32_t> NumberList(const std::string& text) {
  std::vector<uint32_t> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(static_cast<uint32_t>(std::stoul(item, nullptr, 0)));
  return out;
}

// Runs `statement` on every non-comment line; exceptions from number parsing become errors.
template <typename Fn>
bool ForEachLine(const std::string& text, std::string* error, Fn statement) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word)) continue;
    std::string why;
    try {
      if (!statement(word, fields, &why)) return Fail(error, number, why);
    } catch (const std::exception&) {
      return Fail(error, number, "bad number");
    }
  }
  return true;
}

}  // namespace

std::vector<uint8_t> BuildKitProject(const KitProjectDesc& d) {
  std::vector<uint8_t> out;
  AppendU32(out, kf::kProjectMagic);
  AppendU32(out, kf::kVersion);
  AppendU32(out, static_cast<uint32_t>(d.categories.size()));
  AppendU32(out, static_cast<uint32_t>(d.aisacs.size()));
  AppendU32(out, static_cast<uint32_t>(d.dsp_settings.size()));
  AppendU32(out, d.voice_limit_groups);
  AppendU32(out, d.categories_per_playback);
  AppendU32(out, 0);
  for (uint32_t id : d.categories) AppendU32(out, id);
  for (uint32_t id : d.aisacs) AppendU32(out, id);
  for (const std::string& name : d.dsp_settings) {
    const size_t at = out.size();
    out.resize(at + kf::kDspNameBytes, 0);
    std::memcpy(out.data() + at, name.data(), std::min<size_t>(name.size(), kf::kDspNameBytes - 1));
  }
  return out;
}

std::vector<uint8_t> BuildKitCueSheet(const std::vector<KitCueDesc>& cues) {
  std::vector<uint8_t> out;
  Header(out, kf::kCueSheetMagic, static_cast<uint32_t>(cues.size()));
  for (const KitCueDesc& c : cues) {
    AppendU32(out, c.id);
    AppendU32(out, static_cast<uint32_t>(c.priority));
    AppendU32(out, c.wave);
    AppendU32(out, c.loops ? kf::kCueLoops : 0);
    AppendF32(out, c.min_distance);
    AppendF32(out, c.max_distance);
    for (uint32_t k = 0; k < host::kit::audio::kCueCategoryCount; ++k) {
      AppendU16(out, k < c.categories.size() ? c.categories[k] : 0xFFFF);
    }
    const size_t blocks = std::min<size_t>(c.blocks.size(), kf::kMaxBlocks);
    AppendU32(out, static_cast<uint32_t>(blocks));
    for (uint32_t k = 0; k < kf::kMaxBlocks; ++k) AppendU32(out, k < blocks ? c.blocks[k] : 0);
    AppendU32(out, 0);
  }
  return out;
}

std::vector<uint8_t> BuildKitWaveBank(const std::vector<KitWaveDesc>& waves) {
  std::vector<uint8_t> out;
  Header(out, kf::kWaveBankMagic, static_cast<uint32_t>(waves.size()));
  uint64_t offset = kf::kBankHeaderBytes + kf::kWaveBytes * waves.size();
  for (const KitWaveDesc& w : waves) {
    const uint16_t channels = w.channels == 2 ? 2 : 1;
    AppendU32(out, static_cast<uint32_t>(offset));
    AppendU32(out, static_cast<uint32_t>(w.samples.size() / channels));
    AppendU32(out, w.rate);
    AppendU16(out, channels);
    AppendU16(out, 0);
    offset += 2 * w.samples.size();
  }
  for (const KitWaveDesc& w : waves) {
    for (int16_t s : w.samples) AppendU16(out, static_cast<uint16_t>(s));
  }
  return out;
}

std::vector<int16_t> ToneSamples(float hz, uint32_t ms, float amplitude, uint32_t rate) {
  const uint64_t frames = uint64_t{ms} * rate / 1000;
  std::vector<int16_t> out(frames);
  for (uint64_t i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate);
    out[i] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 32767.0 / 32768.0) * 32768.0));
  }
  return out;
}

std::vector<uint8_t> BuildCueSheetImage(const CueSheetImageDesc& d) {
  const uint64_t name_end = kCueSheetImageHeaderBytes + d.wave_bank_name.size() + 1;
  const uint64_t data_offset = (name_end + 3) & ~uint64_t{3};
  std::vector<uint8_t> out(data_offset, 0);
  std::memcpy(out.data(), "qACB", 4);
  PutU32(out, 4, static_cast<uint32_t>(data_offset + d.cue_sheet.size()));
  PutU32(out, 8, static_cast<uint32_t>(data_offset));
  PutU32(out, 12, d.id);
  PutU32(out, 16, d.wave_bank_id);
  std::memcpy(out.data() + kCueSheetImageHeaderBytes, d.wave_bank_name.data(), d.wave_bank_name.size());
  out.insert(out.end(), d.cue_sheet.begin(), d.cue_sheet.end());
  return out;
}

bool CompileKitProject(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  KitProjectDesc d;
  const bool ok = ForEachLine(text, error, [&d](const std::string& word, std::istringstream& f, std::string* why) {
    std::string value;
    if (!(f >> value)) {
      *why = "missing value";
      return false;
    }
    if (word == "category") {
      d.categories.push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 0)));
    } else if (word == "aisac") {
      d.aisacs.push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 0)));
    } else if (word == "dsp" && value.size() < kf::kDspNameBytes) {
      d.dsp_settings.push_back(value);
    } else if (word == "voice_limit_groups") {
      d.voice_limit_groups = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
    } else if (word == "categories_per_playback") {
      d.categories_per_playback = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
    } else {
      *why = "unknown statement " + word;
      return false;
    }
    return true;
  });
  if (ok) *out = BuildKitProject(d);
  return ok;
}

bool CompileKitWaveBank(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  std::vector<KitWaveDesc> waves;
  const bool ok = ForEachLine(text, error, [&waves](const std::string& word, std::istringstream& f, std::string* why) {
    float hz = 0, amplitude = 0;
    uint32_t ms = 0, rate = 48000;
    if (word != "tone" || !(f >> hz >> ms >> amplitude) || amplitude < 0 || amplitude > 1) {
      *why = "expected: tone <hz> <ms> <amplitude> [rate]";
      return false;
    }
    f >> rate;
    if (rate == 0 || rate > 192000) {
      *why = "bad rate";
      return false;
    }
    waves.push_back({rate, 1, ToneSamples(hz, ms, amplitude, rate)});
    return true;
  });
  if (ok) *out = BuildKitWaveBank(waves);
  return ok;
}

bool CompileCueSheetImage(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  CueSheetImageDesc d;
  std::vector<KitCueDesc> cues;
  const bool ok = ForEachLine(text, error, [&](const std::string& word, std::istringstream& f, std::string* why) {
    if (word == "id") {
      std::string v;
      f >> v;
      d.id = static_cast<uint32_t>(std::stoul(v, nullptr, 0));
    } else if (word == "wavebank") {
      f >> d.wave_bank_name;
    } else if (word == "wavebank_id") {
      std::string v;
      f >> v;
      d.wave_bank_id = static_cast<uint32_t>(std::stoul(v, nullptr, 0));
    } else if (word == "cue") {
      KitCueDesc c;
      if (!(f >> c.id >> c.wave >> c.priority)) {
        *why = "expected: cue <id> <wave> <priority> ...";
        return false;
      }
      std::string option;
      while (f >> option) {
        std::string list;
        if (option == "loop") {
          c.loops = true;
        } else if (option == "distance" && (f >> c.min_distance >> c.max_distance)) {
        } else if (option == "categories" && (f >> list)) {
          for (uint32_t v : NumberList(list)) c.categories.push_back(static_cast<uint16_t>(v));
        } else if (option == "blocks" && (f >> list)) {
          c.blocks = NumberList(list);
        } else {
          *why = "bad cue option " + option;
          return false;
        }
      }
      if (c.categories.size() > 16 || c.blocks.size() > kf::kMaxBlocks) {
        *why = "too many categories or blocks";
        return false;
      }
      cues.push_back(std::move(c));
    } else {
      *why = "unknown statement " + word;
      return false;
    }
    return true;
  });
  if (!ok) return false;
  d.cue_sheet = BuildKitCueSheet(cues);
  *out = BuildCueSheetImage(d);
  return true;
}

}  // namespace formats
