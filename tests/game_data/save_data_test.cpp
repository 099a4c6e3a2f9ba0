#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "game_data/flag_table.h"
#include "game_data/save_data.h"
#include "host/os/testing.h"
#include "param_disc.h"
#include "platform/save_testing.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/async/thread.h"
#include "runtime/io/file_system.h"
#include "support/scratch_folder.h"

namespace game_data_test {
namespace {

using namespace app::system;
using Scope = qor::async::ScopedCriticalSection;

class SaveDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    folder_ = dir_.path() + "/";
    // The worker reads through the engine's file system.
    ASSERT_TRUE(qor::io::InitializeFileSystem(dir_.path().c_str(), false, nullptr));
    Restart();
  }
  void TearDown() override {
    qor::system::testing::SetSaveHooks(nullptr);
    data_.reset();
    qor::io::FinalizeFileSystem();
  }
  // A fresh store over the same folder, as after a restart of the game.
  void Restart() {
    data_.reset();
    data_ = std::make_unique<SaveData>(lock_, flags_);
    ASSERT_TRUE(data_->Open(folder_.c_str()));
  }
  // Steps the machine until it is idle; returns the state it ended in.
  uint32_t Run() {
    for (int i = 0; i < 20000 && (data_->Update(), data_->IsBusy()); ++i) qor::async::Sleep(1);
    EXPECT_FALSE(data_->IsBusy());
    return data_->save_state();
  }
  uint32_t LoadHeader() {
    data_->requested_slot = kSlotHeaderOnly;
    data_->RequestLoad();
    return Run();
  }
  std::string SaveFile() const { return folder_ + kSaveFileName; }
  // Saves the current slot data to slot `slot` of scenario `scenario`.
  uint32_t SaveSlot(uint32_t scenario, uint32_t slot) {
    data_->SetScenario(scenario);
    data_->requested_slot = slot;
    data_->RequestSlotSave();
    return Run();
  }
  uint32_t LoadSlot(uint32_t scenario, uint32_t slot) {
    data_->SetScenario(scenario);
    data_->requested_slot = slot;
    data_->RequestLoad();
    return Run();
  }

  test_support::ScratchFolder dir_;
  std::string folder_;
  qor::async::CriticalSection lock_{4000};
  FlagTable* flags_ = nullptr;
  std::unique_ptr<SaveData> data_;
};

// The boot-time check: no saved data, then the header written back, read as present,
// and a damaged file reported.
TEST_F(SaveDataTest, BootCheckStates) {
  EXPECT_EQ(LoadHeader(), kSaveStateNone);
  EXPECT_FALSE(std::filesystem::exists(SaveFile()));

  data_->system_data.header.agreement = 1;
  data_->requested_slot = 0x80000003u;
  data_->RequestAutoSave(false);
  EXPECT_TRUE(data_->IsBusy());
  EXPECT_EQ(Run(), kSaveStateNone) << "a good save leaves 0";
  EXPECT_EQ(std::filesystem::file_size(SaveFile()), kSystemBlockCapacity + 8 + 120ull * (kSlotBlockCapacity + 8));

  Restart();
  EXPECT_EQ(LoadHeader(), kSaveStateLoaded);
  EXPECT_TRUE(data_->IsEulaAgreed());

  std::vector<uint8_t> bytes = test_support::ScratchFolder::Read(SaveFile());
  bytes[40] ^= 0x5A;
  ASSERT_TRUE(test_support::ScratchFolder::Write(SaveFile(), bytes));
  Restart();
  EXPECT_EQ(LoadHeader(), kSaveStateDamaged);
  EXPECT_FALSE(data_->IsEulaAgreed()) << "a damaged block keeps the defaults";
}

TEST_F(SaveDataTest, SlotSurvivesRestartAndDeleteClearsIt) {
  data_->SetScenario(1);
  data_->requested_slot = 5;
  data_->slot_data().general.costume_id = 0xC057;
  data_->slot_data().general.play_time_ms = 123456;
  data_->slot_data().mission.cleared_count = 2;
  data_->slot_data().mission.cleared[1] = 9;
  data_->system_data.system.AssignActionKey(2, 3, 44);
  data_->RequestSlotSave();
  ASSERT_EQ(Run(), kSaveStateNone);
  EXPECT_EQ(data_->load_count, 1u);
  EXPECT_EQ(data_->GetSlotPlayTime(5), 123456u);

  Restart();
  ASSERT_EQ(LoadHeader(), kSaveStateLoaded);
  EXPECT_EQ(data_->system_data.system.action_keys[2][3], 44u);
  data_->SetScenario(1);
  ASSERT_EQ(data_->load_count, 1u);
  EXPECT_EQ(data_->load_list[0], 5u);
  EXPECT_NE(data_->GetSlotSaveTime(5), 0);
  EXPECT_EQ(data_->first_empty_slot, 0u);
  data_->requested_slot = data_->load_list[0];
  data_->RequestLoad();
  ASSERT_EQ(Run(), kSaveStateLoaded);
  EXPECT_EQ(data_->slot_data().general.costume_id, 0xC057u);
  EXPECT_EQ(data_->slot_data().mission.cleared[1], 9u);

  // Another scenario's same slot is a different block, never written: nothing loads.
  data_->SetScenario(2);
  data_->RequestLoad();
  ASSERT_EQ(Run(), kSaveStateNone);
  EXPECT_EQ(data_->slot_data().general.costume_id, 0xC057u);

  data_->SetScenario(1);
  data_->RequestRemoveUserData();
  ASSERT_EQ(Run(), kSaveStateNone);
  Restart();
  LoadHeader();
  data_->SetScenario(1);
  EXPECT_EQ(data_->load_count, 0u);
}

TEST_F(SaveDataTest, AutoSavePicksFirstEmptyThenOldestAndNeedsAScenario) {
  data_->RequestAutoSave(true);
  EXPECT_FALSE(data_->IsBusy());
  EXPECT_FALSE(std::filesystem::exists(SaveFile())) << "no scenario: nothing is written";

  data_->SetScenario(0);
  auto& slots = data_->system_data.header.slots[0];
  for (uint32_t s = 20; s < 30; ++s) slots[s].save_time = 1000 + s;
  slots[23].save_time = 0;
  slots[27].save_time = 0;
  data_->RequestAutoSave(true);
  EXPECT_EQ(data_->requested_slot, 23u);
  ASSERT_EQ(Run(), kSaveStateNone);
  EXPECT_GT(slots[23].save_time, 1029);

  slots[27].save_time = 1029;
  slots[25].save_time = 5;
  slots[26].save_time = 5;  // ties keep the lower slot
  data_->RequestAutoSave(true);
  EXPECT_EQ(data_->requested_slot, 25u);
  Run();
}

TEST_F(SaveDataTest, RequestsWhileBusyAreDroppedAndLoadingCanBeBlocked) {
  data_->RequestLoad();
  EXPECT_FALSE(data_->IsBusy()) << "no request code";
  data_->requested_slot = kSlotHeaderOnly;
  data_->state_flags = 0x40000000u;
  data_->RequestLoad();
  EXPECT_FALSE(data_->IsBusy()) << "state flag bit 30 blocks loading";
  data_->state_flags = 0;

  data_->RequestSlotSave();
  EXPECT_EQ(data_->save_state(), kSaveStateSave);
  data_->RequestLoad();
  data_->RequestRemoveUserData();
  data_->RequestAutoSave(false);
  EXPECT_EQ(data_->save_state(), kSaveStateSave);
  data_->Update();  // started
  data_->RequestLoad();
  EXPECT_EQ(Run(), kSaveStateNone);
  EXPECT_EQ(data_->save_state(), kSaveStateNone) << "the load asked for while saving never ran";
}

TEST_F(SaveDataTest, ChangeDuringTheWriteIsNotSaved) {
  data_->system_data.system.gamma = 4;
  qor::system::testing::SaveHooks hooks;
  hooks.on_start = [this] {
    Scope scope(lock_);
    data_->system_data.system.gamma = 15;
  };
  qor::system::testing::SetSaveHooks(&hooks);
  data_->RequestAutoSave(false);
  ASSERT_EQ(Run(), kSaveStateNone);
  qor::system::testing::SetSaveHooks(nullptr);
  EXPECT_EQ(data_->system_data.system.gamma, 15u);
  Restart();
  ASSERT_EQ(LoadHeader(), kSaveStateLoaded);
  EXPECT_EQ(data_->system_data.system.gamma, 4u);
}

TEST_F(SaveDataTest, FailedWriteReportsTwoAndKeepsTheSlotEmpty) {
  qor::system::testing::SaveHooks hooks;
  hooks.before_block_write = [](int32_t) { return false; };
  qor::system::testing::SetSaveHooks(&hooks);
  data_->SetScenario(3);
  data_->requested_slot = 2;
  data_->RequestSlotSave();
  EXPECT_EQ(Run(), kSaveStateFailed);
  EXPECT_EQ(data_->GetSlotSaveTime(2), 0) << "the descriptor is what the disk holds";
  EXPECT_EQ(data_->load_count, 0u);
}

TEST_F(SaveDataTest, SlotListsAndResets) {
  data_->SetScenario(0);
  auto& slots = data_->system_data.header.slots[0];
  const int64_t times[][2] = {{3, 50}, {0, 70}, {21, 90}, {7, 50}, {12, 10}};
  for (const auto& t : times) slots[t[0]].save_time = t[1];
  data_->BuildSlotLists();
  ASSERT_EQ(data_->load_count, 5u);
  const uint32_t load[] = {21, 0, 3, 7, 12};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(data_->load_list[i], load[i]) << i;
  ASSERT_EQ(data_->save_count, 4u);
  EXPECT_EQ(data_->save_list[0], 0u);
  EXPECT_EQ(data_->first_empty_slot, 1u);

  data_->continue_slot = (2u << 16) | 8;
  data_->ClearGameScenario();
  EXPECT_EQ(data_->scenario_index, 2u);
  EXPECT_EQ(data_->load_count, 1u);
  EXPECT_EQ(data_->load_list[0], 8u);
  EXPECT_EQ(data_->save_count, 0u);

  data_->slot_data().general.costume_id = 5;
  data_->system_data.header.agreement = 1;
  data_->ResetGameState();
  EXPECT_EQ(data_->slot_data().general.costume_id, 0u);
  EXPECT_EQ(data_->scenario_index, kNoScenario);
  EXPECT_TRUE(data_->IsEulaAgreed()) << "resets keep Header and System";
  EXPECT_EQ(slots[21].save_time, 90);
}

// Block 0 damaged: the load reports it and rebuilds the descriptors from the slot
// blocks, so the boot check's header save keeps every slot reachable.
TEST_F(SaveDataTest, DamagedHeaderLosesNoSlot) {
  data_->slot_data().general.costume_id = 0xC3;
  data_->slot_data().general.play_time_ms = 777;
  ASSERT_EQ(SaveSlot(1, 3), kSaveStateNone);
  data_->slot_data().general.costume_id = 0xD7;
  ASSERT_EQ(SaveSlot(2, 7), kSaveStateNone);
  data_->requested_slot = 7;
  data_->RequestRemoveUserData();
  ASSERT_EQ(Run(), kSaveStateNone);

  std::vector<uint8_t> bytes = test_support::ScratchFolder::Read(SaveFile());
  bytes[40] ^= 0x5A;
  ASSERT_TRUE(test_support::ScratchFolder::Write(SaveFile(), bytes));
  Restart();
  EXPECT_EQ(LoadHeader(), kSaveStateDamaged);
  data_->requested_slot = 0x80000003u;  // the boot check writes the header back
  data_->RequestAutoSave(false);
  ASSERT_EQ(Run(), kSaveStateNone);

  Restart();
  ASSERT_EQ(LoadHeader(), kSaveStateLoaded);
  data_->SetScenario(1);
  ASSERT_EQ(data_->load_count, 1u);
  EXPECT_EQ(data_->load_list[0], 3u);
  EXPECT_EQ(data_->GetSlotPlayTime(3), 777u);
  EXPECT_GT(data_->GetSlotSaveTime(3), 1);
  data_->SetScenario(2);
  EXPECT_EQ(data_->load_count, 0u) << "the removed slot stays removed";
  ASSERT_EQ(LoadSlot(1, 3), kSaveStateLoaded);
  EXPECT_EQ(data_->slot_data().general.costume_id, 0xC3u);
}

// A folder sync that fails after the rename is a save that happened: the descriptor
// stays, and the next header save keeps it. A failed rename keeps the old file.
TEST_F(SaveDataTest, UnsyncedReplaceIsASavedSlotAndFailedRenameIsNot) {
  using host::os::testing::ReplaceFault;
  host::os::testing::SetReplaceFault(ReplaceFault::kFolderSync);
  EXPECT_EQ(SaveSlot(0, 4), kSaveStateNone);
  host::os::testing::SetReplaceFault(ReplaceFault::kRename);
  EXPECT_EQ(SaveSlot(0, 6), kSaveStateFailed);
  host::os::testing::SetReplaceFault(ReplaceFault::kNone);
  EXPECT_NE(data_->GetSlotSaveTime(4), 0);
  EXPECT_EQ(data_->GetSlotSaveTime(6), 0);
  data_->requested_slot = kSlotHeaderOnly;
  data_->RequestAutoSave(false);
  ASSERT_EQ(Run(), kSaveStateNone);

  Restart();
  ASSERT_EQ(LoadHeader(), kSaveStateLoaded);
  data_->SetScenario(0);
  ASSERT_EQ(data_->load_count, 1u);
  EXPECT_EQ(data_->load_list[0], 4u);
}

// A removed slot cannot be loaded back, even past its descriptor; a load of an empty
// slot answers none and leaves the slot data alone.
TEST_F(SaveDataTest, RemovedSlotStaysGoneAndEmptySlotLoadChangesNothing) {
  data_->slot_data().general.costume_id = 0xAA;
  ASSERT_EQ(SaveSlot(0, 5), kSaveStateNone);
  data_->RequestRemoveUserData();
  ASSERT_EQ(Run(), kSaveStateNone);
  data_->slot_data().general.costume_id = 0xBB;
  EXPECT_EQ(LoadSlot(0, 5), kSaveStateNone);
  EXPECT_EQ(LoadSlot(0, 9), kSaveStateNone) << "never written";
  EXPECT_EQ(data_->slot_data().general.costume_id, 0xBBu);

  data_->system_data.header.slot(0, 5).save_time = 50;  // a stale descriptor
  EXPECT_EQ(LoadSlot(0, 5), kSaveStateDamaged);
  EXPECT_EQ(data_->slot_data().general.costume_id, 0xBBu) << "the removed data is not back";
}

// The worker belongs to the store that opened it: a second store is refused, fails
// its requests, and its destruction leaves the first one working.
TEST_F(SaveDataTest, SecondStoreCannotTakeTheWorker) {
  auto second = std::make_unique<SaveData>(lock_, nullptr);
  EXPECT_FALSE(second->Open(folder_.c_str()));
  second->requested_slot = kSlotHeaderOnly;
  second->RequestAutoSave(false);
  second->Update();
  EXPECT_EQ(second->save_state(), kSaveStateFailed);

  data_->slot_data().general.costume_id = 0x51;
  qor::system::testing::SaveHooks hooks;
  hooks.on_start = [&] { qor::async::Sleep(20); };
  qor::system::testing::SetSaveHooks(&hooks);
  data_->SetScenario(0);
  data_->requested_slot = 1;
  data_->RequestSlotSave();
  data_->Update();
  second.reset();  // while the first store's write runs
  EXPECT_EQ(Run(), kSaveStateNone);
  qor::system::testing::SetSaveHooks(nullptr);
  ASSERT_EQ(LoadSlot(0, 1), kSaveStateLoaded);
  EXPECT_EQ(data_->slot_data().general.costume_id, 0x51u);
}

// A flag table of 3000 flags over the store.
class SaveFlagsTest : public SaveDataTest {
 protected:
  void SetUp() override {
    std::string text;
    for (uint32_t i = 1; i <= kFlags; ++i) text += "record " + std::to_string(i * 2654435761u) + "\n";
    image_ = Table(text);
    ASSERT_TRUE(file_.Attach(image_.data(), image_.size()));
    ASSERT_TRUE(table_.Build(file_));
    flags_ = &table_;
    SaveDataTest::SetUp();
  }
  void SetAll(bool on) {
    for (uint32_t i = 0; i < table_.count(); ++i) on ? table_.Set(table_.id_at(i)) : table_.Clear(table_.id_at(i));
  }
  uint32_t CountSet() const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < table_.count(); ++i) n += table_.IsSet(table_.id_at(i)) ? 1 : 0;
    return n;
  }
  static constexpr uint32_t kFlags = 3000;
  std::vector<uint8_t> image_;
  qor::util::ArchiveReader file_;
  FlagTable table_;
};

TEST_F(SaveFlagsTest, EverySetFlagSurvivesSaveRestartAndLoad) {
  SetAll(true);
  table_.Clear(table_.id_at(1234));
  ASSERT_EQ(SaveSlot(0, 3), kSaveStateNone);
  SetAll(false);
  Restart();
  ASSERT_EQ(LoadHeader(), kSaveStateLoaded);
  ASSERT_EQ(LoadSlot(0, 3), kSaveStateLoaded);
  EXPECT_EQ(CountSet(), kFlags - 1);
  EXPECT_FALSE(table_.IsSet(table_.id_at(1234)));
  EXPECT_EQ(LoadSlot(0, 4), kSaveStateNone) << "a slot never written";
  EXPECT_EQ(CountSet(), kFlags - 1) << "leaves the flags alone";
}

// A slot that cannot hold its sections is not written: the save fails and the slot
// keeps what it held.
TEST_F(SaveFlagsTest, SlotThatDoesNotFitFailsAndKeepsTheOldSlot) {
  table_.Set(table_.id_at(7));
  data_->slot_data().general.costume_id = 1;
  ASSERT_EQ(SaveSlot(0, 3), kSaveStateNone);
  const int64_t saved_at = data_->GetSlotSaveTime(3);

  SetAll(true);
  SlotUserData& slot = data_->slot_data();
  slot.general.costume_id = 2;
  slot.mission.cleared_count = UserDataForMission::kClearedCapacity;
  for (uint32_t i = 0; i < slot.mission.cleared_count; ++i) slot.mission.cleared[i] = i;
  slot.mission.challenge_count = UserDataForMission::kChallengeCapacity;
  slot.records.record_count = UserDataForGameRecord::kRecordCapacity;
  slot.inventory.count = UserDataForItemInventory::kCapacity;
  slot.music.playlist_count = UserDataForMusicPlayer::kPlaylistCapacity;
  EXPECT_EQ(SaveSlot(0, 3), kSaveStateFailed);
  EXPECT_EQ(data_->GetSlotSaveTime(3), saved_at);

  SetAll(false);
  Restart();
  ASSERT_EQ(LoadHeader(), kSaveStateLoaded);
  ASSERT_EQ(LoadSlot(0, 3), kSaveStateLoaded);
  EXPECT_EQ(data_->slot_data().general.costume_id, 1u);
  EXPECT_EQ(CountSet(), 1u);
}

}  // namespace
}  // namespace game_data_test
