#include "scene/motion/motion_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "formats/motion_writer.h"
#include "formats/qarc_writer.h"

namespace qor::motion {
namespace {

constexpr uint32_t kTy = util::NameHashConst("ty");

// An aligned, owned copy of an image.
struct Image {
  explicit Image(const std::vector<uint8_t>& bytes) : words((bytes.size() + 3) / 4 + 1) {
    if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
    size = bytes.size();
  }
  void* data() { return words.data(); }
  std::vector<uint32_t> words;
  uint64_t size;
};

formats::MotionTrackDesc Scalar(uint32_t name, std::vector<float> t, std::vector<float> v, uint8_t interp = 0) {
  return {name, interp, std::move(t), std::move(v)};
}

// One clip, one channel, one track; the cursor reads the image held by the fixture.
struct OneTrack {
  explicit OneTrack(formats::MotionTrackDesc track)
      : image(formats::WriteMotionImage({{7, 2.0f, {{1, kTransformChannel, {std::move(track)}}}}})),
        data(image.data(), image.size) {}
  TrackCursor Cursor() {
    return TrackCursor(MotionData::Tracks(MotionData::Channels(data.GetClip(0))));
  }
  Image image;
  MotionData data;
};

TEST(TrackCursor, ScalarAndStepTables) {
  struct Case {
    uint8_t interpolation;
    float time;
    float expected;
  };
  const Case cases[] = {
      {0, 0.5f, 5.0f},   {0, 0.0005f, 0.0f}, {0, 0.9995f, 10.0f}, {0, 2.0f, 10.0f}, {0, -1.0f, 0.0f},
      {1, 0.5f, 0.0f},   {1, 1.0f, 10.0f},   {1, 0.999f, 0.0f},   {1, 5.0f, 10.0f},
  };
  for (const Case& c : cases) {
    OneTrack f(Scalar(kTy, {0, 1}, {0, 10}, c.interpolation));
    TrackCursor cursor = f.Cursor();
    float out = -99;
    cursor.EvaluateScalar(&out, c.time);
    EXPECT_FLOAT_EQ(out, c.expected) << int(c.interpolation) << " at " << c.time;
  }
  OneTrack f(Scalar(kTy, {0, 1}, {0, 10}));
  TrackCursor cursor = f.Cursor();
  float out;
  cursor.EvaluateScalar(&out, 2.0f);
  EXPECT_EQ(cursor.cached, 1);
}

TEST(TrackCursor, EarlierTimeRestartsTheScanAndSingleKeysHold) {
  OneTrack f(Scalar(kTy, {0, 1, 2}, {0, 10, 30}));
  TrackCursor cursor = f.Cursor();
  float out;
  EXPECT_FLOAT_EQ(*cursor.EvaluateScalar(&out, 1.5f), 20.0f);
  EXPECT_EQ(cursor.cached, 1);
  EXPECT_FLOAT_EQ(*cursor.EvaluateScalar(&out, 0.5f), 5.0f);
  EXPECT_EQ(cursor.cached, 0);

  OneTrack single(Scalar(kTy, {0.5f}, {3}));
  TrackCursor one = single.Cursor();
  for (float t : {-1.0f, 0.0f, 0.5f, 9.0f}) EXPECT_FLOAT_EQ(*one.EvaluateScalar(&out, t), 3.0f);
  EXPECT_EQ(one.cached, -1);
}

TEST(TrackCursor, EqualKeyTimesGiveTheLaterKeyInsteadOfDividingByZero) {
  OneTrack f(Scalar(kTy, {0, 1, 1, 2}, {0, 10, 20, 30}));
  TrackCursor cursor = f.Cursor();
  float out;
  cursor.EvaluateScalar(&out, 1.5f);  // caches key 2
  cursor.EvaluateScalar(&out, 1.0f);  // the scan starts at key 2, whose time equals key 1's
  EXPECT_FALSE(std::isnan(out));
  EXPECT_FLOAT_EQ(out, 20.0f);
}

TEST(TrackCursor, RotationAtAKeyTimeIsThatKeyAndBetweenKeysIsTheSlerp) {
  const float s = std::sqrt(0.5f);
  OneTrack f({kRotateTrack, 0, {0, 1}, {0, 0, 0, 1, 0, s, 0, s}});
  TrackCursor cursor = f.Cursor();
  float q[4];
  cursor.EvaluateQuaternion(q, 1.0f);
  EXPECT_EQ(q[1], s);
  EXPECT_EQ(q[3], s);
  cursor.EvaluateQuaternion(q, 0.5f);
  EXPECT_NEAR(q[1], std::sin(math::kPi / 8), 1e-5f);
  EXPECT_NEAR(q[3], std::cos(math::kPi / 8), 1e-5f);
}

TEST(FindStepKey, HoldsTheLastKeyAtOrBeforeTheTime) {
  OneTrack f(Scalar(kTy, {0, 1, 2}, {1, 0, 1}, 1));
  TrackCursor cursor = f.Cursor();
  EXPECT_EQ(FindStepKey(cursor, -1.0f), 1.0f);
  EXPECT_EQ(FindStepKey(cursor, 1.0f), 0.0f);
  EXPECT_EQ(FindStepKey(cursor, 1.5f), 0.0f);
  EXPECT_EQ(FindStepKey(cursor, 2.5f), 1.0f);
  EXPECT_EQ(cursor.cached, 1);  // no later key: the cache stays
}

TEST(PlaybackTime, LoopClampAndBackwardTable) {
  struct Case {
    bool loop;
    float start;
    float delta;
    float time;
    bool wrapped;
    uint8_t ended;
  };
  const Case cases[] = {
      {true, 1.8f, 0.5f, 0.3f, true, 0},  {true, 0.0f, 5.0f, 0.0f, true, 0},  {true, 0.5f, 0.5f, 1.0f, false, 0},
      {false, 1.8f, 0.5f, 2.0f, true, 1}, {true, 0.2f, -0.5f, 1.7f, true, 0}, {false, 0.2f, -0.5f, 0.0f, true, 1},
      {false, 1.0f, 0.0f, 1.0f, false, 0}, {true, 0.2f, -5.0f, 2.0f, true, 0},
  };
  for (const Case& c : cases) {
    PlaybackTime clock;
    StartPlaybackTime(clock, 2.0f, c.loop);
    clock.time = c.start;
    EXPECT_EQ(AdvancePlaybackTime(clock, c.delta), c.wrapped) << c.start << " + " << c.delta;
    EXPECT_NEAR(clock.time, c.time, 1e-6f) << c.start << " + " << c.delta;
    EXPECT_EQ(clock.ended, c.ended);
  }
  PlaybackTime clock;
  StartPlaybackTime(clock, 2.0f, false);
  AdvancePlaybackTime(clock, 3.0f);
  EXPECT_TRUE(AdvancePlaybackTime(clock, 0.1f));  // every further step reports the end
  EXPECT_EQ(clock.time, 2.0f);
}

std::vector<formats::MotionClipDesc> TwoClips() {
  auto channels = [](int n) {
    std::vector<formats::MotionChannelDesc> out;
    for (int i = 0; i < n; ++i) out.push_back({uint32_t(100 - i), kTransformChannel, {Scalar(kTy, {0}, {1})}});
    out.push_back({5, kMaterialChannel, {}});
    return out;
  };
  return {{0x11, 1.0f, channels(3)}, {0x22, 2.0f, channels(5)}};
}

TEST(MotionData, DirectAndArchiveFormsFindClipsAndChannels) {
  for (bool archive : {false, true}) {
    Image image(archive ? formats::WriteMotionArchive(TwoClips()) : formats::WriteMotionImage(TwoClips()));
    MotionData data(image.data(), image.size);
    ASSERT_EQ(data.GetClipCount(), 2) << archive;
    EXPECT_EQ(data.FindClipIndex(0x22), 1);
    EXPECT_EQ(data.FindClipIndex(0x33), -1);
    EXPECT_EQ(data.GetClip(1)->id, 0x22u);
    EXPECT_EQ(data.GetClip(2), nullptr);
    EXPECT_EQ(data.GetClip(-1), nullptr);
    EXPECT_EQ(data.CountChannelsOfKind(kTransformChannel), 5);
    EXPECT_EQ(data.CountChannelsOfKind(kCameraChannel), 0);
    const MotionClip* clip = data.GetClip(1);
    for (uint32_t target : {5u, 96u, 98u, 100u}) {
      const MotionChannel* ch = MotionData::FindChannelByTarget(clip, target);
      ASSERT_NE(ch, nullptr) << target;
      EXPECT_EQ(ch->target, target);
    }
    EXPECT_EQ(MotionData::FindChannelByTarget(clip, 97 - 5), nullptr);
    EXPECT_EQ(MotionData::FindChannel(clip, kMaterialChannel)->target, 5u);
  }
}

TEST(MotionData, TrackWithoutKeysIsAbsent) {
  OneTrack f(Scalar(kTy, {}, {}));
  const MotionChannel* ch = MotionData::Channels(f.data.GetClip(0));
  EXPECT_EQ(MotionData::FindTrack(ch, kTy), nullptr);
}

// Byte offsets of the fields of the single-track fixture image (see the writer).
constexpr uint64_t kClipCountAt = 12, kClipTableAt = 16, kClipAt = 20, kChannelAt = 36, kTrackAt = 52;

TEST(MotionData, MalformedImagesAttachEmpty) {
  struct Case {
    const char* what;
    uint64_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"clip count beyond the image", kClipCountAt, 1000},
      {"clip table offset beyond the image", kClipTableAt, 0xFFFFFFF0u},
      {"clip table misaligned", kClipTableAt, 13},
      {"channel count beyond the image", kClipAt + 8, 0x10000000u},
      {"channel table offset wraps", kClipAt + 12, 0xFFFFFFFCu},
      {"track count beyond the image", kChannelAt + 8, 0x7FFFFFFFu},
      {"track table offset beyond the image", kChannelAt + 12, 0x1000u},
      {"key count beyond the image", kTrackAt + 4, 0x40000000u},
      {"key count negative as i32", kTrackAt + 4, 0x80000000u},
      {"times offset beyond the image", kTrackAt + 16, 0xFFFFFFF8u},
      {"values offset beyond the image", kTrackAt + 20, 0x100u},
  };
  const std::vector<uint8_t> good = formats::WriteMotionImage({{7, 2.0f, {{1, kTransformChannel, {Scalar(kTy, {0, 1}, {0, 1})}}}}});
  {
    Image image(good);
    EXPECT_EQ(MotionData(image.data(), image.size).GetClipCount(), 1);
  }
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.at, &c.value, 4);
    Image image(bad);
    MotionData data;
    EXPECT_FALSE(data.Attach(image.data(), image.size)) << c.what;
    EXPECT_EQ(data.GetClipCount(), 0) << c.what;
    EXPECT_EQ(data.GetClip(0), nullptr);
  }
  for (uint64_t cut : {0u, 8u, 19u, 60u}) {
    Image image(std::vector<uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_EQ(MotionData(image.data(), image.size).GetClipCount(), 0) << cut;
  }
  // A rotation track needs four values per key.
  std::vector<uint8_t> rot = formats::WriteMotionImage({{7, 2.0f, {{1, kTransformChannel, {Scalar(kRotateTrack, {0, 1}, {0, 1})}}}}});
  Image rimage(rot);
  EXPECT_EQ(MotionData(rimage.data(), rimage.size).GetClipCount(), 0);
  // An archive entry without data holds no clip.
  formats::QarcWriter archive;
  archive.Add(1, 1, {});
  Image aimage(archive.Build());
  EXPECT_EQ(MotionData(aimage.data(), aimage.size).GetClipCount(), 0);
}

// Random byte changes to valid images: each attaches or is refused, and whatever
// attaches can be walked and evaluated everywhere without leaving the image (ASan).
TEST(MotionData, MutatedImagesAreRefusedOrSafe) {
  std::mt19937 rng(1234);
  for (bool archive : {false, true}) {
    int accepted = 0;
    const std::vector<uint8_t> good = archive ? formats::WriteMotionArchive(TwoClips()) : formats::WriteMotionImage(TwoClips());
    for (int round = 0; round < 2000; ++round) {
      std::vector<uint8_t> bad = good;
      for (int k = 0; k < 1 + int(rng() % 4); ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
      Image image(bad);
      MotionData data(image.data(), image.size);
      if (data.GetClipCount() > 0) ++accepted;
      for (int32_t c = 0; c < data.GetClipCount(); ++c) {
        const MotionClip* clip = data.GetClip(c);
        const MotionChannel* channels = MotionData::Channels(clip);
        for (uint32_t h = 0; h < clip->channel_count; ++h) {
          const KeyTrack* tracks = MotionData::Tracks(channels + h);
          for (uint32_t t = 0; t < channels[h].track_count; ++t) {
            if (tracks[t].key_count == 0) continue;
            TrackCursor cursor(tracks + t);
            float out[4];
            for (float time : {0.5f, 1.5f, 0.1f}) {
              if (tracks[t].name == kRotateTrack) {
                cursor.EvaluateQuaternion(out, time);
              } else {
                cursor.EvaluateScalar(out, time);
              }
              FindStepKey(cursor, time);
            }
          }
        }
      }
    }
    // A reader refusing every damaged image fails here.
    EXPECT_GT(accepted, 300) << (archive ? "archive " : "image ") << accepted;
  }
}

}  // namespace
}  // namespace qor::motion
