#include "formats/text_style_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "formats/qarc_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

template <typename T>
void Put(std::vector<uint8_t>* out, size_t at, T value) {
  std::memcpy(out->data() + at, &value, sizeof(value));
}

void PutColor(std::vector<uint8_t>* out, size_t at, uint32_t rgba) {
  for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = uint8_t(rgba >> (24 - 8 * i));
}

bool Number(const std::string& token, uint32_t* value) {
  if (token.rfind("hash:", 0) == 0) {
    *value = qor::util::NameHash(token.c_str() + 5);
    return true;
  }
  char* end = nullptr;
  const long long v = std::strtoll(token.c_str(), &end, 0);
  if (token.empty() || *end != 0 || v < INT32_MIN || v > int64_t(UINT32_MAX)) return false;
  *value = uint32_t(v);
  return true;
}

bool Decimal(const std::string& token, float* value) {
  char* end = nullptr;
  *value = std::strtof(token.c_str(), &end);
  return !token.empty() && *end == 0;
}

}  // namespace

std::vector<uint8_t> BuildTextStyleTable(const std::vector<TextStyleDesc>& styles) {
  std::vector<uint8_t> out(12 + styles.size() * kTextStyleRecordSize, 0);
  std::memcpy(out.data(), "TSTY", 4);
  Put(&out, 8, uint16_t(styles.size()));
  for (size_t i = 0; i < styles.size(); ++i) {
    const TextStyleDesc& s = styles[i];
    const size_t r = 12 + i * kTextStyleRecordSize;
    Put(&out, r + 0, s.style_id);
    Put(&out, r + 4, s.font_id);
    Put(&out, r + 8, s.pixel_size);
    Put(&out, r + 12, s.border_width);
    Put(&out, r + 16, s.glyph_width);
    Put(&out, r + 20, s.glyph_height);
    PutColor(&out, r + 24, s.color0);
    PutColor(&out, r + 28, s.color1);
    PutColor(&out, r + 32, s.strong0);
    PutColor(&out, r + 36, s.strong1);
    out[r + 52] = s.gradient_mode;
    out[r + 53] = s.outline_mode;
    out[r + 54] = s.tab_width;
    out[r + 55] = s.flags;
    PutColor(&out, r + 56, s.outline_color);
    Put(&out, r + 60, s.ruby_offset);
    Put(&out, r + 64, s.ruby_scale);
    Put(&out, r + 68, s.ruby_style_id);
    Put(&out, r + 72, s.line_spacing);
    Put(&out, r + 76, s.line_height_override);
    Put(&out, r + 80, s.char_spacing);
    Put(&out, r + 84, s.trim_factor);
    Put(&out, r + 88, s.space_extra);
  }
  return out;
}

bool CompileTextStyles(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  std::vector<std::pair<std::string, std::vector<TextStyleDesc>>> tables;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  const auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    std::istringstream words(line);
    std::string key;
    if (!(words >> key) || key[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    if (key == "table") {
      if (args.size() != 1) return fail("table takes a name");
      tables.emplace_back(args[0], std::vector<TextStyleDesc>{});
      continue;
    }
    if (tables.empty()) return fail("'" + key + "' before any table");
    std::vector<TextStyleDesc>& styles = tables.back().second;
    if (key == "style") {
      TextStyleDesc s;
      if (args.size() != 1 || !Number(args[0], &s.style_id)) return fail("style takes an id");
      styles.push_back(s);
      continue;
    }
    if (styles.empty()) return fail("'" + key + "' before any style");
    TextStyleDesc& s = styles.back();
    uint32_t u[2] = {};
    float f[2] = {};
    const std::pair<const char*, uint32_t*> words_u32[] = {
        {"font", &s.font_id},          {"color0", &s.color0},   {"color1", &s.color1},
        {"strong0", &s.strong0},       {"strong1", &s.strong1}, {"outline_color", &s.outline_color},
        {"ruby_style", &s.ruby_style_id}};
    const std::pair<const char*, float*> words_f32[] = {
        {"ruby_offset", &s.ruby_offset},   {"ruby_scale", &s.ruby_scale},
        {"line_spacing", &s.line_spacing}, {"line_height", &s.line_height_override},
        {"char_spacing", &s.char_spacing}, {"trim", &s.trim_factor},
        {"space_extra", &s.space_extra}};
    const std::pair<const char*, uint8_t*> words_u8[] = {
        {"gradient", &s.gradient_mode}, {"outline", &s.outline_mode}, {"tab", &s.tab_width}, {"flags", &s.flags}};
    bool known = false;
    for (const auto& [name, field] : words_u32) {
      if (key != name) continue;
      if (args.size() != 1 || !Number(args[0], field)) return fail(key + " takes one number");
      known = true;
    }
    for (const auto& [name, field] : words_f32) {
      if (key != name) continue;
      if (args.size() != 1 || !Decimal(args[0], field)) return fail(key + " takes one decimal");
      known = true;
    }
    for (const auto& [name, field] : words_u8) {
      if (key != name) continue;
      if (args.size() != 1 || !Number(args[0], &u[0]) || u[0] > 255) return fail(key + " takes a byte");
      *field = uint8_t(u[0]);
      known = true;
    }
    if (key == "size" || key == "border") {
      if (args.size() != 1 || !Number(args[0], &u[0])) return fail(key + " takes one number");
      (key == "size" ? s.pixel_size : s.border_width) = int32_t(u[0]);
      known = true;
    }
    if (key == "glyph") {
      if (args.size() != 2 || !Decimal(args[0], &f[0]) || !Decimal(args[1], &f[1])) return fail("glyph takes width and height");
      s.glyph_width = f[0];
      s.glyph_height = f[1];
      known = true;
    }
    if (!known) return fail("unknown word '" + key + "'");
  }
  QarcWriter writer;
  for (const auto& [name, styles] : tables) writer.Add(name, 0, BuildTextStyleTable(styles));
  *out = writer.Build();
  return true;
}

}  // namespace formats
