#include "host/kit/fs/file_system.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/kit_pack_writer.h"
#include "host/kit/fs/pack_table.h"
#include "host/kit/fs/testing.h"
#include "support/scratch_folder.h"

namespace host::kit::fs {
namespace {

using test_support::ScratchFolder;

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

// Kit set up with the manual pump so every step is taken by the test.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(true, Config{}); }
  void TearDown() override {
    Finalize();
    testing::SetManualPump(false);
    SetErrorCallback(nullptr, nullptr);
  }
  void Start(bool manual, const Config& config) {
    testing::SetManualPump(manual);
    SetErrorCallback(
        [](void* user, const char* message) {
          static_cast<std::vector<std::string>*>(user)->push_back(message);
        },
        &errors_);
    ASSERT_EQ(Initialize(config), kOk);
    binder_ = CreateBinder();
    ASSERT_NE(binder_, nullptr);
  }
  void Restart(bool manual, const Config& config) {
    Finalize();
    Start(manual, config);
  }
  BindId BindAndPump(const std::string& path, bool pack = true) {
    const BindId id = pack ? BindPack(binder_, path.c_str()) : BindFile(binder_, path.c_str());
    testing::Pump(1);
    return id;
  }
  std::string WritePack(const std::string& name, const formats::KitPackWriter& writer) {
    const std::string path = folder_ / name;
    EXPECT_TRUE(writer.WriteFile(path));
    return path;
  }

  ScratchFolder folder_;
  BinderHandle binder_ = nullptr;
  std::vector<std::string> errors_;
};

TEST_F(KitTest, PackBindsOnlyWhenPumpedAndServesItsEntries) {
  formats::KitPackWriter writer;
  writer.Add(0x0a1b2c3d, "0a1b2c3d", Pattern(1000, 1));
  writer.Add(7, "empty", std::vector<uint8_t>{});
  const std::string path = WritePack("chunk0000.cpk", writer);

  const BindId id = BindPack(binder_, path.c_str());
  ASSERT_NE(id, 0u);
  EXPECT_EQ(GetBindStatus(id), kBindBinding);
  int64_t size = 0;
  EXPECT_FALSE(Find(binder_, "0a1b2c3d", &size)) << "not searchable before the bind completes";
  EXPECT_EQ(testing::Pump(5), 1u);
  EXPECT_EQ(GetBindStatus(id), kBindComplete);

  EXPECT_TRUE(Find(binder_, "0A1B2C3D", &size));
  EXPECT_EQ(size, 1000);
  EXPECT_TRUE(FindById(binder_, 7, &size));
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(FindById(binder_, 8, &size));

  // A load runs in read-unit chunks: "loading" until the last chunk.
  LoaderHandle loader = CreateLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderStopped);
  SetReadUnit(loader, 300);
  std::vector<uint8_t> buffer(1000);
  ASSERT_TRUE(LoadById(loader, binder_, 0x0a1b2c3d, 0, 1000, buffer.data(), 1000));
  for (int chunk = 0; chunk < 3; ++chunk) {
    EXPECT_EQ(GetLoaderStatus(loader), kLoaderLoading) << chunk;
    EXPECT_EQ(testing::Pump(1), 1u);
  }
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderLoading);
  testing::Pump(1);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderComplete);
  EXPECT_EQ(buffer, Pattern(1000, 1));

  // A range inside the entry, by name.
  std::vector<uint8_t> part(10);
  ASSERT_TRUE(Load(loader, binder_, "0a1b2c3d", 990, 10, part.data(), 10));
  testing::Pump(1);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderComplete);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), Pattern(1000, 1).begin() + 990));

  ASSERT_TRUE(Unbind(id));
  EXPECT_EQ(GetBindStatus(id), kBindComplete);
  testing::Pump(1);
  EXPECT_EQ(GetBindStatus(id), kBindRemoved);
  EXPECT_FALSE(Find(binder_, "0a1b2c3d", &size));
  DestroyLoader(loader);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(KitTest, NewestPackWinsAndTheFirstDuplicateInsideAPack) {
  formats::KitPackWriter older;
  older.Add(1, "shared", std::string_view("old"));
  formats::KitPackWriter newer;
  newer.Add(1, "shared", std::string_view("newer"));
  newer.Add(1, "shared", std::string_view("duplicate"));
  BindAndPump(WritePack("a.cpk", older));
  BindAndPump(WritePack("b.cpk", newer));
  int64_t size = 0;
  EXPECT_TRUE(Find(binder_, "shared", &size));
  EXPECT_EQ(size, 5);
  EXPECT_TRUE(FindById(binder_, 1, &size));
  EXPECT_EQ(size, 5);
}

TEST_F(KitTest, BindFailuresAndIdsReportTheirStatus) {
  const BindId missing = BindAndPump(folder_ / "missing.cpk");
  EXPECT_EQ(GetBindStatus(missing), kBindError);
  ScratchFolder::Write(folder_ / "bad.cpk", {'N', 'O', 'P', 'E', 1, 0, 0, 0});
  const BindId bad = BindAndPump(folder_ / "bad.cpk");
  EXPECT_EQ(GetBindStatus(bad), kBindError);
  EXPECT_EQ(errors_.size(), 2u);

  EXPECT_EQ(GetBindStatus(0), kBindInvalid);
  EXPECT_EQ(GetBindStatus(0xDEAD0001), kBindInvalid);

  // After the second unbind entry the record is reused; the old id is no longer valid.
  ForceUnbind(missing);
  EXPECT_EQ(GetBindStatus(missing), kBindRemoved);
  Restart(true, Config{.max_binds = 1});
  ScratchFolder::Write(folder_ / "loose.bin", Pattern(5, 0));
  const BindId first = BindAndPump(folder_ / "loose.bin", false);
  EXPECT_EQ(GetBindStatus(first), kBindComplete);
  EXPECT_EQ(BindFile(binder_, (folder_ / "loose.bin").c_str()), 0u) << "bind limit";
  Unbind(first);
  testing::Pump(1);
  const BindId second = BindAndPump(folder_ / "loose.bin", false);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetBindStatus(second), kBindComplete);
  EXPECT_EQ(GetBindStatus(first), kBindInvalid);
  int64_t size = 0;
  EXPECT_TRUE(Find(binder_, (folder_ / "loose.bin").c_str(), &size));
  EXPECT_EQ(size, 5);
}

TEST_F(KitTest, LimitsOnLoadersBindersAndPaths) {
  Restart(true, Config{.max_loaders = 2, .max_path = 16});
  LoaderHandle a = CreateLoader();
  LoaderHandle b = CreateLoader();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(CreateLoader(), nullptr);
  EXPECT_EQ(CreateBinder(), nullptr) << "one binder configured";
  EXPECT_EQ(BindFile(binder_, "/a/path/longer/than/16"), 0u);
  EXPECT_EQ(testing::OpenCounts().loaders, 2u);
  DestroyLoader(a);
  EXPECT_NE(CreateLoader(), nullptr);
  EXPECT_GE(errors_.size(), 3u);
}

TEST_F(KitTest, StopReportsLoadingUntilTheLoadIsAbandoned) {
  const std::string path = folder_ / "big.bin";
  ScratchFolder::Write(path, Pattern(4096, 3));
  LoaderHandle loader = CreateLoader();
  SetReadUnit(loader, 1024);
  std::vector<uint8_t> buffer(4096);
  ASSERT_TRUE(Load(loader, binder_, path.c_str(), 0, 4096, buffer.data(), 4096));
  testing::Pump(1);
  Stop(loader);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderLoading);
  testing::Pump(1);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderStopped);
  EXPECT_EQ(testing::PendingSteps(), 0u);
  EXPECT_EQ(testing::OpenCounts().open_files, 0u);
  // Stopping an idle loader is immediate.
  Stop(loader);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderStopped);
}

TEST_F(KitTest, RefusedAndFailingLoadsEndInError) {
  const std::string path = folder_ / "file.bin";
  ScratchFolder::Write(path, Pattern(100, 0));
  LoaderHandle loader = CreateLoader();
  std::vector<uint8_t> buffer(200);
  struct Case {
    const char* what;
    const char* name;
    int64_t offset, size, capacity;
  };
  const Case refused[] = {
      {"missing file", "/no/such/file", 0, 1, 200},
      {"past the end", path.c_str(), 50, 51, 200},
      {"negative offset", path.c_str(), -1, 1, 200},
      {"above capacity", path.c_str(), 0, 100, 99},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(Load(loader, binder_, c.name, c.offset, c.size, buffer.data(), c.capacity))
        << c.what;
    EXPECT_EQ(GetLoaderStatus(loader), kLoaderError) << c.what;
  }

  testing::FailNextRead(path.c_str(), 2);
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_TRUE(Load(loader, binder_, path.c_str(), 0, 100, buffer.data(), 200));
    testing::Pump(1);
    EXPECT_EQ(GetLoaderStatus(loader), attempt < 2 ? kLoaderError : kLoaderComplete) << attempt;
  }

  // A file that shrank after it was bound gives a read error, not short data.
  const BindId id = BindAndPump(path, false);
  ASSERT_EQ(GetBindStatus(id), kBindComplete);
  ScratchFolder::Write(path, Pattern(10, 0));
  ASSERT_TRUE(Load(loader, binder_, path.c_str(), 0, 100, buffer.data(), 200));
  testing::Pump(1);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderError);
}

TEST_F(KitTest, UnbindWaitsForLoadsReadingThroughTheBind) {
  formats::KitPackWriter writer;
  writer.Add(1, "x", Pattern(64, 0));
  const BindId id = BindAndPump(WritePack("p.cpk", writer));
  LoaderHandle loader = CreateLoader();
  SetReadUnit(loader, 16);
  std::vector<uint8_t> buffer(64);
  ASSERT_TRUE(Load(loader, binder_, "x", 0, 64, buffer.data(), 64));
  Unbind(id);
  testing::Pump(2);  // one chunk, then the unbind finds a reader and waits
  EXPECT_NE(GetBindStatus(id), kBindRemoved);
  testing::Pump(10);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderComplete);
  EXPECT_EQ(GetBindStatus(id), kBindRemoved);
  EXPECT_EQ(buffer, Pattern(64, 0));
}

TEST_F(KitTest, ALoadRestartedAfterItsBindWentAwayRunsOnce) {
  ScratchFolder::Write(folder_ / "f.bin", Pattern(64, 4));
  const BindId id = BindAndPump(folder_ / "f.bin", false);
  LoaderHandle loader = CreateLoader();
  SetReadUnit(loader, 16);
  std::vector<uint8_t> buffer(64);
  ASSERT_TRUE(Load(loader, binder_, (folder_ / "f.bin").c_str(), 0, 64, buffer.data(), 64));
  ForceUnbind(id);  // stops the load; its step is still queued
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderStopped);
  ASSERT_TRUE(Load(loader, binder_, (folder_ / "f.bin").c_str(), 0, 64, buffer.data(), 64));
  EXPECT_EQ(testing::PendingSteps(), 1u);
  EXPECT_EQ(testing::Pump(10), 4u);
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderComplete);
  EXPECT_EQ(buffer, Pattern(64, 4));
}

// Corruptions of one field of a valid pack; each must fail to bind.
TEST_F(KitTest, MalformedPacksFailToBind) {
  formats::KitPackWriter writer;
  writer.Add(1, "one", Pattern(32, 0));
  writer.Add(2, "two", Pattern(16, 0));
  const std::vector<uint8_t> good = writer.Build();
  const uint64_t table = formats::KitPackWriter::TableOffset(good);
  const uint64_t entry1 = table + pack::kEntryBytes;
  struct Case {
    const char* what;
    uint64_t at;
    std::vector<uint8_t> bytes;
    size_t truncate_to = 0;
  };
  const std::vector<Case> cases = {
      {"bad version", 4, {9}},
      {"count beyond the file", 8, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"count one too many", 8, {3}},
      {"table offset beyond the file", 16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"table offset inside the header", 16, {4, 0, 0, 0, 0, 0, 0, 0}},
      {"entry offset beyond the file", entry1 + 8, {0, 0, 0, 0, 0, 0, 0, 1}},
      {"entry size wraps", entry1 + 16, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"entry runs past the end", entry1 + 16, {0x00, 0x10}},
      {"truncated table", 0, {}, static_cast<size_t>(good.size() - 1)},
      {"header only", 0, {}, 20},
  };
  std::vector<uint8_t> unterminated = good;
  std::memset(&unterminated[table + offsetof(pack::Entry, name)], 'a', pack::kNameBytes);
  ScratchFolder::Write(folder_ / "unterminated.cpk", unterminated);
  EXPECT_EQ(GetBindStatus(BindAndPump(folder_ / "unterminated.cpk")), kBindError);
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good;
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + static_cast<ptrdiff_t>(c.at));
    if (c.truncate_to != 0) image.resize(c.truncate_to);
    const std::string path = folder_ / "bad.cpk";
    ScratchFolder::Write(path, image);
    const BindId id = BindAndPump(path);
    EXPECT_EQ(GetBindStatus(id), kBindError) << c.what;
    ForceUnbind(id);
  }
  ScratchFolder::Write(folder_ / "good.cpk", good);
  EXPECT_EQ(GetBindStatus(BindAndPump(folder_ / "good.cpk")), kBindComplete);
  EXPECT_EQ(testing::OpenCounts().open_files, 1u) << "failed binds keep no file open";
}

TEST(PackTable, LookupsFindTheFirstOfDuplicatesInAnyOrder) {
  // 300 entries in scrambled order; every name and id appears twice, the second
  // copy with other data.
  formats::KitPackWriter writer;
  for (uint32_t k = 0; k < 300; ++k) {
    const uint32_t n = (k * 7919) % 150;
    char name[16];
    std::snprintf(name, sizeof(name), k % 2 ? "File%03u" : "file%03u", n);
    writer.Add(1000 - n, name, Pattern(k < 150 ? 1 : 2, static_cast<uint8_t>(k)));
  }
  const std::vector<uint8_t> image = writer.Build();
  auto allocate = [](void*, uint64_t size, uint32_t) -> void* { return std::malloc(size); };
  auto release = [](void*, void* p) { std::free(p); };
  PackTable table;
  ASSERT_TRUE(table.ParseImage(image.data(), image.size(), allocate, release, nullptr));
  for (uint32_t n = 0; n < 150; ++n) {
    char name[16];
    std::snprintf(name, sizeof(name), "FILE%03u", n);
    const PackTable::Item* by_name = table.Find(name);
    const PackTable::Item* by_id = table.FindById(1000 - n);
    ASSERT_NE(by_name, nullptr) << n;
    ASSERT_EQ(by_name, by_id) << n;
    EXPECT_EQ(by_name->size, 1u) << "the first copy wins";
  }
  EXPECT_EQ(table.Find("file150"), nullptr);
  EXPECT_EQ(table.Find("file00"), nullptr);
  EXPECT_EQ(table.FindById(1000 - 150), nullptr);
}

TEST(PackTable, RandomMutationsFailCleanlyOrStayInsideTheImage) {
  formats::KitPackWriter writer;
  for (uint32_t i = 0; i < 6; ++i) {
    writer.Add(i, "entry" + std::to_string(i), Pattern(i * 13, static_cast<uint8_t>(i)));
  }
  const std::vector<uint8_t> good = writer.Build();
  auto allocate = [](void*, uint64_t size, uint32_t) -> void* { return std::malloc(size); };
  auto release = [](void*, void* p) { std::free(p); };
  std::mt19937 rng(1234);
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<uint8_t> image = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) image[rng() % image.size()] = static_cast<uint8_t>(rng());
    if (rng() % 8 == 0) image.resize(rng() % image.size());
    PackTable table;
    if (!table.ParseImage(image.data(), image.size(), allocate, release, nullptr)) continue;
    ++accepted;
    for (uint32_t i = 0; i < table.count(); ++i) {
      const PackTable::Item& item = table.item(i);
      ASSERT_LE(item.offset + item.size, image.size());
      ASSERT_LT(std::strlen(item.name), pack::kNameBytes);
    }
  }
  EXPECT_GT(accepted, 0) << "mutations of data bytes keep a valid table";
}

TEST_F(KitTest, ThreadModelThreeRunsWorkInsideExecuteMain) {
  testing::SetManualPump(false);
  Restart(false, Config{.thread_model = 3});
  ScratchFolder::Write(folder_ / "f.bin", Pattern(10, 0));
  const BindId id = BindFile(binder_, (folder_ / "f.bin").c_str());
  EXPECT_EQ(GetBindStatus(id), kBindBinding);
  EXPECT_EQ(testing::Pump(1), 1u);
  EXPECT_EQ(GetBindStatus(id), kBindComplete);
  LoaderHandle loader = CreateLoader();
  std::vector<uint8_t> buffer(10);
  ASSERT_TRUE(Load(loader, binder_, (folder_ / "f.bin").c_str(), 0, 10, buffer.data(), 10));
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderLoading);
  ExecuteMain();
  EXPECT_EQ(GetLoaderStatus(loader), kLoaderComplete);
  EXPECT_EQ(buffer, Pattern(10, 0));
}

// The I/O thread serves loads from several threads at once.
TEST_F(KitTest, IoThreadServesConcurrentLoaders) {
  Restart(false, Config{.max_loaders = 4, .max_binds = 4});
  formats::KitPackWriter writer;
  for (uint32_t i = 0; i < 4; ++i) writer.Add(i, "f" + std::to_string(i), Pattern(5000, static_cast<uint8_t>(i)));
  const BindId id = BindPack(binder_, WritePack("t.cpk", writer).c_str());
  while (GetBindStatus(id) == kBindBinding) std::this_thread::yield();
  ASSERT_EQ(GetBindStatus(id), kBindComplete);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      LoaderHandle loader = CreateLoader();
      SetReadUnit(loader, 512);
      std::vector<uint8_t> buffer(5000);
      for (int round = 0; round < 20; ++round) {
        if (!LoadById(loader, binder_, t, 0, 5000, buffer.data(), 5000)) return;
        int32_t status;
        while ((status = GetLoaderStatus(loader)) == kLoaderLoading) std::this_thread::yield();
        if (status == kLoaderComplete && buffer == Pattern(5000, static_cast<uint8_t>(t))) ++good;
      }
      DestroyLoader(loader);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(good.load(), 80);
}

// A process that ends while the I/O thread is running and waiting for work exits
// without Finalize; it used to hang in its static destructors.
TEST(KitExit, EndingTheProcessWhileInitialisedDoesNotHang) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (Initialize(Config{}) != kOk) _exit(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the thread is waiting
    std::exit(0);
  }
  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace host::kit::fs
