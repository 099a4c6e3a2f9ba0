#include "formats/param_table_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "formats/qarc_writer.h"
#include "runtime/name_hash.h"

namespace formats {

namespace {

bool ParseInteger(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.rfind("hash:", 0) == 0 && text.size() > 5) {
    *out = qor::util::NameHash(text.c_str() + 5);
    return *out >= low && *out <= high;
  }
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  *out = value;
  return value >= low && value <= high;
}

struct Level {
  uint32_t key = 0;
  QarcWriter archive;
  std::unique_ptr<std::vector<uint8_t>> record;  // the open record, if any
  uint32_t record_key = 0;
};

void CloseRecord(Level& level) {
  if (level.record) level.archive.Add(0, level.record_key, *level.record);
  level.record.reset();
}

const QarcOptions kOptions{.sort_by_key = true, .names = false};

}  // namespace

bool CompileParamTable(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  std::vector<Level> levels(1);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& reason) {
    *error = "line " + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word) || word[0] == '#') continue;
    Level& level = levels.back();
    if (word == "record" || word == "archive") {
      std::string key_text;
      int64_t key = 0;
      if (!(fields >> key_text) || !ParseInteger(key_text, 0, 0xFFFFFFFFll, &key)) return fail("bad key");
      CloseRecord(level);
      if (word == "record") {
        level.record = std::make_unique<std::vector<uint8_t>>();
        level.record_key = static_cast<uint32_t>(key);
      } else {
        levels.emplace_back();
        levels.back().key = static_cast<uint32_t>(key);
      }
      continue;
    }
    if (word == "end") {
      if (levels.size() < 2) return fail("\"end\" without \"archive\"");
      CloseRecord(level);
      Level nested = std::move(levels.back());
      levels.pop_back();
      CloseRecord(levels.back());
      levels.back().archive.AddArchive(0, nested.key, nested.archive, kOptions);
      continue;
    }
    if (!level.record) return fail("a value outside a record");
    std::vector<uint8_t>& record = *level.record;
    if (word == "at") {
      std::string offset_text;
      int64_t offset = 0;
      if (!(fields >> offset_text) || !ParseInteger(offset_text, 0, 1 << 24, &offset) ||
          static_cast<uint64_t>(offset) < record.size()) {
        return fail("bad offset");
      }
      record.resize(static_cast<size_t>(offset), 0);
      continue;
    }
    struct Type {
      const char* name;
      int width;
      int64_t low, high;
    };
    static const Type kTypes[] = {{"u8", 1, 0, 0xFF},         {"i8", 1, -128, 127},
                                  {"u16", 2, 0, 0xFFFF},      {"i16", 2, -32768, 32767},
                                  {"u32", 4, 0, 0xFFFFFFFFll}, {"i32", 4, INT32_MIN, INT32_MAX},
                                  {"f32", 4, 0, 0}};
    const Type* type = nullptr;
    for (const Type& t : kTypes) {
      if (word == t.name) type = &t;
    }
    if (type == nullptr) return fail("unknown word \"" + word + "\"");
    std::string value_text;
    bool any = false;
    while (fields >> value_text) {
      if (value_text[0] == '#') break;
      any = true;
      uint8_t bytes[4];
      if (std::strcmp(type->name, "f32") == 0) {
        char* end = nullptr;
        const float value = std::strtof(value_text.c_str(), &end);
        if (*end != '\0') return fail("bad value \"" + value_text + "\"");
        std::memcpy(bytes, &value, 4);
      } else {
        int64_t value = 0;
        if (!ParseInteger(value_text, type->low, type->high, &value)) return fail("bad value \"" + value_text + "\"");
        const auto bits = static_cast<uint64_t>(value);
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
      }
      record.insert(record.end(), bytes, bytes + type->width);
    }
    if (!any) return fail("no value");
  }
  if (levels.size() != 1) return fail("\"archive\" without \"end\"");
  CloseRecord(levels.back());
  *out = levels.back().archive.Build(kOptions);
  return true;
}

}  // namespace formats
