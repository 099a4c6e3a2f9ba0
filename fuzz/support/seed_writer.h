#pragma once
// Writes seed inputs for the fuzz targets: <root>/<target>/<name>, made at build time
// by each fuzz folder's seed program from the tools/formats writers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class SeedWriter {
 public:
  explicit SeedWriter(const char* root) : root_(root) {}

  void Add(std::string_view target, std::string_view name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path folder = root_ / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "seeds: cannot write %s/%s\n", std::string(target).c_str(), std::string(name).c_str());
      failed_ = true;
    }
  }
  void Add(std::string_view target, std::string_view name, std::string_view text) {
    Add(target, name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // Control bytes in front of an image, for targets that read options first.
  static std::vector<uint8_t> Prefixed(std::vector<uint8_t> controls, const std::vector<uint8_t>& image) {
    controls.insert(controls.end(), image.begin(), image.end());
    return controls;
  }

  int Result() const { return failed_ ? 1 : 0; }

 private:
  std::filesystem::path root_;
  bool failed_ = false;
};

}  // namespace fuzz
