#include "runtime/io/file_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "formats/kit_pack_writer.h"
#include "host/kit/fs/file_system.h"
#include "host/kit/fs/testing.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "runtime/io/c_file_backend.h"
#include "runtime/io/file_system.h"
#include "runtime/io/kit_file_backend.h"
#include "runtime/io/load_file.h"
#include "support/scratch_folder.h"

namespace qor::io {
namespace {

namespace kit = host::kit::fs;
using test_support::ScratchFolder;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed ^ (i * 31));
  return v;
}

// File system over a scratch data root with two loaders and one extra bind; the kit
// runs under the manual pump so asynchronous steps are taken by the test.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::testing::SetManualPump(manual_pump_);
    SetLoaderCount(2);
    SetExtraBindCount(1);
    ASSERT_TRUE(InitializeFileSystem(folder_.path().c_str(), false, nullptr));
    ScratchFolder::Write(folder_ / "loose.bin", Pattern(3000, 5));
    ScratchFolder::Write(folder_ / "empty.bin", {});
    formats::KitPackWriter pack;
    pack.Add(0x11, "0000aaaa", Pattern(500, 1));
    pack.Add(0x22, "0000bbbb", Pattern(70, 2));
    pack.Add(0x33, "0000cccc", std::vector<uint8_t>{});
    ASSERT_TRUE(pack.WriteFile(folder_ / "chunk0000.cpk"));
  }
  void TearDown() override {
    kit::testing::FailNextRead("", 0);
    FinalizeFileSystem();
    kit::testing::SetManualPump(false);
    SetAssetRoot(nullptr);
  }
  uint32_t BindPack() {
    const uint32_t id = BindArchive("chunk0000.cpk");
    kit::testing::Pump(1);
    EXPECT_TRUE(IsBindComplete(id));
    return id;
  }

  bool manual_pump_ = true;
  host::os::testing::ScopedManualClock clock_;
  ScratchFolder folder_;
};

TEST_F(FileSystemTest, AsynchronousOpenAndReadAdvanceOnlyByPolling) {
  FileStream stream("assets:/loose.bin", FileStream::kReadAsync);
  ASSERT_TRUE(stream.IsOpened());
  EXPECT_EQ(stream.GetState(), KitFileBackend::kBinding);
  stream.Poll();
  EXPECT_EQ(stream.GetState(), KitFileBackend::kBinding) << "the kit has not run";
  kit::testing::Pump(1);
  stream.Poll();
  ASSERT_EQ(stream.GetState(), KitFileBackend::kOpen);
  EXPECT_EQ(stream.GetSize(), 3000);

  std::vector<uint8_t> buffer(2000);
  stream.Seek(1000);
  EXPECT_EQ(stream.ReadAsync(buffer.data(), 5000), 2000u) << "clamped to the end";
  EXPECT_EQ(stream.GetPosition(), 3000) << "advances at once";
  EXPECT_EQ(stream.GetState(), KitFileBackend::kReading);
  stream.Poll();
  EXPECT_EQ(stream.GetState(), KitFileBackend::kReading);
  while (kit::testing::Pump(1) != 0) {
  }
  stream.Poll();
  EXPECT_EQ(stream.GetState(), KitFileBackend::kReadFinished);
  const std::vector<uint8_t> all = Pattern(3000, 5);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), all.begin() + 1000));

  // The bind record is parked until the kit has removed the bind.
  EXPECT_EQ(kit::testing::OpenCounts().binds, 1u);
  stream.Close();
  EXPECT_EQ(stream.GetState(), KitFileBackend::kClosed);
  kit::testing::Pump(1);
  EXPECT_EQ(kit::testing::OpenCounts().binds, 0u);
}

TEST_F(FileSystemTest, PackEntriesOpenByPathAndIdAndLoadWhole) {
  const uint32_t bind = BindPack();
  EXPECT_TRUE(FileExists("assets:/0000AAAA"));
  EXPECT_TRUE(FileExists("loose.bin"));
  EXPECT_FALSE(FileExists("empty.bin"));
  EXPECT_FALSE(FileExists("missing.bin"));
  EXPECT_FALSE(FileExists("../loose.bin"));

  uint64_t size = 0;
  void* data = LoadFile("0000aaaa", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 500u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % GetDataAlignment(), 0u);
  EXPECT_EQ(std::memcmp(data, Pattern(500, 1).data(), 500), 0);
  FreeLoadedFile(data);
  data = LoadFileById(0x22, &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 70u);
  FreeLoadedFile(data);
  data = LoadFile("loose.bin", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 3000u);
  FreeLoadedFile(data);

  size = 1234;
  EXPECT_EQ(LoadFile("missing.bin", &size), nullptr);
  EXPECT_EQ(LoadFileById(0x33, &size), nullptr) << "an empty entry does not open";
  EXPECT_EQ(LoadFileById(0x99, &size), nullptr);
  EXPECT_EQ(size, 1234u) << "size untouched on failure";

  FileStream by_id(0x11u, FileStream::kReadSync);
  ASSERT_TRUE(by_id.IsOpened());
  by_id.Seek(10'000);
  EXPECT_EQ(by_id.GetPosition(), 500) << "seek clamps to the size";
  uint8_t byte = 0;
  EXPECT_EQ(by_id.Read(&byte, 1), 0u);
  EXPECT_FALSE(FileStream(0x11u, FileStream::kWrite).IsOpened()) << "ids are read-only";
  UnbindAndWait(bind);
  EXPECT_TRUE(IsBindRemoved(bind));
  EXPECT_FALSE(FileExists("0000aaaa"));
}

TEST_F(FileSystemTest, ReadErrorsRestartABoundedNumberOfTimes) {
  const std::string path = folder_ / "loose.bin";
  std::vector<uint8_t> buffer(3000);
  {
    kit::testing::FailNextRead(path.c_str(), KitFileBackend::kMaxReadAttempts - 1);
    FileStream stream("loose.bin", FileStream::kReadSync);
    EXPECT_EQ(stream.Read(buffer.data(), 3000), 3000u) << "the last attempt succeeds";
    EXPECT_EQ(buffer, Pattern(3000, 5));
  }
  {
    kit::testing::FailNextRead(path.c_str(), KitFileBackend::kMaxReadAttempts);
    FileStream stream("loose.bin", FileStream::kReadSync);
    EXPECT_EQ(stream.Read(buffer.data(), 3000), 0u);
    EXPECT_EQ(stream.GetState(), KitFileBackend::kFailed);
    EXPECT_EQ(stream.GetPosition(), 0);
  }
  // Asynchronous reads restart inside Poll, with the same bound.
  kit::testing::FailNextRead(path.c_str(), 100);
  FileStream stream("loose.bin", FileStream::kReadAsync);
  kit::testing::Pump(1);
  stream.Poll();
  ASSERT_EQ(stream.GetState(), KitFileBackend::kOpen);
  stream.ReadAsync(buffer.data(), 3000);
  int polls = 0;
  while (stream.GetState() != KitFileBackend::kFailed && polls < 100) {
    stream.Poll();
    ++polls;
  }
  EXPECT_EQ(stream.GetState(), KitFileBackend::kFailed);
  EXPECT_LT(polls, 20);
  kit::testing::FailNextRead("", 0);
  // Every loader record went back: both can be taken again.
  FileStream a("loose.bin", FileStream::kReadSync);
  FileStream b("loose.bin", FileStream::kReadSync);
  EXPECT_EQ(a.Read(buffer.data(), 10), 10u);
  EXPECT_EQ(b.Read(buffer.data(), 10), 10u);
}

TEST_F(FileSystemTest, ShortReadFailsInsteadOfReturningPartialData) {
  FileStream stream("loose.bin", FileStream::kReadSync);
  ASSERT_EQ(stream.GetSize(), 3000);
  ScratchFolder::Write(folder_ / "loose.bin", Pattern(100, 5));  // shrinks after the open
  std::vector<uint8_t> buffer(3000);
  EXPECT_EQ(stream.Read(buffer.data(), 3000), 0u);
  EXPECT_EQ(stream.GetState(), KitFileBackend::kFailed);
}

TEST_F(FileSystemTest, HandleLimitHoldsBindsBackUntilHandlesReturn) {
  ReserveHandle();
  ReserveHandle();
  EXPECT_TRUE(IsHandleLimitReached());
  FileStream stream("loose.bin", FileStream::kReadAsync);
  ASSERT_TRUE(stream.IsOpened());
  for (int i = 0; i < 3; ++i) {
    stream.Poll();
    kit::testing::Pump(1);
  }
  EXPECT_EQ(stream.GetState(), KitFileBackend::kBinding);
  EXPECT_EQ(kit::testing::OpenCounts().binds, 0u) << "no bind while at the limit";
  ReleaseHandle();
  stream.Poll();  // takes the free record and starts the bind
  EXPECT_TRUE(IsHandleLimitReached());
  kit::testing::Pump(1);
  stream.Poll();
  EXPECT_EQ(stream.GetState(), KitFileBackend::kOpen);
  ReleaseHandle();

  // Closed streams park their records; at the limit the next open reclaims them.
  FileStream second("loose.bin", FileStream::kReadAsync);
  kit::testing::Pump(1);
  second.Poll();
  ASSERT_EQ(second.GetState(), KitFileBackend::kOpen);
  stream.Close();
  second.Close();
  EXPECT_TRUE(IsHandleLimitReached());
  kit::testing::Pump(2);
  FileStream third("loose.bin", FileStream::kReadAsync);
  EXPECT_EQ(kit::testing::OpenCounts().binds, 1u);
  kit::testing::Pump(1);
  third.Poll();
  EXPECT_EQ(third.GetState(), KitFileBackend::kOpen);
  EXPECT_LE(kit::testing::OpenCounts().peak_binds, GetLoaderCount());
}

TEST_F(FileSystemTest, CloseDuringAReadStopsItAndReturnsTheRecords) {
  std::vector<uint8_t> buffer(3000);
  for (int i = 0; i < 2; ++i) {
    FileStream stream("loose.bin", FileStream::kReadAsync);
    kit::testing::Pump(10);  // the previous stream's unbind, then this bind
    stream.Poll();
    ASSERT_EQ(stream.ReadAsync(buffer.data(), 3000), 3000u) << i;
    EXPECT_EQ(kit::testing::OpenCounts().loading, 1u);
    stream.Close();
    EXPECT_EQ(stream.GetState(), KitFileBackend::kClosed);
    EXPECT_EQ(kit::testing::OpenCounts().loading, 0u);
  }
  // Both loader records are free again.
  FileStream a("loose.bin", FileStream::kReadSync);
  FileStream b("loose.bin", FileStream::kReadSync);
  EXPECT_EQ(a.Read(buffer.data(), 3000), 3000u);
  EXPECT_EQ(b.Read(buffer.data(), 3000), 3000u);
}

// A load the kit abandons because its pack went away has not filled the buffer: the
// read fails instead of finishing.
TEST_F(FileSystemTest, ALoadStoppedByItsPackGoingAwayFails) {
  const uint32_t bind = BindPack();
  FileStream stream("0000aaaa", FileStream::kReadAsync);
  ASSERT_EQ(stream.GetState(), KitFileBackend::kOpen);
  std::vector<uint8_t> buffer(500);
  ASSERT_EQ(stream.ReadAsync(buffer.data(), 500), 500u);
  kit::ForceUnbind(bind);  // stops the load before it has read anything
  stream.Poll();
  EXPECT_EQ(stream.GetState(), KitFileBackend::kFailed);
  stream.Close();
  EXPECT_EQ(kit::testing::OpenCounts().loading, 0u);
  // Its loader record went back: both can be taken again.
  FileStream a("loose.bin", FileStream::kReadSync);
  FileStream b("loose.bin", FileStream::kReadSync);
  EXPECT_EQ(a.Read(buffer.data(), 10), 10u);
  EXPECT_EQ(b.Read(buffer.data(), 10), 10u);
}

TEST_F(FileSystemTest, FailedOpensReportStateFive) {
  for (const char* path : {"empty.bin", "missing.bin", "../loose.bin", "/etc/hostname"}) {
    FileStream sync(path, FileStream::kReadSync);
    EXPECT_FALSE(sync.IsOpened()) << path;
    EXPECT_EQ(sync.GetState(), KitFileBackend::kFailed) << path;
    EXPECT_EQ(sync.GetSize(), -1) << path;
  }
  // Asynchronously a missing file fails once its bind has failed.
  FileStream async("missing.bin", FileStream::kReadAsync);
  kit::testing::Pump(1);
  async.Poll();
  EXPECT_EQ(async.GetState(), KitFileBackend::kFailed);
  EXPECT_EQ(kit::testing::OpenCounts().binds, 0u);
}

TEST_F(FileSystemTest, EngineAbsolutePathsOpenAndDataPathsDoNot) {
  ScratchFolder other;
  ScratchFolder::Write(other / "save.dat", Pattern(16, 9));
  const std::string absolute = other / "save.dat";
  EXPECT_FALSE(FileStream(absolute.c_str(), FileStream::kReadSync).IsOpened());
  FileStream stream(FileStream::EnginePath{absolute.c_str()}, FileStream::kReadSync);
  ASSERT_TRUE(stream.IsOpened());
  std::vector<uint8_t> buffer(16);
  EXPECT_EQ(stream.Read(buffer.data(), 16), 16u);
  EXPECT_EQ(buffer, Pattern(16, 9));
}

// A pack entry named like a path outside the root does not make that path a data
// path: once the pack is gone, the read would go to the outside file itself.
TEST_F(FileSystemTest, PackEntriesDoNotOpenDataPathsThatLeaveTheRoot) {
  ScratchFolder other;
  const std::string outside = other / "secret.dat";
  ScratchFolder::Write(outside, Pattern(16, 9));
  formats::KitPackWriter pack;
  pack.Add(0x44, outside, Pattern(16, 1));
  pack.Add(0x55, "../secret.dat", Pattern(16, 1));
  ASSERT_TRUE(pack.WriteFile(folder_ / "named.cpk"));
  const uint32_t bind = BindArchive("named.cpk");
  kit::testing::Pump(1);
  ASSERT_TRUE(IsBindComplete(bind));
  EXPECT_FALSE(FileExists(outside.c_str()));
  EXPECT_FALSE(FileExists("../secret.dat"));
  FileStream absolute(outside.c_str(), FileStream::kReadSync);
  FileStream climbing("../secret.dat", FileStream::kReadSync);
  UnbindAndWait(bind);
  for (FileStream* stream : {&absolute, &climbing}) {
    EXPECT_FALSE(stream->IsOpened());
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(stream->Read(buffer.data(), 16), 0u);
  }
}

TEST_F(FileSystemTest, CLibraryModesWriteAppendAndUpdate) {
  {
    FileStream out("out.bin", FileStream::kWrite);
    ASSERT_TRUE(out.IsOpened());
    EXPECT_EQ(out.Write("abcdef", 6), 6u);
    EXPECT_EQ(out.GetBytesWritten(), 6u);
    EXPECT_TRUE(out.Close());
  }
  {
    FileStream append("out.bin", FileStream::kAppend);
    EXPECT_EQ(append.GetPosition(), 6);
    append.Write("gh", 2);
  }
  {
    FileStream update("out.bin", FileStream::kReadWrite);
    EXPECT_EQ(update.GetSize(), 8);
    EXPECT_EQ(update.GetPosition(), 0);
    update.Seek(2);
    update.Write("XY", 2);
    EXPECT_EQ(update.ReadAsync(nullptr, 1), 0u) << "no asynchronous C-library reads";
    EXPECT_TRUE(update.Sync());
  }
  FileStream created("new.bin", FileStream::kReadWrite);
  EXPECT_TRUE(created.IsOpened()) << "rb+ falls back to creating";
  const std::vector<uint8_t> expected = {'a', 'b', 'X', 'Y', 'e', 'f', 'g', 'h'};
  EXPECT_EQ(ScratchFolder::Read(folder_ / "out.bin"), expected);
  EXPECT_FALSE(FileStream("../escape.bin", FileStream::kWrite).IsOpened());
}

TEST(CFileBackend, ReadingAnEmptyOrMissingFileFails) {
  ScratchFolder folder;
  ScratchFolder::Write(folder / "empty", {});
  CFileBackend backend;
  EXPECT_FALSE(backend.Open((folder / "empty").c_str(), 0));
  EXPECT_EQ(backend.state(), CFileBackend::kFailed);
  EXPECT_EQ(backend.size(), -1);
  EXPECT_FALSE(backend.Open((folder / "missing").c_str(), 1));
  EXPECT_TRUE(backend.Open((folder / "empty").c_str(), 2)) << "creating succeeds at once";
}

// Several threads share two loader records and two bind records through the real
// I/O thread; reads wait for a free record instead of failing.
class FileSystemThreadTest : public FileSystemTest {
 protected:
  FileSystemThreadTest() { manual_pump_ = false; }
};

TEST_F(FileSystemThreadTest, ConcurrentReadersShareThePools) {
  const uint32_t bind = BindArchive("chunk0000.cpk");
  while (!IsBindComplete(bind)) host::os::Sleep(10);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        uint64_t size = 0;
        void* data = nullptr;
        if (t % 3 == 0) {
          FileStream async("loose.bin", FileStream::kReadAsync);
          std::vector<uint8_t> buffer(3000);
          while (async.GetState() == KitFileBackend::kBinding) {
            async.Poll();
            host::os::Sleep(1);
          }
          if (async.Read(buffer.data(), 3000) == 3000 && buffer == Pattern(3000, 5)) ++good;
          continue;
        }
        data = t % 3 == 1 ? LoadFile("0000aaaa", &size) : LoadFile("loose.bin", &size);
        const std::vector<uint8_t> want = t % 3 == 1 ? Pattern(500, 1) : Pattern(3000, 5);
        if (data != nullptr && size == want.size() && std::memcmp(data, want.data(), size) == 0) {
          ++good;
        }
        FreeLoadedFile(data);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 60);
  EXPECT_LE(kit::testing::OpenCounts().peak_binds, GetLoaderCount() + 1);
}

}  // namespace
}  // namespace qor::io
