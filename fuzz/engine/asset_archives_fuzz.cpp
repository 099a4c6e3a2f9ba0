// Archive-table files through the asset manager, as they arrive on disc: an add-on's
// "addon.meta" through the add-on manager's scan, and a packed archive's
// "chunk0000.bin" through the archive list (the game's own chunk, which needs no add-on
// listing), followed by file look-ups through the
// tables. A table that does not parse whole is skipped or refused; one that does
// gives records whose views lie in their image, and look-ups give paths that fit.
#include <cstring>
#include <memory>
#include <string>

#include "engine/assets/addon_manager.h"
#include "engine/assets/archive_table.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/util/reader_writer_lock.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/name_hash.h"
#include "support/asset_disc.h"

namespace {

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

void Addon(fuzz::AssetDisc& disc, const uint8_t* data, size_t size) {
  fuzz::Write(disc.root / std::to_string(fuzz::kAppId) / "addon.meta", data, size);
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

void Chunk(fuzz::AssetDisc& disc, const uint8_t* data, size_t size, const char* probe) {
  fuzz::Write(disc.root / "chunk0000.bin", data, size);
  {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    disc.manager().AddArchive(0, 0);
  }
  const auto ready = [&] {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    return disc.manager().IsArchiveReady(0, 0);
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
    disc.manager().RemoveArchive(0, 0);
  }
  FUZZ_CHECK(disc.Pump([&] {
    zk::ReaderWriterLock::WriteScope write(disc.manager().archive_lock());
    return disc.manager().IsArchiveGone(0, 0);
  }));
  // The released table stays a known asset for a few updates; a request of the same
  // name before it goes would be answered with these bytes, not the next input's.
  zk::NewAssetContainer* files = disc.manager().FindContainer(&zk::AssetOfUnknown::kTypeTag);
  FUZZ_CHECK(files != nullptr);
  const zk::AssetHandle table_handle = qor::util::NameHash("chunk0000.bin");
  FUZZ_CHECK(disc.Pump([&] {
    zk::SectionScope lock(files->lock());
    return files->Find(table_handle) == nullptr;
  }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::AssetDisc& disc = fuzz::AssetDisc::Get();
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
