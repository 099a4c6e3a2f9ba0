#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "engine/assets/asset_container.h"
#include "engine/assets/asset_texture_kind.h"
#include "game_data/addon_lists.h"
#include "game_data/user_data_sections.h"
#include "param_disc.h"
#include "runtime/name_hash.h"

namespace game_data_test {
namespace {

using namespace app::system;
using Scope = qor::async::ScopedCriticalSection;

class FakeTexts : public AddonTextSource {
 public:
  bool ResolveText(uint32_t id, std::u16string* out) override {
    const auto found = texts.find(id);
    if (found == texts.end()) return false;
    *out = found->second;
    return true;
  }
  std::map<uint32_t, std::u16string> texts{{0x10, u"Coat"}, {0x11, u"A long coat"}, {0x20, u"Sea"}, {0x24, u"Five"},
                                           {0x30, u"Pack"}, {0x31, u"Extras"}};
};

// One entry of each sort, a record of an unknown sort and a music record cut short.
const char* const kContents =
    "record 1\nu32 1 7 0x10 0x11\n"
    "record 2\nu32 2 0xC0E1 0x20 0x21 0x22 0x23 0x24\n"
    "record 3\nu32 3 0xF1\n"
    "record 4\nu32 4 0x30 0x31\n"
    "record 5\nu32 9 1 2 3\n"
    "record 6\nu32 2 0xC0E2\n";

class AddonListsTest : public ParamDiscTest {
 protected:
  void WriteAddon(uint32_t app_id, uint16_t number, const std::vector<uint8_t>& contents) {
    asset_test::PackedArchive archive;
    char path[64];
    ASSERT_TRUE(AddonTableList::ContentsPath(path, sizeof(path), number));
    archive.Add(path, contents);
    ASSERT_TRUE(disc_.WriteAddon(app_id, archive, number));
  }
  void Start(std::vector<asset_test::FakeAddonSource::Item> items) {
    source_.SetItems(std::move(items));
    WriteResidentTables();
    StartDatabase();
  }
  // Asks every list for a rebuild and runs frames until all four are built.
  void BuildAll() {
    {
      Scope scope(db_->addon_lock());
      for (AddonContents* list : Lists()) list->RequestRebuild();
    }
    // Bounded by a clock: an add-on whose archive never mounts is given up after seconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      manager().Update();
      db_->Update();
      {
        Scope scope(db_->addon_lock());
        const std::vector<AddonContents*> lists = Lists();
        if (std::all_of(lists.begin(), lists.end(), [](AddonContents* list) { return list->built(); })) return;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the lists never finished building";
      qor::async::Sleep(1);
    }
  }
  std::vector<AddonContents*> Lists() {
    return {&db_->costume_list(), &db_->music_list(), &db_->photo_frame_list(), &db_->addon_information_list()};
  }
  size_t LiveTextures() {
    zk::NewAssetContainer* textures = manager().FindContainer(&zk::AssetOfTexture::kTypeTag);
    zk::SectionScope lock(textures->lock());
    return textures->size();
  }
  void StoreCues(std::vector<uint32_t> cues) {
    Scope scope(db_->lock());
    UserDataForMusicPlayer& music = db_->save_data().slot_data().music;
    music.playlist_count = static_cast<uint32_t>(cues.size());
    std::copy(cues.begin(), cues.end(), music.playlist);
  }
  std::vector<uint32_t> StoredCues() {
    Scope scope(db_->lock());
    const UserDataForMusicPlayer& music = db_->save_data().slot_data().music;
    return {music.playlist, music.playlist + music.playlist_count};
  }
  std::vector<uint32_t> Playlist() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < db_->GetPlaylistCount(); ++i) out.push_back(db_->GetPlaylistTrack(i));
    return out;
  }
};

TEST_F(AddonListsTest, EveryListTakesItsRecordsFromEachAddonsTable) {
  WriteAddon(3001, 1, Table(kContents));
  WriteAddon(3002, 2, Table("record 1\nu32 2 0xC0E3 0 0 0 0 0\nrecord 2\nu32 1 8 0 0\n"));
  Start({{3001, "one"}, {3002, "two"}});
  FakeTexts texts;
  db_->SetAddonTextSource(&texts);
  BuildAll();
  {
    Scope scope(db_->addon_lock());
    const auto& costumes = db_->costume_list();
    ASSERT_EQ(costumes.count(), 2u);
    EXPECT_EQ(costumes.Find(0)->costume_id, 7u);
    EXPECT_EQ(costumes.Find(0)->name, u"Coat");
    EXPECT_EQ(costumes.Find(0)->description, u"A long coat");
    EXPECT_EQ(costumes.Find(0)->texture, qor::util::NameHash("addon/0001/costume_00000007.qtex"));
    EXPECT_EQ(costumes.Find(1)->costume_id, 8u);
    EXPECT_EQ(costumes.Find(1)->name, u"") << "message id 0 stays empty";
    EXPECT_EQ(costumes.Find(1)->texture, qor::util::NameHash("addon/0002/costume_00000008.qtex"));
    EXPECT_EQ(costumes.Find(2), nullptr);

    const auto& music = db_->music_list();
    ASSERT_EQ(music.count(), 2u) << "the short record is skipped";
    EXPECT_EQ(music.Find(0)->cue_id, 0xC0E1u);
    EXPECT_EQ(music.Find(0)->texts[0], u"Sea");
    EXPECT_EQ(music.Find(0)->texts[1], u"") << "an id the text source lacks";
    EXPECT_EQ(music.Find(0)->texts[4], u"Five");
    EXPECT_EQ(music.Find(0)->text_ids[1], 0x21u) << "the id stays for a later look-up";
    EXPECT_EQ(music.Find(1)->cue_id, 0xC0E3u);

    ASSERT_EQ(db_->photo_frame_list().count(), 1u);
    EXPECT_EQ(db_->photo_frame_list().Find(0)->frame_id, 0xF1u);
    EXPECT_EQ(db_->photo_frame_list().Find(0)->texture, qor::util::NameHash("addon/0001/frame_000000f1.qtex"));
    ASSERT_EQ(db_->addon_information_list().count(), 1u);
    EXPECT_EQ(db_->addon_information_list().Find(0)->texts[0], u"Pack");
    EXPECT_EQ(db_->addon_information_list().Find(0)->texts[1], u"Extras");
  }
  EXPECT_EQ(LiveTextures(), 3u) << "two costumes and a frame";

  // A cleared list rebuilds on the following frames and asks for its textures again:
  // each request is paired with one release.
  {
    Scope scope(db_->addon_lock());
    db_->costume_list().Clear();
  }
  BuildAll();
  EXPECT_EQ(LiveTextures(), 3u);
  {
    Scope scope(db_->addon_lock());
    for (AddonContents* list : Lists()) list->ReleaseAll();
    EXPECT_EQ(db_->costume_list().count(), 0u);
  }
  EXPECT_TRUE(FrameUntil([&] { return LiveTextures() == 0; })) << LiveTextures() << " textures left";
}

TEST_F(AddonListsTest, BadTablesGiveEntryLessLists) {
  std::vector<uint8_t> truncated = Table(kContents);
  truncated.resize(truncated.size() / 2);
  std::vector<uint8_t> huge_count = Table(kContents);
  huge_count[12] = 0xFF, huge_count[13] = 0xFF, huge_count[14] = 0xFF;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty file", {}},
      {"not a table", asset_test::Bytes("plain text, not an archive")},
      {"truncated", truncated},
      {"entry count beyond the image", huge_count},
  };
  uint16_t number = 1;
  std::vector<asset_test::FakeAddonSource::Item> items;
  for (const auto& [name, bytes] : cases) {
    WriteAddon(4000 + number, number, bytes);
    items.push_back({4000u + number, name});
    ++number;
  }
  // A table without its packed archive: the archive never mounts, the wait is bounded.
  asset_test::PackedArchive unpacked;
  unpacked.table.SetArchive(number, 1);
  ASSERT_TRUE(disc_.Write("4998/addon.meta", unpacked.table.Build()));
  items.push_back({4998, "no packed archive"});
  // Listed without a folder: never enumerated.
  items.push_back({4999, "missing"});
  Start(items);
  BuildAll();
  Scope scope(db_->addon_lock());
  EXPECT_EQ(db_->costume_list().size(), cases.size() + 1) << "every add-on with a table was enumerated";
  EXPECT_EQ(db_->costume_list().count(), 0u);
  EXPECT_EQ(db_->music_list().count(), 0u);
  EXPECT_EQ(db_->photo_frame_list().count(), 0u);
  EXPECT_EQ(db_->addon_information_list().count(), 0u);
}

TEST_F(AddonListsTest, PlaylistIsEditedOverTheMusicListAndStoredAsCueIds) {
  WriteAddon(3001, 1,
             Table("record 1\nu32 2 0xA1 0 0 0 0 0\nrecord 2\nu32 2 0xA2 0 0 0 0 0\n"
                   "record 3\nu32 2 0xA3 0 0 0 0 0\nrecord 4\nu32 2 0xA4 0 0 0 0 0\n"));
  Start({{3001, "music"}});
  StoreCues({0xA3, 0xEE});  // 0xEE: a track no longer installed
  db_->StorePlaylist();
  EXPECT_EQ(StoredCues(), (std::vector<uint32_t>{0xA3, 0xEE})) << "no list built: the stored playlist stays";
  db_->AddPlaylistEntry(0);
  EXPECT_EQ(db_->GetPlaylistCount(), 0u);

  BuildAll();
  EXPECT_EQ(Playlist(), (std::vector<uint32_t>{2})) << "the update collected the stored tracks";
  db_->AddPlaylistEntry(3);
  db_->AddPlaylistEntry(0);
  db_->AddPlaylistEntry(0);
  db_->AddPlaylistEntry(9);
  EXPECT_EQ(Playlist(), (std::vector<uint32_t>{0, 2, 3})) << "sorted, once each, missing tracks ignored";
  db_->RemovePlaylistEntry(2);
  db_->RemovePlaylistEntry(1);
  db_->RemovePlaylistEntry(9);
  EXPECT_EQ(Playlist(), (std::vector<uint32_t>{0, 3}));
  {
    Scope scope(db_->addon_lock());
    EXPECT_TRUE(db_->music_list().Find(0)->in_playlist);
    EXPECT_FALSE(db_->music_list().Find(2)->in_playlist);
  }

  EXPECT_FALSE(db_->IsPlaylistEntryPlaying(1)) << "nothing playing";
  {
    Scope scope(db_->lock());
    db_->save_data().slot_data().music.current_cue = 0xA4;
  }
  EXPECT_FALSE(db_->IsPlaylistEntryPlaying(0));
  EXPECT_TRUE(db_->IsPlaylistEntryPlaying(1));
  EXPECT_FALSE(db_->IsPlaylistEntryPlaying(2));
  EXPECT_EQ(db_->GetPlaylistTrack(2), Database::kNoTrack);

  db_->StorePlaylist();
  EXPECT_EQ(StoredCues(), (std::vector<uint32_t>{0xA1, 0xA4}));
  EXPECT_EQ(db_->GetPlaylistCount(), 0u);
  Scope scope(db_->addon_lock());
  EXPECT_FALSE(db_->music_list().built()) << "the track list is released with the playlist";
  EXPECT_EQ(db_->CollectSelectableMusic(), 0u);
}

// Each cue sheet asks the music list for one track; the build that meets its row loads it
// (the row's cue, loaded 1), a track no add-on has stays unloaded, and a release forgets it.
TEST_F(AddonListsTest, SheetTracksLoadWhenTheBuildMeetsTheirRow) {
  WriteAddon(3001, 1, Table("record 1\nu32 2 0xA1 0 0 0 0 0\nrecord 2\nu32 2 0xA2 0 0 0 0 0\n"));
  Start({{3001, "music"}});
  const struct {
    uint32_t sheet, track, loaded_cue;
  } rows[] = {{0x51, 0xA2, 0xA2}, {0x52, 0xEE, 0}, {0x53, 0xA1, 0xA1}};
  {
    Scope scope(db_->addon_lock());
    auto& list = db_->music_list();
    for (const auto& row : rows) EXPECT_TRUE(list.RequestSheetTrack(row.sheet, row.track));
    EXPECT_EQ(list.state(), AddonContents::kRebuild) << "a request asks for a rebuild";
    EXPECT_FALSE(list.RequestSheetTrack(0, 0xA1)) << "sheet 0 names no sheet";
    EXPECT_EQ(list.FindSheetTrack(0x51)->loaded, 0u) << "not before the build";
  }
  BuildAll();
  Scope scope(db_->addon_lock());
  auto& list = db_->music_list();
  for (const auto& row : rows) {
    const auto* entry = list.FindSheetTrack(row.sheet);
    ASSERT_NE(entry, nullptr) << row.sheet;
    EXPECT_EQ(entry->loaded, row.loaded_cue != 0 ? 1u : 0u) << row.sheet;
    EXPECT_EQ(entry->track, row.loaded_cue) << row.sheet;
  }
  // The capacity holds one more sheet; a sheet beyond it is not noted.
  EXPECT_TRUE(list.RequestSheetTrack(0x54, 0xA1));
  EXPECT_FALSE(list.RequestSheetTrack(0x55, 0xA1));
  EXPECT_EQ(list.FindSheetTrack(0x55), nullptr);
  list.ReleaseSheetTrack(0x51);
  EXPECT_EQ(list.FindSheetTrack(0x51), nullptr);
  EXPECT_TRUE(list.RequestSheetTrack(0x55, 0xA2)) << "a released entry is free again";
}

// The global allocator, except that the block of an asset manager that goes is kept
// for the next one: the new manager is built where the old one was.
class ManagerReusingHeap final : public qor::memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override {
    if (size == sizeof(zk::NewAssetManager)) {
      if (void* block = kept_.exchange(nullptr)) return block;
    }
    return qor::memory::GlobalAllocator()->Allocate(size, alignment);
  }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    return qor::memory::GlobalAllocator()->Reallocate(pointer, size, alignment);
  }
  void Free(void* pointer) override {
    if (pointer == manager_block.load()) {
      kept_.store(pointer);
      return;
    }
    qor::memory::GlobalAllocator()->Free(pointer);
  }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return "manager reusing"; }
  void SetName(const char*) override {}

  std::atomic<void*> manager_block{nullptr};

 private:
  std::atomic<void*> kept_{nullptr};
};

TEST_F(AddonListsTest, ListsOutlivingTheAssetManagerReleaseNothing) {
  // Outlives the fixture's asset managers, which the tear-down releases.
  static ManagerReusingHeap heap;
  WriteAddon(3001, 1, Table(kContents));
  source_.SetItems({{3001, "one"}});
  WriteResidentTables();
  fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
  ASSERT_TRUE(fs_->ok());
  assets_ = std::make_unique<zk::AssetManager>(3, &heap, &source_);
  heap.manager_block.store(&manager());
  db_ = std::make_unique<Database>(qor::memory::StaticAllocator());
  BuildAll();
  manager().StopArchives();
  assets_.reset();
  // A new manager, at the old one's address, holds the same texture names, so the same
  // handles: the lists' handles belong to the manager that went and must not release
  // the new manager's textures.
  fs_.reset();
  fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
  ASSERT_TRUE(fs_->ok());
  assets_ = std::make_unique<zk::AssetManager>(3, &heap, &source_);
  ASSERT_EQ(&manager(), heap.manager_block.load()) << "the new manager is where the old one was";
  const char* const names[] = {"addon/0001/costume_00000007.qtex", "addon/0001/frame_000000f1.qtex"};
  std::vector<zk::AssetHandle> handles;
  for (const char* name : names) handles.push_back(manager().Request(&zk::AssetOfTexture::kTypeTag, name, 0));
  // Let the new manager's requests settle first, so only a crossed release can change
  // the count afterwards.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto loading = [&] {
    for (zk::AssetHandle h : handles) {
      if (manager().IsLoading(&zk::AssetOfTexture::kTypeTag, h)) return true;
    }
    return false;
  };
  do {
    manager().Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (loading() && std::chrono::steady_clock::now() < give_up);
  ASSERT_FALSE(loading());
  const size_t held = LiveTextures();
  ASSERT_GT(held, 0u);
  db_.reset();  // the lists still hold texture handles of the manager that went
  for (int frame = 0; frame < 3; ++frame) manager().Update();
  EXPECT_EQ(LiveTextures(), held) << "a release crossed to the new manager";
  for (zk::AssetHandle h : handles) manager().Release(&zk::AssetOfTexture::kTypeTag, h);
  manager().Update();
}

}  // namespace
}  // namespace game_data_test
