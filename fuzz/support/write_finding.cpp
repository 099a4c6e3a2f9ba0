// Turns a saved finding kept in the repository as text (hex digits; blanks and line
// breaks ignored, '#' starts a comment to the end of the line) into the input bytes.
// Usage: write_finding <finding.hex> <output file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_finding <finding.hex> <output file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "write_finding: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<char> bytes;
  int high = -1;
  bool comment = false;
  for (const char c : text) {
    if (comment || c == '#') {
      comment = c != '\n';
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    const int d = Digit(c);
    if (d < 0) {
      std::fprintf(stderr, "write_finding: %s: '%c' is not a hex digit\n", argv[1], c);
      return 1;
    }
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) {
    std::fprintf(stderr, "write_finding: %s: odd number of hex digits\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "write_finding: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
