// Motion player: the 24 key evaluators, timing, track binding and the checks on images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ui/controls/ui_motion_player.h"
#include "ui/controls_test_support.h"

namespace {

using ext::ui::UiMotionPlayer;
using formats::UiMotionKey;
using namespace ui_test;

struct Probe {
  uint32_t bits = 0;
  int writes = 0;
  float f() const {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  int32_t i() const { return int32_t(bits); }
};

void Record(const void* value, void* target) {
  auto* p = static_cast<Probe*>(target);
  std::memcpy(&p->bits, value, 4);
  ++p->writes;
}

// A player over `image`, channels 0-15 bound to probes on node 0.
struct Rig {
  std::vector<uint8_t> image;  // the player reads it in place
  CountingAllocator alloc;
  UiMotionPlayer player;
  Probe probes[16];
  bool ok = false;
  explicit Rig(std::vector<uint8_t> bytes) : image(std::move(bytes)) {
    ok = player.SetMotion(image.data(), image.size(), &alloc);
    for (uint32_t c = 0; c < 16; ++c) {
      player.BindChannel(c, UiMotionPlayer::kFloat, &Record, nullptr);
      player.BindTarget(0, c, &probes[c]);
    }
  }
  // The value written at `time` (the step 0 keeps the time).
  Probe& At(float time, uint32_t channel = 0) {
    player.SetTime(time);
    player.Update(0.0f);
    return probes[channel];
  }
};

double Decode(uint8_t encoding, double stored, double scale) {
  return encoding >= 1 && encoding <= 3 ? stored * scale : stored;
}

TEST(UiMotionKeys, EveryCodeAgainstItsFormula) {
  struct Values {
    double y0, y1, m0, m1;
  };
  // Stored numbers per encoding (scale 0.5 applies to encodings 1-3).
  const Values values[6] = {{1.5, -2.25, 0.5, 1.0}, {-4, 100, 3, -6}, {200, 10, 4, 8},
                            {-300, 1200, 50, -40},  {-4, 100, 3, -6}, {200, 10, 4, 8}};
  const float times[] = {0.0f, 3.5f, 7.25f, 10.0f, 12.0f};
  for (uint8_t code = 0; code < 24; ++code) {
    const uint8_t enc = code / 4, interp = code % 4;
    const Values& v = values[enc];
    const auto image = OneClip(40, false, {Track(0, code, {{0, v.y0, 0, v.m0}, {10, v.y1, v.m1, 0}})}, 0.5f);
    Rig rig(image);
    ASSERT_TRUE(rig.ok) << int(code);
    const double y0 = Decode(enc, v.y0, 0.5), y1 = Decode(enc, v.y1, 0.5);
    const double m0 = Decode(enc, v.m0, 0.5), m1 = Decode(enc, v.m1, 0.5);
    for (float t : times) {
      double want = y0;
      if (interp == 1) want = t < 10 ? y0 : y1;
      if (interp == 2) want = y0 + t * (y1 - y0) / 10;
      if (interp == 3) {
        const double s = t / 10.0;
        want = (2 * s * s * s - 3 * s * s + 1) * y0 + (s * s * s - 2 * s * s + s) * m0 +
               (-2 * s * s * s + 3 * s * s) * y1 + (s * s * s - s * s) * m1;
      }
      const Probe& got = rig.At(t);
      if (enc >= 4) {
        EXPECT_EQ(got.i(), int32_t(std::trunc(want))) << "code " << int(code) << " t " << t;
      } else {
        EXPECT_NEAR(got.f(), want, 1e-3 * std::max(1.0, std::fabs(want))) << "code " << int(code) << " t " << t;
      }
    }
  }
}

TEST(UiMotionKeys, OneKeyValuesAndStepEdge) {
  struct Row {
    uint8_t code;
    double stored;
    float want;
  };
  const Row rows[] = {
      {UiKeyCode(UiKeyEncoding::kS8, UiKeyInterp::kConstant), -4, -2.0f},
      {UiKeyCode(UiKeyEncoding::kU8, UiKeyInterp::kConstant), 200, 100.0f},
      {UiKeyCode(UiKeyEncoding::kS16, UiKeyInterp::kConstant), -1000, -500.0f},
      {UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kConstant), 0.75, 0.75f},
  };
  for (const Row& r : rows) {
    Rig rig(OneClip(10, false, {Track(0, r.code, {{0, r.stored}})}, 0.5f));
    EXPECT_EQ(rig.At(3).f(), r.want) << int(r.code);
  }
  Rig integer(
      OneClip(10, false, {Track(0, UiKeyCode(UiKeyEncoding::kU8Int, UiKeyInterp::kConstant), {{0, 200}})}, 0.5f));
  EXPECT_EQ(integer.At(0).i(), 200);

  Rig step(OneClip(10, false, {Track(0, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kStep), {{0, 1}, {5, 2}})}));
  EXPECT_EQ(step.At(4.9f).f(), 1.0f);
  EXPECT_EQ(step.At(5.0f).f(), 2.0f);
  EXPECT_EQ(step.At(9.0f).f(), 2.0f);
  // Backwards seeks wrap the segment search to the first key.
  Rig three(OneClip(30, false,
                    {Track(0, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kLinear), {{0, 0}, {10, 10}, {20, 0}})}));
  EXPECT_FLOAT_EQ(three.At(15).f(), 5.0f);
  EXPECT_FLOAT_EQ(three.At(4).f(), 4.0f);
  EXPECT_FLOAT_EQ(three.At(25).f(), -5.0f);
}

TEST(UiMotionKeys, FrameBeforeTheFirstKeyGivesTheFirstValue) {
  Rig rig(OneClip(20, false, {Track(0, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kLinear), {{5, 3}, {15, 13}})}));
  EXPECT_EQ(rig.At(2).f(), 3.0f);
  EXPECT_FLOAT_EQ(rig.At(10).f(), 8.0f);
  EXPECT_EQ(rig.At(0).f(), 3.0f);
}

TEST(UiMotionPlayer, NonLoopingClipEndsAtItsLength) {
  Rig rig(OneClip(10, false, {Linear(0, 10, 0, 10)}));
  rig.player.SetSpeed(2.0f);
  std::vector<float> seen;
  for (int i = 0; i < 10; ++i) {
    const int before = rig.probes[0].writes;
    rig.player.Update(1.0f);
    if (rig.probes[0].writes != before) seen.push_back(rig.probes[0].f());
  }
  EXPECT_EQ(seen, (std::vector<float>{0, 2, 4, 6, 8, 10}));
  EXPECT_TRUE(rig.player.ended());
  EXPECT_EQ(rig.player.time(), 10.0f);
  rig.player.SetTime(4);
  EXPECT_FALSE(rig.player.ended());
}

TEST(UiMotionPlayer, LoopingClipWraps) {
  struct Row {
    float start;
    float want;
  };
  for (const Row& r : {Row{9, 1}, Row{10, 2}, Row{5, 7}}) {
    Rig rig(OneClip(10, true, {Linear(0, 10, 0, 10)}));
    rig.player.SetSpeed(2.0f);
    rig.player.SetTime(r.start);
    rig.player.Update(1.0f);
    EXPECT_EQ(rig.player.time(), r.want) << r.start;
    EXPECT_EQ(rig.player.wrapped(), r.start >= 9) << r.start;
    EXPECT_FALSE(rig.player.ended());
  }
  // A negative time on an empty loop settles instead of spinning.
  Rig empty(OneClip(0, true, {Linear(0, 10, 0, 10)}));
  empty.player.SetTime(-0.5f);
  empty.player.Update(1.0f);
  EXPECT_EQ(empty.player.time(), 0.0f);
}

TEST(UiMotionPlayer, ConstantTracksAreWrittenOnceUntilRearmed) {
  Rig rig(OneClip(10, true,
                  {Track(0, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kConstant), {{0, 4}}), Linear(1, 10, 0, 1)}));
  for (int i = 0; i < 3; ++i) rig.player.Update(1.0f);
  EXPECT_EQ(rig.probes[0].writes, 1);
  EXPECT_EQ(rig.probes[1].writes, 3);
  rig.player.RearmTracks();
  rig.player.Update(1.0f);
  rig.player.Update(1.0f);
  EXPECT_EQ(rig.probes[0].writes, 2);
}

TEST(UiMotionPlayer, LoopFlagsAndSetMotion) {
  const auto image = OneClip(10, false, {Linear(0, 10, 0, 10)});
  CountingAllocator alloc;
  UiMotionPlayer p;
  ASSERT_TRUE(p.SetMotion(image.data(), image.size(), &alloc));
  EXPECT_FALSE(p.loops());
  p.SetLoop(true);
  EXPECT_TRUE(p.loops());
  EXPECT_NE(p.flags() & UiMotionPlayer::kLoopForced, 0u);
  ASSERT_TRUE(p.SetMotion(image.data(), image.size(), &alloc));
  EXPECT_FALSE(p.loops());
  EXPECT_EQ(p.flags() & UiMotionPlayer::kLoopForced, 0u);
  EXPECT_EQ(p.speed(), 1.0f);
  EXPECT_EQ(alloc.live(), 1);
  p.Release();
  EXPECT_EQ(alloc.live(), 0);
}

TEST(UiMotionPlayer, HasTrackMatchesChannelAndParameters) {
  formats::UiMotionImage image;
  image.node_count = 2;
  formats::UiMotionClip queried;
  queried.length = 10;
  queried.params = {{0, 0, 1}, {7, 9, 1}};
  queried.nodes = {{Linear(2, 10, 0, 1)},
                   {Track(1, UiKeyCode(UiKeyEncoding::kU8Int, UiKeyInterp::kConstant), {{0, 1}}, 1)}};
  formats::UiMotionClip hidden = queried;
  hidden.queried = 0;
  hidden.nodes = {{Linear(5, 10, 0, 1)}};
  image.clips = {queried, hidden};
  const auto bytes = formats::BuildUiMotionImage(image);
  CountingAllocator alloc;
  UiMotionPlayer p;
  ASSERT_TRUE(p.SetMotion(bytes.data(), bytes.size(), &alloc));
  struct Row {
    uint32_t channel, p0, p1;
    bool want;
  };
  for (const Row& r : {Row{2, 0, 0, true}, Row{1, 0, 0, true}, Row{1, 7, 9, true}, Row{1, 7, 8, false},
                       Row{2, 7, 9, false}, Row{5, 0, 0, false}, Row{3, 0, 0, false}}) {
    EXPECT_EQ(p.HasTrack(r.channel, r.p0, r.p1), r.want) << r.channel << " " << r.p0 << " " << r.p1;
  }
  formats::UiMotionImage none;
  const auto empty = formats::BuildUiMotionImage(none);
  ASSERT_TRUE(p.SetMotion(empty.data(), empty.size(), &alloc));
  EXPECT_FALSE(p.HasTrack(2, 0, 0));
}

TEST(UiMotionPlayer, AddressingModesAndColourNodes) {
  for (uint8_t mode : {uint8_t(2), uint8_t(0)}) {
    formats::UiMotionImage image;
    image.addressing = mode;
    image.node_count = 3;
    image.colour_node_count = 2;
    image.colour_first_node = 1;
    formats::UiMotionClip a, b;
    a.length = b.length = 10;
    a.nodes = {{Linear(0, 10, 1, 1)}, {}, {Linear(15, 10, 0.5, 0.5)}};
    b.nodes = {{Linear(0, 10, 2, 2)}};
    image.clips = {b, a};  // clip 0 is the one played
    const auto bytes = formats::BuildUiMotionImage(image);
    Rig rig(bytes);
    ASSERT_TRUE(rig.ok);
    EXPECT_EQ(rig.player.GetColourNodeCount(), 2u);
    EXPECT_EQ(rig.player.GetColourNode(1), 2u);
    EXPECT_EQ(rig.At(1).f(), 2.0f) << int(mode);
  }
}

// Offsets of header words and table entries of the writer's layout, for breaking images.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void SetWord(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(UiMotionPlayer, MalformedImagesPlayNothing) {
  const auto good = OneClip(10, false, {Linear(2, 10, 0, 1), Linear(3, 10, 0, 1)});
  const uint32_t tracks = Word(good, formats::kUiMotionTrackTable);
  const uint32_t clips = Word(good, formats::kUiMotionClipTable);
  const uint32_t lists = Word(good, formats::kUiMotionListTable);
  struct Row {
    const char* name;
    void (*mutate)(std::vector<uint8_t>&, uint32_t tracks, uint32_t clips, uint32_t lists);
  };
  const Row rows[] = {
      {"short header", [](auto& b, uint32_t, uint32_t, uint32_t) { b.resize(0x50); }},
      {"node table past end", [](auto& b, uint32_t, uint32_t, uint32_t) { SetWord(b, 0x14, uint32_t(b.size()) - 4); }},
      {"clip count",
       [](auto& b, uint32_t, uint32_t, uint32_t) {
         b[0x0c] = 0xFF;
         b[0x0d] = 0xFF;
       }},
      {"key data past end", [](auto& b, uint32_t, uint32_t, uint32_t) { SetWord(b, 0x24, 0xFFFFFFF0u); }},
      {"list index", [](auto& b, uint32_t, uint32_t c, uint32_t) { SetWord(b, c + 16, 0xFFFFFFFFu); }},
      {"track range", [](auto& b, uint32_t, uint32_t, uint32_t l) { SetWord(b, l, 0xFF000000u | 0xFFFFF0u); }},
      {"channel 16", [](auto& b, uint32_t t, uint32_t, uint32_t) { b[t + 2] = 16; }},
      {"code 24", [](auto& b, uint32_t t, uint32_t, uint32_t) { b[t + 12 + 5] = 24; }},
      {"parameter index", [](auto& b, uint32_t t, uint32_t, uint32_t) { b[t + 3] = 200; }},
      {"key count",
       [](auto& b, uint32_t t, uint32_t, uint32_t) {
         b[t + 12] = 0xFF;
         b[t + 13] = 0xFF;
       }},
      {"key offset", [](auto& b, uint32_t t, uint32_t, uint32_t) { SetWord(b, t + 8, 0xFFFFFFF0u); }},
      {"colour nodes", [](auto& b, uint32_t, uint32_t, uint32_t) { SetWord(b, 0x58, 2); }},
      {"colour offset",
       [](auto& b, uint32_t, uint32_t, uint32_t) {
         SetWord(b, 0x58, 1);
         SetWord(b, 0x5c, 5);
       }},
  };
  for (const Row& r : rows) {
    auto bad = good;
    r.mutate(bad, tracks, clips, lists);
    Rig rig(bad);
    EXPECT_FALSE(rig.ok) << r.name;
    rig.player.Update(1.0f);
    EXPECT_EQ(rig.probes[2].writes + rig.probes[3].writes, 0) << r.name;
    EXPECT_FALSE(rig.player.HasTrack(2, 0, 0)) << r.name;
    EXPECT_EQ(rig.alloc.live(), 0) << r.name;
  }
}

TEST(UiMotionPlayer, TracksPastCapacitiesOrUnplayableAreSkipped) {
  formats::UiMotionImage image;
  image.node_count = 2;
  image.group_capacity = 1;
  image.track_capacity = 2;
  formats::UiMotionClip clip;
  clip.length = 10;
  auto no_keys = Linear(4, 10, 0, 1);
  no_keys.keys.clear();
  clip.nodes = {{no_keys, Track(5, UiKeyCode(UiKeyEncoding::kF32, UiKeyInterp::kLinear), {{0, 1}}), Linear(2, 10, 0, 1),
                 Linear(3, 10, 0, 1), Linear(6, 10, 0, 1)},
                {Linear(2, 10, 0, 1)}};
  image.clips = {clip};
  const auto bytes = formats::BuildUiMotionImage(image);
  Rig rig(bytes);
  ASSERT_TRUE(rig.ok);
  Probe node1;
  rig.player.BindTarget(1, 2, &node1);
  rig.player.Update(1.0f);
  EXPECT_EQ(rig.probes[2].writes, 1);
  EXPECT_EQ(rig.probes[3].writes, 1);
  EXPECT_EQ(rig.probes[4].writes + rig.probes[5].writes + rig.probes[6].writes, 0);
  EXPECT_EQ(node1.writes, 0);  // the second group is past the capacity of 1
  EXPECT_EQ(rig.player.group_count(), 1u);
}

TEST(UiMotionPlayer, StateBlockFollowsTheImageNotItsHeader) {
  formats::UiMotionImage image;
  image.group_capacity = 0xFFFF;
  image.track_capacity = 0xFFFF;
  formats::UiMotionClip clip;
  clip.length = 10;
  clip.nodes = {{Linear(2, 10, 0, 1)}};
  image.clips = {clip};
  const auto bytes = formats::BuildUiMotionImage(image);
  Rig rig(bytes);
  ASSERT_TRUE(rig.ok);
  EXPECT_LT(rig.alloc.bytes(), 4096u);
  rig.player.Update(1.0f);
  EXPECT_EQ(rig.probes[2].writes, 1);
}

TEST(UiMotionPlayer, MutatedImagesAreReadSafely) {
  formats::UiMotionImage image;
  image.node_count = 2;
  image.colour_node_count = 1;
  image.colour_first_node = 1;
  formats::UiMotionClip clip;
  clip.length = 30;
  clip.flags = 1;
  clip.params = {{0, 0, 0.5f}, {3, 4, 2.0f}};
  clip.nodes = {{Linear(2, 10, 0, 1),
                 Track(8, UiKeyCode(UiKeyEncoding::kS16, UiKeyInterp::kHermite), {{0, 5, 1, 2}, {20, -5, 3, 4}}, 1),
                 Track(1, UiKeyCode(UiKeyEncoding::kU8Int, UiKeyInterp::kStep), {{0, 1}, {5, 0}, {9, 1}})},
                {Track(15, UiKeyCode(UiKeyEncoding::kS8, UiKeyInterp::kLinear), {{0, -3}, {12, 7}})}};
  image.clips = {clip, clip};
  const auto good = formats::BuildUiMotionImage(image);
  std::mt19937 rng(76);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = good;
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) bytes[rng() % bytes.size()] = uint8_t(rng());
    if (rng() % 8 == 0) bytes.resize(rng() % bytes.size());
    // A copy of exactly the image's size, so reads past it are caught.
    std::vector<uint8_t> exact(bytes);
    CountingAllocator alloc;
    {
      UiMotionPlayer p;
      Probe probes[16];
      accepted += p.SetMotion(exact.data(), exact.size(), &alloc) ? 1 : 0;
      for (uint32_t c = 0; c < 16; ++c) {
        p.BindChannel(c, UiMotionPlayer::kFloat, &Record, nullptr);
        p.BindTarget(0, c, &probes[c]);
        p.BindTarget(1, c, &probes[c]);
      }
      p.SetSpeed(3.0f);
      for (int i = 0; i < 20; ++i) {
        p.Update(1.0f);
        if (i == 10) p.SetTime(float(rng() % 40) - 5.0f);
      }
      (void)p.HasTrack(1, 0, 0);
      (void)p.HasTrack(8, 3, 4);
    }
    ASSERT_EQ(alloc.live(), 0);
  }
  EXPECT_GT(accepted, 100);
}

}  // namespace
