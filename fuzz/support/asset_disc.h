#pragma once
// A data folder with a packed archive ("chunk0000.cpk") and an add-on folder, the file
// system over it and an asset manager listing one add-on, made once per process for the
// engine's fuzz targets that read files the way the game does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/addon_source.h"
#include "engine/assets/asset_manager.h"
#include "engine/assets/asset_new_manager.h"
#include "formats/kit_pack_writer.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"
#include "support/fuzz_check.h"

namespace fuzz {

inline constexpr uint32_t kAppId = 2001;

class OneAddon : public zk::AddonSource {
 public:
  int Count() override { return 1; }
  bool Entry(int index, uint32_t* app_id, bool* available, char* name, int capacity) override {
    if (index != 0) return false;
    *app_id = kAppId;
    *available = true;
    std::snprintf(name, static_cast<size_t>(capacity), "fuzzed add-on");
    return true;
  }
};

// Rewrites a file in place and then sets its length: a file system may flush a file that
// is truncated to nothing and written again (milliseconds each time), not one overwritten.
inline void Write(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 && errno == ENOENT) {
    std::filesystem::create_directories(file.parent_path());
    fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  }
  FUZZ_CHECK(fd >= 0);
  for (size_t at = 0; at < size;) {
    const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    FUZZ_CHECK(n > 0);
    at += static_cast<size_t>(n);
  }
  FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(size)) == 0);
  FUZZ_CHECK(close(fd) == 0);
}

// A data folder, the file system over it and an asset manager, for the whole process.
struct AssetDisc {
  std::filesystem::path root;
  OneAddon source;
  zk::AssetManager* assets = nullptr;

  AssetDisc() {
    std::string pattern = (std::filesystem::temp_directory_path() / "asset_disc.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    formats::KitPackWriter pack;
    pack.Add(0x1234, "00001234", "packed bytes");
    const std::vector<uint8_t> image = pack.Build();
    Write(root / "chunk0000.cpk", image.data(), image.size());
    Write(root / std::to_string(kAppId) / "addon.cpk", image.data(), image.size());
    qor::io::SetLoaderCount(8);
    FUZZ_CHECK(qor::io::InitializeFileSystem(root.c_str(), false, nullptr));
    assets = new zk::AssetManager(2, qor::memory::StaticAllocator(), &source);
    std::atexit([] {
      AssetDisc& d = Get();
      d.manager().StopArchives();
      delete d.assets;
      qor::io::FinalizeFileSystem();
      std::filesystem::remove_all(d.root);
    });
  }
  static AssetDisc& Get() {
    static AssetDisc* disc = new AssetDisc;
    return *disc;
  }
  zk::NewAssetManager& manager() { return *assets->manager(); }

  template <typename Done>
  bool Pump(Done done) {
    for (int i = 0; i < 200000; ++i) {
      manager().Update();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
};

}  // namespace fuzz
