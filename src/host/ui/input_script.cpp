#include "host/ui/input_script.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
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

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The line up to a '#' outside quotes.
std::string_view WithoutComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

// The first word of the line, ended by a blank or a quote.
std::string_view Keyword(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && Blank(line[i])) ++i;
  size_t j = i;
  while (j < line.size() && !Blank(line[j]) && line[j] != '"') ++j;
  return line.substr(i, j - i);
}

// The text of `<keyword> "<text>"`, nothing but blanks around it; with `count`, a count
// may follow the text (at least 1; 1 when none is given).
bool ParseQuoted(std::string_view line, std::string_view keyword, std::string* text, std::string* error,
                 size_t number, uint64_t* count = nullptr) {
  const std::string expected =
      "expected: " + std::string(keyword) + " \"<text>\"" + (count != nullptr ? " [<count>]" : "");
  std::string_view rest = line.substr(line.find(keyword) + keyword.size());
  while (!rest.empty() && Blank(rest.front())) rest.remove_prefix(1);
  if (rest.empty() || rest.front() != '"') return Fail(error, number, expected);
  rest.remove_prefix(1);
  const size_t close = rest.find('"');
  if (close == std::string_view::npos) return Fail(error, number, "the quoted text has no closing quote");
  if (close == 0) return Fail(error, number, "the quoted text is empty");
  *text = std::string(rest.substr(0, close));
  const std::vector<std::string_view> tail = Words(rest.substr(close + 1));
  if (tail.empty()) {
    if (count != nullptr) *count = 1;
    return true;
  }
  if (count == nullptr || tail.size() != 1 || !ParseNumber(tail[0], count)) return Fail(error, number, expected);
  if (*count == 0) return Fail(error, number, "the count must be at least 1");
  return true;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<ScriptSection>* out, std::string* error) {
  out->assign(1, ScriptSection{});
  size_t number = 0;
  size_t events = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = WithoutComment(line);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    ScriptSection& section = out->back();
    std::vector<ScriptedKey>& keys = section.keys;
    const std::string_view keyword = Keyword(line);
    if (keyword == "after" || keyword == "until") {
      std::string quoted;
      uint64_t count = 1;
      if (!ParseQuoted(line, keyword, &quoted, error, number, keyword == "after" ? &count : nullptr)) return false;
      if (keyword == "after") {
        out->push_back(ScriptSection{});
        out->back().after = std::move(quoted);
        out->back().after_count = count;
      } else {
        if (!section.until.empty()) return Fail(error, number, "a section has at most one until");
        section.until = std::move(quoted);
      }
      continue;
    }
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
        if (events + 2 > kMaxEvents) return Fail(error, number, "too many key events");
        events += 2;
        keys.push_back({f, true, static_cast<uint16_t>(code)});
        keys.push_back({SaturatingAdd(f, kHeldFrames), false, static_cast<uint16_t>(code)});
        if (last - f < period) break;
      }
      continue;
    }
    uint64_t frame = 0;
    if (w[0] == "close" || (w.size() >= 2 && w[1] == "close")) {
      if (w.size() != 2 || !ParseNumber(w[0], &frame)) return Fail(error, number, "expected: <frame> close");
      if (section.close.has_value()) return Fail(error, number, "a section has at most one close");
      section.close = frame;
      continue;
    }
    if (w.size() != 3 || !ParseNumber(w[0], &frame) || (w[1] != "down" && w[1] != "up") || !ParseNumber(w[2], &code))
      return Fail(error, number, "expected: <frame> down|up <scan code>");
    if (code > 0xFFFF || SdlScancodeForScanCode(static_cast<uint16_t>(code)) < 0)
      return Fail(error, number, "unknown scan code");
    if (events + 1 > kMaxEvents) return Fail(error, number, "too many key events");
    ++events;
    keys.push_back({frame, w[1] == "down", static_cast<uint16_t>(code)});
  }
  for (ScriptSection& section : *out) {
    std::stable_sort(section.keys.begin(), section.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
  }
  return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptSection>* out, std::string* error) {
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

void InputSchedule::Start(std::vector<ScriptSection> sections) {
  std::lock_guard lock(mutex_);
  sections_.clear();
  for (ScriptSection& section : sections) {
    Running r;
    r.anchored = section.after.empty();
    r.section = std::move(section);
    sections_.push_back(std::move(r));
  }
}

void InputSchedule::NoteLine(std::string_view line) {
  std::lock_guard lock(mutex_);
  for (Running& r : sections_) {
    // The line that anchors a section does not also end it: `until` counts from after it.
    if (r.anchored) {
      if (!r.ending && !r.section.until.empty() && line.starts_with(r.section.until)) r.ending = true;
    } else if (line.starts_with(r.section.after) && ++r.seen == r.section.after_count) {
      r.anchored = true;
    }
  }
}

bool InputSchedule::Due(uint64_t frame, std::vector<ScriptedKey>* out) {
  std::lock_guard lock(mutex_);
  const size_t first = out->size();
  bool close = false;
  for (Running& r : sections_) {
    if (!r.anchored) continue;
    if (!r.based) {
      r.based = true;
      r.base = frame;
    }
    const std::vector<ScriptedKey>& keys = r.section.keys;
    if (r.ending) {
      // Dropped keys never press; the keys it holds go up now so none stays down.
      for (const uint16_t scan : r.held) out->push_back({frame, false, scan});
      r.held.clear();
      r.next = keys.size();
      r.closed = true;
      continue;
    }
    while (r.next < keys.size()) {
      ScriptedKey key = keys[r.next];
      key.frame = SaturatingAdd(r.base, key.frame);
      if (key.frame > frame) break;
      ++r.next;
      const auto held = std::find(r.held.begin(), r.held.end(), key.scan);
      if (key.down && held == r.held.end()) r.held.push_back(key.scan);
      if (!key.down && held != r.held.end()) r.held.erase(held);
      out->push_back(key);
    }
    if (!r.closed && r.section.close.has_value() && SaturatingAdd(r.base, *r.section.close) <= frame) {
      r.closed = true;
      close = true;
    }
  }
  std::stable_sort(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
  return close;
}

InputSchedule& RunInputSchedule() {
  // Never destroyed: a worker may print a run line while the program exits.
  static InputSchedule* schedule = new InputSchedule;
  return *schedule;
}

void NoteRunLine(std::string_view line) { RunInputSchedule().NoteLine(line); }

}  // namespace host::ui
