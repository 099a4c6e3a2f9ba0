#include "host/ui/input_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace host::ui {
namespace {

constexpr uint64_t kHeldFrames = 2;
// Far more than any run presses; guards against a period of 1 over a huge range.
constexpr size_t kMaxEvents = 1u << 16;

bool ParseNumber(std::string_view word, uint64_t* value) {
  int base = 10;
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word.remove_prefix(2);
    base = 16;
  }
  if (word.empty()) return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value, base);
  return ec == std::errc() && end == word.data() + word.size();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool Fail(std::string* error, size_t line, const std::string& reason) {
  if (error != nullptr) *error = "line " + std::to_string(line) + ": " + reason;
  return false;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<ScriptedKey>* out, std::string* error) {
  out->clear();
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    uint64_t code = 0;
    if (w[0] == "every") {
      uint64_t first = 0, period = 0, last = 0;
      if (w.size() != 5 || !ParseNumber(w[1], &first) || !ParseNumber(w[2], &period) || !ParseNumber(w[3], &last) ||
          !ParseNumber(w[4], &code))
        return Fail(error, number, "expected: every <first> <period> <last> <scan code>");
      if (period == 0) return Fail(error, number, "the period must be at least 1");
      if (code > 0xFFFF || SdlScancodeForScanCode(static_cast<uint16_t>(code)) < 0)
        return Fail(error, number, "unknown scan code");
      for (uint64_t f = first; f <= last; f += period) {
        if (out->size() + 2 > kMaxEvents) return Fail(error, number, "too many key events");
        out->push_back({f, true, static_cast<uint16_t>(code)});
        out->push_back({f + kHeldFrames, false, static_cast<uint16_t>(code)});
        if (last - f < period) break;
      }
      continue;
    }
    uint64_t frame = 0;
    if (w.size() != 3 || !ParseNumber(w[0], &frame) || (w[1] != "down" && w[1] != "up") || !ParseNumber(w[2], &code))
      return Fail(error, number, "expected: <frame> down|up <scan code>");
    if (code > 0xFFFF || SdlScancodeForScanCode(static_cast<uint16_t>(code)) < 0)
      return Fail(error, number, "unknown scan code");
    if (out->size() + 1 > kMaxEvents) return Fail(error, number, "too many key events");
    out->push_back({frame, w[1] == "down", static_cast<uint16_t>(code)});
  }
  std::stable_sort(out->begin(), out->end(), [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
  return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptedKey>* out, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  if (!ParseInputScript(text.str(), out, error)) {
    if (error != nullptr) *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace host::ui
