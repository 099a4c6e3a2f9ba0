#include "formats/manifest_text.h"

#include <charconv>
#include <climits>
#include <cstdlib>

namespace formats {

bool NextManifestLine(std::string_view& text, std::string_view* line) {
  if (text.empty()) return false;
  const size_t end = text.find('\n');
  *line = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return true;
}

std::vector<std::string> ManifestTokens(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      out.emplace_back(line.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? line.size() : end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      out.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

bool ManifestNumber(const std::string& s, uint32_t* out) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* begin = s.data() + (hex ? 2 : 0);
  const auto r = std::from_chars(begin, s.data() + s.size(), *out, hex ? 16 : 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && begin != s.data() + s.size();
}

bool ManifestWord(const std::string& token, uint32_t* value) {
  if (token.empty()) return false;
  char* end = nullptr;
  if (token[0] == '-') {
    const long long v = std::strtoll(token.c_str(), &end, 10);
    if (*end != 0 || v < INT32_MIN) return false;
    *value = static_cast<uint32_t>(static_cast<int32_t>(v));
    return true;
  }
  const unsigned long long v = std::strtoull(token.c_str(), &end, 0);
  if (*end != 0 || v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace formats
