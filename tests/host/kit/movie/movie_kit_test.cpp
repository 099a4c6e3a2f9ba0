#include "host/kit/movie/movie_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/kit_pack_writer.h"
#include "formats/movie_writer.h"
#include "host/kit/fs/testing.h"
#include "host/kit/movie/container.h"
#include "host/kit/movie/testing.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "support/scratch_folder.h"

namespace host::kit::movie {
namespace {

using formats::MovieWriter;
using test_support::ScratchFolder;

std::vector<uint8_t> Movie(uint32_t w, uint32_t h, uint32_t frames, uint32_t first_k = 0,
                           MovieWriter::Codec codec = MovieWriter::kRaw, uint32_t fps_milli = 30000) {
  MovieWriter writer(w, h, fps_milli);
  writer.AddPatternFrames(frames, codec, first_k);
  return writer.Build();
}

class MovieKitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitializeLibrary({2, 0, 0x02161700})); }
  void TearDown() override {
    DestroyPlayer(player_);
    FinalizeLibrary();
    EXPECT_EQ(testing::GetLibraryProbe().live_blocks, 0);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& image) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(ScratchFolder::Write(path, image));
    return path;
  }
  // Runs the service calls until the status changes from `from` (at most 8 times).
  int32_t Step(int32_t from) {
    for (int i = 0; i < 8 && Status(player_) == from; ++i) {
      ExecuteMain(player_);
      SyncMasterTimer(player_);
    }
    return Status(player_);
  }
  void Open(const std::string& path) {
    player_ = CreatePlayer();
    ASSERT_NE(player_, nullptr);
    ASSERT_TRUE(SetFile(player_, nullptr, path.c_str()));
    DecodeHeader(player_);
  }
  // Starts playing an opened player; the clock must be manual.
  void PlayFromHeader() {
    ASSERT_EQ(Step(kStatusHeaderPending), kStatusHeaderDecoded);
    Prepare(player_);
    ASSERT_EQ(Status(player_), kStatusPreparing);
    ASSERT_EQ(Step(kStatusPreparing), kStatusReady);
    Start(player_);
    ASSERT_EQ(Step(kStatusReady), kStatusPlaying);
  }
  // Takes every due frame in display order, releasing each; returns their Y values.
  std::vector<int> TakeDue() {
    std::vector<int> ys;
    FrameInfo f;
    while (ReferNextFrame(player_, &f) && IsFrameDue(player_, f)) {
      EXPECT_TRUE(LockFrame(player_, f));
      uint8_t y[64 * 64], u[32 * 32], v[32 * 32];
      EXPECT_TRUE(CopyFrameToPlanes(player_, f, {y, f.width, sizeof y}, {u, (f.width + 1) / 2, sizeof u},
                                    {v, (f.width + 1) / 2, sizeof v}));
      EXPECT_EQ(u[0], static_cast<uint8_t>(128 + y[0]));
      EXPECT_EQ(v[0], static_cast<uint8_t>(64 + y[0]));
      ids_.push_back(f.frame_id);
      ys.push_back(y[0]);
      ReleaseFrame(player_, f);
    }
    return ys;
  }
  // Plays to the end (or `limit` frames), one 1/30 s tick at a time.
  std::vector<int> PlayAll(size_t limit = 1000) {
    std::vector<int> ys;
    for (int tick = 0; tick < 4000 && ys.size() < limit && Status(player_) == kStatusPlaying; ++tick) {
      ExecuteMain(player_);
      SyncMasterTimer(player_);
      for (int y : TakeDue()) ys.push_back(y);
      host::os::testing::AdvanceClockTicks(host::os::PerfFrequency() / 30 + 1);
    }
    return ys;
  }

  ScratchFolder dir_;
  MoviePlayerHandle player_ = nullptr;
  std::vector<int32_t> ids_;
};

TEST_F(MovieKitTest, StatusesStepInsideTheServiceCallsAndFramesComeDueWithTheClock) {
  host::os::testing::ScopedManualClock clock;
  Open(Write("a.usm", Movie(20, 10, 3, 0, MovieWriter::kZlib)));
  MovieInfo info;
  EXPECT_FALSE(GetInfo(player_, &info));
  EXPECT_EQ(Status(player_), kStatusHeaderPending);
  PlayFromHeader();
  ASSERT_TRUE(GetInfo(player_, &info));
  EXPECT_TRUE(info.playable);
  EXPECT_EQ(info.width, 20u);
  EXPECT_EQ(info.height, 10u);
  EXPECT_EQ(info.fps_milli, 30000u);
  EXPECT_EQ(info.frames, 3u);

  // Frame 0 is due at once, frame 1 only after 1/30 s.
  EXPECT_EQ(TakeDue(), std::vector<int>({0}));
  host::os::testing::AdvanceClockMs(20);
  ExecuteMain(player_);
  SyncMasterTimer(player_);
  EXPECT_TRUE(TakeDue().empty());
  uint64_t count = 0, unit = 0;
  GetTime(player_, &count, &unit);
  EXPECT_EQ(unit, 1000000u);
  EXPECT_NEAR(static_cast<double>(count), 20000.0, 1.0);
  host::os::testing::AdvanceClockMs(60);
  ExecuteMain(player_);
  SyncMasterTimer(player_);
  EXPECT_EQ(TakeDue(), std::vector<int>({1, 2}));
  EXPECT_EQ(Step(kStatusPlaying), kStatusPlayEnd);
  EXPECT_EQ(ids_, std::vector<int32_t>({0, 1, 2}));
}

TEST_F(MovieKitTest, CopyWritesEveryRowAtTheGivenPitchAndRefusesShortDestinations) {
  host::os::testing::ScopedManualClock clock;
  MovieWriter writer(5, 3);
  std::vector<uint8_t> yuv(writer.frame_bytes());
  for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = static_cast<uint8_t>(i + 1);
  writer.AddFrame(yuv);
  Open(Write("rows.usm", writer.Build()));
  PlayFromHeader();
  FrameInfo f;
  ASSERT_TRUE(ReferNextFrame(player_, &f));
  EXPECT_FALSE(CopyFrameToPlanes(player_, f, {}, {}, {}));  // not locked
  ASSERT_TRUE(LockFrame(player_, f));
  std::vector<uint8_t> y(8 * 3, 0xEE), u(4 * 2, 0xEE), v(4 * 2, 0xEE);
  EXPECT_FALSE(CopyFrameToPlanes(player_, f, {y.data(), 8, 8 * 2 + 4}, {u.data(), 4, u.size()},
                                 {v.data(), 4, v.size()}));
  ASSERT_TRUE(CopyFrameToPlanes(player_, f, {y.data(), 8, y.size()}, {u.data(), 4, u.size()},
                                {v.data(), 4, v.size()}));
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(y[row * 8 + x], x < 5 ? yuv[row * 5 + x] : 0xEE) << row << "," << x;
    }
  }
  // Chroma is 3 x 2 for a 5 x 3 picture.
  EXPECT_EQ(u[4 + 2], yuv[15 + 3 + 2]);
  EXPECT_EQ(u[3], 0xEE);
  EXPECT_EQ(v[4 + 2], yuv[15 + 6 + 3 + 2]);
}

// The callback hands over files 1, 2, 3 and, looping the list, 1 again; frame ids keep
// rising across files and no frame is skipped.
TEST_F(MovieKitTest, FileRequestCallbackChainsFilesWithRisingFrameIds) {
  host::os::testing::ScopedManualClock clock;
  struct List {
    std::vector<std::string> paths;
    size_t index = 0;
    bool loop = true;
  } list;
  list.paths = {Write("1.usm", Movie(8, 8, 2, 10)), Write("2.usm", Movie(8, 8, 3, 20)),
                Write("3.usm", Movie(8, 8, 1, 30))};
  Open(list.paths[0]);
  SetFileRequestCallback(
      player_,
      [](void* user, MoviePlayerHandle p) {
        auto* l = static_cast<List*>(user);
        if (++l->index >= l->paths.size()) {
          if (!l->loop) return;
          l->index = 0;
        }
        SetFile(p, nullptr, l->paths[l->index].c_str());
      },
      &list);
  PlayFromHeader();
  EXPECT_EQ(PlayAll(8), std::vector<int>({10, 11, 20, 21, 22, 30, 10, 11}));
  for (size_t i = 0; i < ids_.size(); ++i) EXPECT_EQ(ids_[i], static_cast<int32_t>(i));
  // Without loop the list ends after file 3.
  list.loop = false;
  ids_.clear();
  EXPECT_EQ(PlayAll(), std::vector<int>({20, 21, 22, 30}));
  EXPECT_EQ(Status(player_), kStatusPlayEnd);
}

TEST_F(MovieKitTest, SingleLoopingFileLoopsInsideWithoutAsking) {
  host::os::testing::ScopedManualClock clock;
  Open(Write("loop.usm", Movie(4, 4, 2, 5)));
  SetLoop(player_, true);
  int requests = 0;
  SetFileRequestCallback(player_, [](void* user, MoviePlayerHandle) { ++*static_cast<int*>(user); }, &requests);
  PlayFromHeader();
  EXPECT_EQ(PlayAll(7), std::vector<int>({5, 6, 5, 6, 5, 6, 5}));
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(testing::GetPlayerProbe(player_).files_opened, 1u);
}

TEST_F(MovieKitTest, StopIsAsynchronousStopAndWaitIsNot) {
  host::os::testing::ScopedManualClock clock;
  Open(Write("s.usm", Movie(4, 4, 2)));
  PlayFromHeader();
  Stop(player_);
  EXPECT_EQ(Status(player_), kStatusPlaying);
  ExecuteMain(player_);
  EXPECT_EQ(Status(player_), kStatusStopped);
  FrameInfo f;
  EXPECT_FALSE(ReferNextFrame(player_, &f));
  EXPECT_EQ(f.frame_id, -1);
  ASSERT_TRUE(SetFile(player_, nullptr, (dir_ / "s.usm").c_str()));
  DecodeHeader(player_);
  PlayFromHeader();
  StopAndWait(player_);
  EXPECT_EQ(Status(player_), kStatusStopped);
}

TEST_F(MovieKitTest, PlayersAreLimitedAndRecordWhatTheyDoNotAct) {
  MoviePlayerHandle a = CreatePlayer(), b = CreatePlayer();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(CreatePlayer(), nullptr);
  SetVolume(a, 0.25f);
  SetPlayerOption(a, 1, 3);
  SetLibraryOption(9, 0);
  EXPECT_EQ(testing::GetPlayerProbe(a).volume, 0.25f);
  EXPECT_EQ(testing::GetPlayerProbe(a).option_value, 3u);
  EXPECT_EQ(testing::GetLibraryProbe().option_key, 9u);
  EXPECT_EQ(testing::GetLibraryProbe().config.version, 0x02161700u);
  EXPECT_FALSE(SetFile(a, nullptr, std::string(256, 'a').c_str()));
  EXPECT_TRUE(SetFile(a, nullptr, std::string(255, 'a').c_str()));
  DestroyPlayer(a);
  DestroyPlayer(b);
}

TEST_F(MovieKitTest, FilesAreFoundInABoundPackByNameAndById) {
  host::os::testing::ScopedManualClock clock;
  fs::testing::SetManualPump(true);
  ASSERT_EQ(fs::Initialize(fs::Config{}), fs::kOk);
  fs::BinderHandle binder = fs::CreateBinder();
  formats::KitPackWriter pack;
  pack.Add(0x77, "movie/a.usm", Movie(6, 4, 1, 40));
  const std::string pack_path = Write("p.cpk", pack.Build());
  fs::BindPack(binder, pack_path.c_str());
  fs::testing::Pump(1);
  for (bool by_id : {false, true}) {
    DestroyPlayer(player_);
    player_ = CreatePlayer();
    if (by_id) {
      SetContentId(player_, binder, 0x77);
    } else {
      SetFile(player_, binder, "movie/a.usm");
    }
    DecodeHeader(player_);
    PlayFromHeader();
    EXPECT_EQ(TakeDue(), std::vector<int>({40})) << by_id;
  }
  fs::Finalize();
  fs::testing::SetManualPump(false);
}

// Damaged containers: the header read or the first decode ends in the error status.
TEST_F(MovieKitTest, BadContainersGiveTheErrorStatus) {
  const std::vector<uint8_t> good = Movie(8, 4, 2);
  const std::vector<uint8_t> packed = Movie(8, 4, 1, 0, MovieWriter::kZlib);
  auto with = [](std::vector<uint8_t> image, uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return image;
  };
  const uint64_t entry1 = MovieWriter::kTableOffset + kFrameEntrySize;
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
  } cases[] = {
      {"empty", {}},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"truncated frame", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"bad magic", with(good, 0, 0x21212121)},
      {"bad version", with(good, 4, 2)},
      {"zero rate", with(good, MovieWriter::kFpsOffset, 0)},
      {"zero frames", with(good, MovieWriter::kCountOffset, 0)},
      {"table past the end", with(good, MovieWriter::kCountOffset, 0x10000000)},
      {"huge side", with(good, MovieWriter::kWidthOffset, 0x40000000)},
      {"frame offset past the end", with(good, entry1, 0xFFFFFFF0)},
      {"frame offset high word", with(good, entry1 + 4, 1)},
      {"raw size mismatch", with(good, entry1 + 8, 47)},
      {"unknown codec", with(good, entry1 + 12, 9)},
      {"corrupt zlib", with(packed, packed.size() - 40, 0x5A5A5A5A)},
  };
  host::os::testing::ScopedManualClock clock;
  for (const Case& c : cases) {
    DestroyPlayer(player_);
    Open(Write("bad.usm", c.image));
    ExecuteMain(player_);
    if (Status(player_) == kStatusHeaderDecoded) {
      Prepare(player_);
      ExecuteMain(player_);
    }
    EXPECT_EQ(Status(player_), kStatusError) << c.name;
  }
  DestroyPlayer(player_);
  Open(dir_ / "missing.usm");
  ExecuteMain(player_);
  EXPECT_EQ(Status(player_), kStatusError);
}

// Fixed-seed mutations of valid containers: parsing and decoding stay inside the image
// (the sanitizers of the test build watch) and a parsed image's frames fit its size.
TEST(MovieContainerTest, MutatedContainersAreReadSafely) {
  std::mt19937 rng(77);
  const std::vector<uint8_t> seeds[] = {Movie(7, 5, 3), Movie(16, 9, 2, 0, MovieWriter::kZlib)};
  std::vector<uint8_t> frame(FrameBytes(16, 9) * 4);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> image = seeds[round % 2];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 3) {
        case 0: image[rng() % image.size()] = static_cast<uint8_t>(rng()); break;
        case 1: image.resize(rng() % (image.size() + 1)); break;
        default: image[std::min<size_t>(rng() % 48, image.size() - 1)] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
      }
      if (image.empty()) break;
    }
    std::vector<uint8_t> exact(image);  // exact size, so a read past the end is caught
    ContainerView view;
    if (!ParseContainer(exact.data(), exact.size(), &view)) continue;
    ++parsed;
    EXPECT_LE(view.width, kMaxContainerSide);
    for (uint32_t i = 0; i < view.frame_count && i < 8; ++i) {
      if (FrameBytes(view.width, view.height) <= frame.size()) DecodeFrame(view, i, frame.data(), frame.size());
    }
  }
  EXPECT_GT(parsed, 100);
}

}  // namespace
}  // namespace host::kit::movie
