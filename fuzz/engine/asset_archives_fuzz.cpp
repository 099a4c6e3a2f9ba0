// Archive-table files through the asset manager, as they arrive on disc: an add-on's
// "addon.meta" through the add-on manager's scan, and a packed archive's
// "chunk%04d.bin" through the archive list, followed by file look-ups through the
// tables. A table that does not parse whole is skipped or refused; one that does
// gives records whose views lie in their image, and look-ups give paths that fit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/addon_manager.h"
#include "engine/addon_source.h"
#include "engine/archive_table.h"
#include "engine/asset_manager.h"
#include "engine/asset_new_manager.h"
#include "engine/reader_writer_lock.h"
#include "formats/kit_pack_writer.h"
#include "runtime/async/thread.h"
#include "runtime/io/asset_path.h"
#include "runtime/io/file_system.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/linear_allocator.h"
#include "support/fuzz_check.h"

namespace {

constexpr uint32_t kAppId = 2001;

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

void Write(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  FUZZ_CHECK(static_cast<bool>(out));
}

// A data folder, the file system over it and an asset manager, for the whole process.
struct Disc {
  std::filesystem::path root;
  OneAddon source;
  zk::AssetManager* assets = nullptr;

  Disc() {
    std::string pattern = (std::filesystem::temp_directory_path() / "asset_archives_fuzz.XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    formats::KitPackWriter pack;
    pack.Add(0x1234, "00001234", "packed bytes");
    const std::vector<uint8_t> image = pack.Build();
    Write(root / "chunk0001.cpk", image.data(), image.size());
    Write(root / std::to_string(kAppId) / "addon.cpk", image.data(), image.size());
    qor::io::SetLoaderCount(8);
    FUZZ_CHECK(qor::io::InitializeFileSystem(root.c_str(), false, nullptr));
    assets = new zk::AssetManager(2, qor::memory::StaticAllocator(), &source);
    std::atexit([] {
      Disc& d = Get();
      d.manager().StopArchives();
      delete d.assets;
      qor::io::FinalizeFileSystem();
      std::filesystem::remove_all(d.root);
    });
  }
  static Disc& Get() {
    static Disc* disc = new Disc;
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

// Every look-up either names the plain path or a root, variant and the path, in 256 bytes.
void LookUp(zk::NewAssetManager& manager, const char* name) {
  qor::memory::LinearAllocator scratch;
  uint32_t id = 0, reserved = 7;
  const char* path = manager.FindFile(&id, &reserved, name, &scratch);
  FUZZ_CHECK(reserved == 0);
  if (path == nullptr || path == name) return;
  const size_t length = strnlen(path, 256);
  FUZZ_CHECK(length < 256);
  // "<root>/<letter><digit>/" and the name, whose language placeholder may be replaced
  // in place: the same length.
  const char* rest = std::strchr(path, '/');
  FUZZ_CHECK(rest != nullptr && std::strlen(rest) == 4 + std::strlen(name) && rest[3] == '/');
}

void Addon(Disc& disc, const uint8_t* data, size_t size) {
  Write(disc.root / std::to_string(kAppId) / "addon.meta", data, size);
  zk::AddonManager& addons = *disc.manager().addon_manager();
  {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    addons.RequestScan(true);
  }
  FUZZ_CHECK(disc.Pump([&] { return !addons.IsBusy() && addons.pending_requests() == 0; }));
  struct Seen {
    uint32_t count = 0;
  } seen;
  zk::AddonCallback callback{&seen, [](void* context, const zk::AddonView& view) {
                               ++static_cast<Seen*>(context)->count;
                               zk::ArchiveFileEntry entry{};
                               if (view.table.entry_count() != 0) {
                                 uint32_t first;
                                 std::memcpy(&first, view.table.entries, 4);
                                 FUZZ_CHECK(view.table.FindEntry(first, &entry));
                               }
                               return false;
                             }};
  {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    addons.ForEachAddon(callback);
  }
  zk::ReaderWriterLock::ReadScope read(addons.lock());
  for (uint32_t kind = 0; kind < 16; ++kind) {
    const uint32_t number = size >= 10 ? uint32_t{data[8]} | uint32_t{data[9]} << 8 : 0;
    const zk::AddonRecord* record = addons.Find(kind << 28 | number);
    if (record == nullptr || record->image == nullptr) continue;
    FUZZ_CHECK(record->table.image == record->image);
    FUZZ_CHECK(fuzz::Inside(record->table.entries, uint64_t{record->table.entry_count()} * 16, record->image,
                            record->image_size));
  }
}

void Chunk(Disc& disc, const uint8_t* data, size_t size, const char* probe) {
  Write(disc.root / "chunk0001.bin", data, size);
  {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    disc.manager().AddArchive(0, 1);
  }
  const auto ready = [&] {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    return disc.manager().IsArchiveReady(0, 1);
  };
  // A table that parses makes the archive ready; a malformed one leaves it registered
  // and never ready.
  zk::ArchiveTable table;
  if (table.Set(data, size)) {
    FUZZ_CHECK(disc.Pump(ready));
  } else {
    for (int i = 0; i < 50; ++i) disc.manager().Update();
    FUZZ_CHECK(!ready());
  }
  for (const char* name : {"param/sample_param.txt", "model/hero.mesh", probe}) LookUp(disc.manager(), name);
  {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    disc.manager().RemoveArchive(0, 1);
  }
  FUZZ_CHECK(disc.Pump([&] {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    return disc.manager().IsArchiveGone(0, 1);
  }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Disc& disc = Disc::Get();
  const uint8_t mode = data[0];
  ++data;
  --size;
  if ((mode & 1) == 0) {
    Addon(disc, data, size);
  } else {
    // The probe path is the tail after the last NUL, when there is one.
    const void* nul = memrchr(data, 0, size);
    const std::string probe =
        nul == nullptr ? "x" : std::string(static_cast<const char*>(nul) + 1, reinterpret_cast<const char*>(data) + size);
    Chunk(disc, data, size, probe.c_str());
  }
  return 0;
}
