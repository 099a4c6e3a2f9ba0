#include "platform/save_file_worker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/save_block_writer.h"
#include "host/os/sync.h"
#include "host/os/testing.h"
#include "platform/save_folder.h"
#include "platform/save_testing.h"
#include "runtime/archive_test_support.h"
#include "runtime/io/file_system.h"
#include "support/scratch_folder.h"

namespace qor::system {
namespace {

using test_support::ScratchFolder;

class FixedAccount : public SaveAccountSource {
 public:
  explicit FixedAccount(uint32_t id) : id_(id) {}
  bool GetAccountId(uint32_t* id) override {
    *id = id_;
    return true;
  }

 private:
  uint32_t id_;
};

std::vector<uint8_t> Text(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

// Three blocks of capacities 16, 32 and 8 in a 128-byte file, in a save folder under
// a scratch home; the file system is up because reads go through it.
class SaveTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kTotal = 128;

  void SetUp() override {
    ASSERT_TRUE(io::InitializeFileSystem((home_ / "disc").c_str(), false, nullptr));
    SetSaveAccountSource(&account_);
    ::unsetenv("USERPROFILE");
    ::setenv("HOME", home_.path().c_str(), 1);
    worker_ = CreateSaveDataWorker(true, kSaveScrambleKey);
    ASSERT_NE(worker_, nullptr);
    ASSERT_TRUE(BuildSaveFolderPath(worker_, "%USERPROFILE%/Saved/SaveGames/{Steam3AccountID}"));
    path_ = std::string(worker_->GetFolder()) + "game.sav";
    for (int i = 0; i < 3; ++i) blocks_[i] = SaveBlock{1, data_[i], 0, kCapacities[i]};
    std::snprintf(request_.file_name, sizeof(request_.file_name), "game.sav");
    request_.blocks = blocks_;
    request_.block_count = 3;
    request_.total_file_size = kTotal;
  }
  void TearDown() override {
    testing::SetSaveHooks(nullptr);
    DestroySaveDataWorker();
    SetSaveAccountSource(nullptr);
    io::FinalizeFileSystem();
  }

  // Runs one operation to its end; returns the final status.
  uint32_t Run(uint32_t operation) {
    BeginSaveOperation(worker_, operation, &request_);
    while (worker_->GetStatus() == SaveFileWorker::kBusy) std::this_thread::yield();
    return worker_->GetStatus();
  }
  void Set(int i, const char* text) {
    std::memset(data_[i], 0, sizeof(data_[i]));
    std::memcpy(data_[i], text, std::strlen(text));
    blocks_[i].used_size = static_cast<uint32_t>(std::strlen(text));
    blocks_[i].selected = 1;
  }
  void SelectOnly(std::initializer_list<int> which) {
    for (SaveBlock& b : blocks_) b.selected = 0;
    for (int i : which) blocks_[i].selected = 1;
  }
  std::string Got(int i) const {
    return std::string(reinterpret_cast<const char*>(data_[i]), blocks_[i].used_size);
  }
  // Reads all blocks back into cleared buffers.
  uint32_t ReadAll() {
    for (int i = 0; i < 3; ++i) {
      std::memset(data_[i], 0xEE, sizeof(data_[i]));
      blocks_[i].used_size = 99;
    }
    SelectOnly({0, 1, 2});
    return Run(SaveFileWorker::kRead);
  }

  static constexpr uint32_t kCapacities[3] = {16, 32, 8};
  host::os::testing::ScopedManualClock clock_;
  ScratchFolder home_;
  FixedAccount account_{42};
  SaveFileWorker* worker_ = nullptr;
  std::string path_;
  uint8_t data_[3][32] = {};
  SaveBlock blocks_[3] = {};
  SaveFileRequest request_ = {};
};

TEST_F(SaveTest, FolderComesFromTheTemplateAndExists) {
  const std::string expected = home_.path() + "/Saved/SaveGames/42/";
  EXPECT_EQ(worker_->GetFolder(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  SetSaveAccountSource(nullptr);
  ASSERT_TRUE(BuildSaveFolderPath(worker_, "%USERPROFILE%/{Steam3AccountID}/x/{Steam3AccountID}/"));
  EXPECT_EQ(worker_->GetFolder(), home_.path() + "/0/x/0/");
  EXPECT_FALSE(BuildSaveFolderPath(worker_, ("%USERPROFILE%/" + std::string(300, 'a')).c_str()));
  EXPECT_FALSE(worker_->IsFolderSet());
  // A folder that cannot be made (a file stands in its way) leaves the folder unset,
  // so no operation can start on a path that does not exist.
  ASSERT_TRUE(ScratchFolder::Write(home_ / "blocker", {1}));
  EXPECT_FALSE(BuildSaveFolderPath(worker_, "%USERPROFILE%/blocker/saves"));
  EXPECT_FALSE(worker_->IsFolderSet());
  EXPECT_STREQ(worker_->GetFolder(), "");
  EXPECT_FALSE(BeginSaveOperation(worker_, SaveFileWorker::kFormat, &request_));
  EXPECT_EQ(worker_->GetStatus(), SaveFileWorker::kFailed);
}

TEST_F(SaveTest, BlocksLieAtOffsetsFromTheCapacities) {
  EXPECT_EQ(SaveBlockOffset(blocks_, 0), 0u);
  EXPECT_EQ(SaveBlockOffset(blocks_, 1), 24u);
  EXPECT_EQ(SaveBlockOffset(blocks_, 2), 64u);
  EXPECT_EQ(SaveBlockOffset(blocks_, 3), 80u);
  ASSERT_EQ(Run(SaveFileWorker::kFormat), SaveFileWorker::kDone);
  EXPECT_EQ(ScratchFolder::Read(path_), std::vector<uint8_t>(kTotal, 0));
}

TEST_F(SaveTest, WriteMatchesTheFormatAndReadsBack) {
  Set(0, "first block");
  Set(2, "third");
  SelectOnly({0, 2});
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  formats::SaveBlockWriter expected(true, kSaveScrambleKey);
  expected.AddBlock(16, Text("first block"));
  expected.AddBlock(32);
  expected.AddBlock(8, Text("third"));
  EXPECT_EQ(ScratchFolder::Read(path_), expected.Build(kTotal));

  ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
  EXPECT_EQ(Got(0), "first block");
  EXPECT_EQ(Got(1), "") << "a block never written reads empty";
  EXPECT_EQ(data_[1][0], 0) << "and its buffer is cleared";
  EXPECT_EQ(Got(2), "third");
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
}

// Files made by the writer, read by the worker (key and CRC on).
TEST_F(SaveTest, DamagedFilesFailAndMissingBlocksReadEmpty) {
  struct Case {
    const char* what;
    uint32_t key;
    bool crc;
    size_t cut;  // file size after the build; 0 keeps it
    int flip;    // byte to flip, -1 none
    uint32_t status, error;
  };
  const Case cases[] = {
      {"good", kSaveScrambleKey, true, 0, -1, SaveFileWorker::kDone, 0},
      {"other key", 0x12345678, true, 0, -1, SaveFileWorker::kFailed, 3},
      {"no key", 0, true, 0, -1, SaveFileWorker::kFailed, 3},
      {"payload byte flipped", kSaveScrambleKey, true, 0, 10, SaveFileWorker::kFailed, 3},
      {"without a CRC", kSaveScrambleKey, false, 0, -1, SaveFileWorker::kFailed, 3},
      {"cut in block 1's header", kSaveScrambleKey, true, 28, -1, SaveFileWorker::kFailed, 3},
      {"cut in block 1's used bytes", kSaveScrambleKey, true, 34, -1, SaveFileWorker::kFailed, 3},
      {"cut in block 1 after its used bytes", kSaveScrambleKey, true, 40, -1, SaveFileWorker::kDone, 0},
      {"cut after block 1", kSaveScrambleKey, true, 64, -1, SaveFileWorker::kDone, 0},
  };
  for (const Case& c : cases) {
    formats::SaveBlockWriter writer(c.crc, c.key);
    writer.AddBlock(16, Text("alpha"));
    writer.AddBlock(32, Text("beta"));
    writer.AddBlock(8, Text("gamma"));
    std::vector<uint8_t> image = writer.Build(kTotal);
    if (c.cut != 0) image.resize(c.cut);
    if (c.flip >= 0) image[static_cast<size_t>(c.flip)] ^= 0x40;
    ScratchFolder::Write(path_, image);
    EXPECT_EQ(ReadAll(), c.status) << c.what;
    EXPECT_EQ(worker_->GetError(), c.error) << c.what;
    if (c.status == SaveFileWorker::kDone) {
      EXPECT_EQ(Got(0), "alpha") << c.what;
      EXPECT_EQ(Got(1), "beta") << c.what;
      // Block 2 lies beyond a cut file: empty, not a copy of block 1's bytes.
      EXPECT_EQ(Got(2), c.cut != 0 && c.cut <= 64 ? "" : "gamma") << c.what;
    }
  }
  std::filesystem::remove(path_);
  EXPECT_EQ(ReadAll(), SaveFileWorker::kFailed);
  EXPECT_EQ(worker_->GetError(), SaveFileWorker::kOpenForReadFailed);
}

// Randomly damaged save files (fixed seed), with the CRC checked and without: each
// read fails as damaged or fills every block within its capacity and no further.
TEST_F(SaveTest, RandomlyDamagedFilesFailOrStayInsideTheirBlocks) {
  std::mt19937 rng(20261227);
  for (const bool crc : {true, false}) {
    DestroySaveDataWorker();
    worker_ = CreateSaveDataWorker(crc, kSaveScrambleKey);
    ASSERT_NE(worker_, nullptr);
    ASSERT_TRUE(BuildSaveFolderPath(worker_, "%USERPROFILE%/Saved/SaveGames/{Steam3AccountID}"));
    formats::SaveBlockWriter writer(crc, kSaveScrambleKey);
    writer.AddBlock(16, Text("alpha"));
    writer.AddBlock(32, Text("beta"));
    writer.AddBlock(8, Text("gamma"));
    const std::vector<uint8_t> good = writer.Build(kTotal);
    int read = 0;
    for (int iteration = 0; iteration < 150; ++iteration) {
      const std::vector<uint8_t> damaged = testing_images::Mutate(good, rng);
      ScratchFolder::Write(path_, damaged);
      const uint32_t status = ReadAll();
      if (status != SaveFileWorker::kDone) {
        EXPECT_EQ(status, SaveFileWorker::kFailed);
        // An empty file does not open at all.
        EXPECT_EQ(worker_->GetError(),
                  damaged.empty() ? SaveFileWorker::kOpenForReadFailed : SaveFileWorker::kBlockDamaged);
        continue;
      }
      ++read;
      for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(::testing::Message() << "crc " << crc << " iteration " << iteration << " block " << i);
        ASSERT_LE(blocks_[i].used_size, kCapacities[i]);
        for (uint32_t b = blocks_[i].used_size; b < kCapacities[i]; ++b) EXPECT_EQ(data_[i][b], 0) << b;
        for (uint32_t b = kCapacities[i]; b < sizeof(data_[i]); ++b) EXPECT_EQ(data_[i][b], 0xEE) << b;
      }
    }
    EXPECT_GT(read, 10) << "crc " << crc;
  }
}

TEST(SaveWorkerCrc, OffWritesZeroAndDoesNotTestIt) {
  ScratchFolder home;
  ASSERT_TRUE(io::InitializeFileSystem(home.path().c_str(), false, nullptr));
  SaveFileWorker* worker = CreateSaveDataWorker(false, 0);
  ASSERT_TRUE(BuildSaveFolderPath(worker, (home.path() + "/s").c_str()));
  uint8_t data[8] = {'a', 'b', 'c'};
  SaveBlock block{1, data, 3, 8};
  SaveFileRequest request{"f", &block, 1, 16};
  BeginSaveOperation(worker, SaveFileWorker::kWrite, &request);
  while (worker->GetStatus() == SaveFileWorker::kBusy) std::this_thread::yield();
  ASSERT_EQ(worker->GetStatus(), SaveFileWorker::kDone);
  std::vector<uint8_t> image = ScratchFolder::Read(home / "s/f");
  ASSERT_EQ(image.size(), 16u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 11),
            (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}));
  image[8] = 'z';
  ScratchFolder::Write(home / "s/f", image);
  BeginSaveOperation(worker, SaveFileWorker::kRead, &request);
  while (worker->GetStatus() == SaveFileWorker::kBusy) std::this_thread::yield();
  EXPECT_EQ(worker->GetStatus(), SaveFileWorker::kDone);
  EXPECT_EQ(data[0], 'z');
  // Cut-off files: without a CRC, used bytes past the end still make the block damaged.
  for (const size_t cut : {size_t{10}, size_t{11}}) {
    ScratchFolder::Write(home / "s/f", std::vector<uint8_t>(image.begin(), image.begin() + cut));
    BeginSaveOperation(worker, SaveFileWorker::kRead, &request);
    while (worker->GetStatus() == SaveFileWorker::kBusy) std::this_thread::yield();
    if (cut == 10) {
      EXPECT_EQ(worker->GetStatus(), SaveFileWorker::kFailed);
      EXPECT_EQ(worker->GetError(), SaveFileWorker::kBlockDamaged);
    } else {
      EXPECT_EQ(worker->GetStatus(), SaveFileWorker::kDone);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), block.used_size), "zbc");
    }
  }
  DestroySaveDataWorker();
  io::FinalizeFileSystem();
}

TEST_F(SaveTest, RequestsRefusedAtOnce) {
  Set(0, "x");
  ASSERT_EQ(Run(SaveFileWorker::kRead), SaveFileWorker::kFailed);  // no file yet
  ASSERT_EQ(worker_->GetError(), SaveFileWorker::kOpenForReadFailed);
  struct Case {
    const char* what;
    const char* name;
    uint32_t used;
  };
  const Case cases[] = {
      {"slash", "a/b.sav", 1},
      {"backslash", "a\\b.sav", 1},
      {"empty name", "", 1},
      {"used above capacity", "game.sav", 17},
  };
  for (const Case& c : cases) {
    std::snprintf(request_.file_name, sizeof(request_.file_name), "%s", c.name);
    blocks_[0].used_size = c.used;
    EXPECT_FALSE(BeginSaveOperation(worker_, SaveFileWorker::kWrite, &request_)) << c.what;
    EXPECT_EQ(worker_->GetStatus(), SaveFileWorker::kFailed) << c.what;
    EXPECT_EQ(worker_->GetError(), SaveFileWorker::kOpenForReadFailed) << "unchanged";
  }
  std::snprintf(request_.file_name, sizeof(request_.file_name), "game.sav");
  SelectOnly({});
  EXPECT_TRUE(BeginSaveOperation(worker_, SaveFileWorker::kWrite, &request_));
  EXPECT_EQ(worker_->GetStatus(), SaveFileWorker::kDone) << "nothing to do";
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SaveTest, BusyWorkerRefusesAndKeepsItsRunningOperation) {
  host::os::Event release(true, false);
  testing::SaveHooks hooks;
  hooks.on_start = [&] { release.Wait(); };
  testing::SetSaveHooks(&hooks);
  Set(0, "kept");
  ASSERT_TRUE(BeginSaveOperation(worker_, SaveFileWorker::kWrite, &request_));
  EXPECT_EQ(worker_->GetStatus(), SaveFileWorker::kBusy);
  EXPECT_FALSE(BeginSaveOperation(worker_, SaveFileWorker::kFormat, &request_));
  EXPECT_EQ(worker_->GetStatus(), SaveFileWorker::kBusy);
  release.Set();
  while (worker_->GetStatus() == SaveFileWorker::kBusy) std::this_thread::yield();
  EXPECT_EQ(worker_->GetStatus(), SaveFileWorker::kDone);
  testing::SetSaveHooks(nullptr);
  ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
  EXPECT_EQ(Got(0), "kept");
}

// The last good save survives a failure part-way through a write and is replaced
// only by a complete one.
TEST_F(SaveTest, LastGoodSaveSurvivesFailedAndCorruptedWrites) {
  Set(0, "v1 zero");
  Set(1, "v1 one");
  Set(2, "v1 two");
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  const std::vector<uint8_t> good = ScratchFolder::Read(path_);

  testing::SaveHooks hooks;
  hooks.before_block_write = [](int32_t index) { return index < 1; };  // fails at block 1
  testing::SetSaveHooks(&hooks);
  Set(0, "v2 zero");
  Set(1, "v2 one");
  Set(2, "v2 two");
  EXPECT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kFailed);
  EXPECT_EQ(worker_->GetError(), SaveFileWorker::kWriteFailed);
  testing::SetSaveHooks(nullptr);
  EXPECT_EQ(ScratchFolder::Read(path_), good);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp"));
  ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
  EXPECT_EQ(Got(0), "v1 zero");
  EXPECT_EQ(Got(1), "v1 one");

  // Damage on disk is found, and the next complete write replaces it.
  std::vector<uint8_t> damaged = good;
  damaged[30] ^= 0xFF;
  ScratchFolder::Write(path_, damaged);
  EXPECT_EQ(ReadAll(), SaveFileWorker::kFailed);
  EXPECT_EQ(worker_->GetError(), SaveFileWorker::kBlockDamaged);
  Set(0, "v3 zero");
  Set(1, "v3 one");
  Set(2, "v3 two");
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
  EXPECT_EQ(Got(0), "v3 zero");
  EXPECT_EQ(Got(1), "v3 one");
  EXPECT_EQ(Got(2), "v3 two");

  // A write of one block keeps the others as they were.
  Set(1, "v4 one");
  SelectOnly({1});
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
  EXPECT_EQ(Got(0), "v3 zero");
  EXPECT_EQ(Got(1), "v4 one");
}

TEST_F(SaveTest, WriteOfALaterBlockIntoANewFileKeepsItsOffset) {
  Set(2, "late");
  SelectOnly({2});
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  formats::SaveBlockWriter expected(true, kSaveScrambleKey);
  expected.AddBlock(16);
  expected.AddBlock(32);
  expected.AddBlock(8, Text("late"));
  EXPECT_EQ(ScratchFolder::Read(path_), expected.Build(kTotal));
}

// A block selected with no used bytes is cleared and reads as never written; the
// others keep what they held.
TEST_F(SaveTest, SelectedEmptyBlockIsCleared) {
  Set(0, "zero");
  Set(1, "one");
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  blocks_[1].used_size = 0;
  SelectOnly({1});
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
  EXPECT_EQ(Got(0), "zero");
  EXPECT_EQ(Got(1), "");
}

// A rename that fails is a failed write with the old file kept; a folder sync that
// fails after the rename leaves the new file as the save, and the write succeeded.
TEST_F(SaveTest, ReplaceFaultsTellAFailedWriteFromAnUnsyncedOne) {
  Set(0, "old");
  ASSERT_EQ(Run(SaveFileWorker::kWrite), SaveFileWorker::kDone);
  struct Case {
    host::os::testing::ReplaceFault fault;
    const char* text;
    uint32_t status;
    const char* after;
  };
  const Case cases[] = {
      {host::os::testing::ReplaceFault::kRename, "lost", SaveFileWorker::kFailed, "old"},
      {host::os::testing::ReplaceFault::kFolderSync, "new", SaveFileWorker::kDone, "new"},
  };
  for (const Case& c : cases) {
    Set(0, c.text);
    host::os::testing::SetReplaceFault(c.fault);
    const uint32_t status = Run(SaveFileWorker::kWrite);
    host::os::testing::SetReplaceFault(host::os::testing::ReplaceFault::kNone);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp")) << c.text;
    ASSERT_EQ(ReadAll(), SaveFileWorker::kDone);
    EXPECT_EQ(Got(0), c.after);
  }
}

}  // namespace
}  // namespace qor::system
