#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "animation_fixture.h"
#include "formats/qarc_writer.h"

namespace core::testing {
namespace {

using Layer = EntityAnimation::AnimationLayer;
using Set = EntityAnimation::AnimationSet;

constexpr uint32_t kWave = 20, kWalk = 10;

std::vector<formats::MotionClipDesc> Clips() {
  return {{1, 1.0f, {NodeChannel(kArmId, {Ramp("tx", 1.0f, 0.0f, 1.0f)})}},
          {2, 0.5f, {NodeChannel(kArmId, {Constant("ty", 5.0f)})}}};
}

formats::MotionPack TwoVariants() {
  formats::MotionPack pack;
  pack.param_names = {0x10, 0x20};
  pack.variants = {{Simple(kWalk, 1), Simple(kWave, 2, true)}, {Simple(kWalk, 2)}};
  return pack;
}

// A pack with a hand-made header and one variant of raw definitions.
std::vector<uint8_t> RawPack(std::vector<uint8_t> header, const std::vector<std::vector<uint8_t>>& definitions) {
  formats::QarcWriter archive, table;
  archive.Add(0, 0, header);
  uint32_t id = 100;
  for (const auto& d : definitions) table.Add(id, id, d), ++id;
  archive.AddArchive(1, 1, table, {});
  return archive.Build();
}

std::vector<uint8_t> Header(const char* magic, uint32_t version, uint8_t params, uint8_t slots, uint32_t names) {
  std::vector<uint8_t> h(16 + 4 * names, 0);
  std::memcpy(h.data(), magic, 4);
  std::memcpy(h.data() + 4, &version, 4);
  h[8] = params;
  h[9] = slots;
  return h;
}

struct Event {
  uint32_t layer, name, category;
  float weight;
};
std::vector<Event> g_events;
void Receive(Entity*, uint32_t layer, float weight, uint32_t category, uint32_t name, const void*, uint32_t) {
  g_events.push_back({layer, name, category, weight});
}
std::vector<uint32_t> Names() {
  std::vector<uint32_t> out;
  for (const Event& e : g_events) out.push_back(e.name);
  g_events.clear();
  return out;
}

class MotionPackTest : public AnimationFixture {
 protected:
  void SetUp() override {
    AnimationFixture::SetUp();
    g_events.clear();
  }
  void Timeline(const std::vector<std::vector<formats::Timeline>>& variants) {
    timeline_ = formats::WriteTimelinePack(variants);
    animation_->CreateEventTimeline(0, timeline_.data(), timeline_.size(), &Receive);
  }
  void Play(uint32_t id, float start = 0.0f) {
    animation_->PlayLayer(0, id, true, 0, 0, 0.0f, start);
    Start();
  }
};

TEST_F(MotionPackTest, AttachAcceptsOnlyWellFormedPacks) {
  const std::vector<uint8_t> good_definition = formats::WriteMotionDefinition(Simple(100, 1));
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    bool accepted;
  } cases[] = {
      {"writer", formats::WriteMotionPack(TwoVariants()), true},
      {"raw", RawPack(Header("eANM", 2, 1, 1, 1), {good_definition}), true},
      {"magic", RawPack(Header("eANX", 2, 0, 1, 0), {good_definition}), false},
      {"version", RawPack(Header("eANM", 3, 0, 1, 0), {good_definition}), false},
      {"names beyond the header", RawPack(Header("eANM", 2, 3, 1, 2), {good_definition}), false},
      {"no archive", std::vector<uint8_t>(64, 7), false},
  };
  for (Case& c : cases) {
    Set set(1, 1, c.image.data(), c.image.size(), nullptr, 0, qor::memory::GlobalAllocator());
    EXPECT_EQ(set.pack != nullptr, c.accepted) << c.what;
  }
  formats::QarcWriter lone;
  lone.Add(0, 0, Header("eANM", 2, 0, 1, 0));
  std::vector<uint8_t> one_entry = lone.Build();
  Set set(1, 1, one_entry.data(), one_entry.size(), nullptr, 0, qor::memory::GlobalAllocator());
  EXPECT_EQ(set.pack, nullptr);

  std::vector<uint8_t> pack = formats::WriteMotionPack(TwoVariants());
  Set two(1, 1, pack.data(), pack.size(), nullptr, 0, qor::memory::GlobalAllocator());
  EXPECT_EQ(two.variant_count, 1);
  EXPECT_EQ(two.param_count, 2u);
  EXPECT_EQ(two.clip_slot_count, 1);
  ASSERT_EQ(two.param_bindings.size(), 2u);
  EXPECT_EQ(two.param_bindings[1].name, 0x20u);
}

TEST_F(MotionPackTest, MalformedDefinitionsCountAsAbsent) {
  auto with = [](auto edit) {
    formats::MotionPackMotion m = Simple(100, 1);
    m.params = {{0, 0, 10000}};
    m.clips[0].ranges = {{0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    std::vector<uint8_t> d = formats::WriteMotionDefinition(m);
    edit(d);
    return d;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> definition;
    bool found;
  } cases[] = {
      {"as written", with([](std::vector<uint8_t>&) {}), true},
      {"one byte short", with([](std::vector<uint8_t>& d) { d.pop_back(); }), false},
      {"one byte over", with([](std::vector<uint8_t>& d) { d.push_back(0); }), false},
      {"rows beyond the entry", with([](std::vector<uint8_t>& d) { d[4] = 3; }), false},
      {"more clips than slots", with([](std::vector<uint8_t>& d) { d[0] = 2, d.resize(d.size() + 28); }), false},
      {"five parameters", with([](std::vector<uint8_t>& d) { d[1] = 5, d.resize(8 + 40 + 4 + 120); }), false},
      {"header only", std::vector<uint8_t>(7, 0), false},
  };
  for (Case& c : cases) {
    std::vector<uint8_t> pack = RawPack(Header("eANM", 2, 1, 1, 1), {c.definition});
    Set set(1, 1, pack.data(), pack.size(), nullptr, 0, qor::memory::GlobalAllocator());
    MotionDefinition def;
    EXPECT_EQ(set.FindMotion(100, &def), c.found) << c.what;
  }
  // A layer asked to play an absent motion stops.
  Build(Clips(), TwoVariants());
  Play(kWave);
  ASSERT_TRUE(layer(0)->has_motion());
  Play(999);
  EXPECT_FALSE(layer(0)->has_motion());
}

TEST_F(MotionPackTest, DefinitionWithoutParametersPlaysEveryClipAtFullWeight) {
  formats::MotionPack pack;
  formats::MotionPackMotion both = Simple(kWalk, 1);
  both.clips.push_back({2, {}});
  pack.variants = {{both}};
  Build(Clips(), pack);
  layer(0)->speed = 1.0f;
  Play(kWalk);
  Layer& l = *layer(0);
  EXPECT_EQ(l.players[0].clip_id, 1u);
  EXPECT_EQ(l.players[1].clip_id, 2u);
  EXPECT_EQ(l.node_blender.weights[0], 1.0f);
  EXPECT_EQ(l.node_blender.weights[1], 1.0f);
  EXPECT_EQ(l.player_clips[1].rate, 1.0f);
}

TEST_F(MotionPackTest, EventsAtAndAfterTheStartAreDelivered) {
  Build(Clips(), TwoVariants());
  Timeline({{{kWalk, {{1, 9, 0.0f, {}}, {2, 9, 0.25f, {}}, {3, 9, 0.5f, {}}, {4, 9, 1.0f, {0xAB}}}}}});
  Play(kWalk);
  EXPECT_EQ(Names(), (std::vector<uint32_t>{1}));  // at the first dispatch
  Frames(70);
  EXPECT_EQ(Names(), (std::vector<uint32_t>{2, 3, 4}));
  Frames(5);  // ended: the position no longer changes
  EXPECT_TRUE(Names().empty());
  Play(kWalk, 0.5f);
  Frames(70);
  EXPECT_EQ(Names(), (std::vector<uint32_t>{3, 4}));  // 0.5 exactly at the start, never 0.25
}

TEST_F(MotionPackTest, ALoopWrapDeliversTheTailThenTheHead) {
  Build(Clips(), TwoVariants());
  Timeline({{{kWave, {{1, 9, 0.05f, {}}, {2, 9, 0.95f, {}}}}}});
  entity_->time_scale = 4.0f;  // 2/15 of the wave a frame
  Play(kWave);
  Frames(1);
  EXPECT_EQ(Names(), (std::vector<uint32_t>{1}));
  Frames(6);
  EXPECT_TRUE(Names().empty());
  Frame();  // 0.93 -> 1.07 wraps to 0.07
  EXPECT_NE(layer(0)->flags & Layer::kWrapped, 0);
  EXPECT_EQ(Names(), (std::vector<uint32_t>{2, 1}));
}

TEST_F(MotionPackTest, TruncatedTimelinesEndAtTheirEntry) {
  Build(Clips(), TwoVariants());
  std::vector<uint8_t> entry = formats::WriteTimeline({{1, 9, 0.0f, {1, 2, 3, 4}}, {2, 9, 0.1f, {}}});
  entry.resize(8 + 16 + 4 + 14);  // the second record lacks its data-size field
  std::vector<uint8_t> oversized = formats::WriteTimeline({{3, 9, 0.0f, {}}});
  oversized[8 + 12] = 0xFF;  // its data runs past the entry
  formats::QarcWriter pack, table;
  table.Add(kWalk, kWalk, entry);
  table.Add(kWave, kWave, oversized);
  pack.AddArchive(0, 0, table, {});
  timeline_ = pack.Build();
  animation_->CreateEventTimeline(0, timeline_.data(), timeline_.size(), &Receive);
  Play(kWalk);
  Frames(70);
  EXPECT_EQ(Names(), (std::vector<uint32_t>{1}));
  Play(kWave);
  Frames(5);
  EXPECT_TRUE(Names().empty());
}

TEST_F(MotionPackTest, VariantsSwitchInBothPacks) {
  Build(Clips(), TwoVariants());
  Timeline({{{kWalk, {{1, 9, 0.0f, {}}}}}});
  EntityAnimation::EventTimeline* timeline = set()->timeline;
  set()->SelectVariant(1);
  EXPECT_EQ(set()->variant, 1);
  EXPECT_EQ(timeline->variant, 0);  // the timeline pack has one variant only
  set()->SelectVariant(2);          // beyond the highest: ignored
  EXPECT_EQ(set()->variant, 1);
  MotionDefinition def;
  ASSERT_TRUE(set()->FindMotion(kWalk, &def));
  EXPECT_EQ(def.ClipId(0), 2u);
  EXPECT_FALSE(set()->FindMotion(kWave, &def));

  SelectMotionPackVariant(timeline, 0);
  Timeline({});  // the set keeps its first timeline
  EXPECT_EQ(set()->timeline, timeline);
}

TEST(MotionPackManifest, ParsesIntoThePackItDescribes) {
  formats::MotionPack parsed;
  std::string error;
  ASSERT_TRUE(formats::ParseMotionPackManifest(R"(# two variants
param 0x10
motion 10 loop root 1
row 0 0.5 4
slot 0 0 10000
clip 1 0 0.5 1 0 1 2
variant
motion 20
clip 2 0 1 1 1 1 1)",
                                               &parsed, &error))
      << error;
  formats::MotionPack pack;
  pack.param_names = {0x10};
  formats::MotionPackMotion walk{10, true, 1, {{0, 0.5f, 4}}, {{0, 0, 10000}}, {{1, {{0, 0.5f, 1, 0, 1, 2}}}}};
  pack.variants = {{walk}, {{20, false, 3, {}, {}, {{2, {{0, 1, 1, 1, 1, 1}}}}}}};
  EXPECT_EQ(formats::WriteMotionPack(parsed), formats::WriteMotionPack(pack));
  for (const char* bad : {"clip 1", "motion 1 bounce", "motion 1\nclip 1 0 1", "param"}) {
    EXPECT_FALSE(formats::ParseMotionPackManifest(bad, &parsed, &error)) << bad;
  }
}

// Random byte changes to packs, timelines and motion data, played and stepped: nothing
// may read outside its image (the dev preset runs this under the address sanitizer).
TEST_F(MotionPackTest, MutatedImagesAreHandledSafely) {
  Build(Clips(), TwoVariants());
  formats::MotionPack pack = TwoVariants();
  formats::MotionPackMotion blend = Simple(30, 1, true, 2);
  blend.params = {{0, 0, 10000}, {1, 500, 9000}};
  blend.clips = {{1, {{0, 1, 1, 0, 1, 2}, {0, 1, 1, 1, 1, 1}}}, {2, {{0.2f, 0.8f, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1}}}};
  blend.rows = {{0, 0.1f, 3}, {10, -1.0f, 5}};
  pack.variants[0].push_back(blend);
  const std::vector<uint8_t> pack_image = formats::WriteMotionPack(pack);
  const std::vector<uint8_t> timeline_image = formats::WriteTimelinePack(
      {{{30, {{1, 2, 0.0f, {1, 2}}, {3, 4, 0.5f, {}}}}, {kWalk, {{5, 6, 0.3f, {9}}}}}});
  const std::vector<uint8_t> motion_image = formats::WriteMotionImage(Clips());
  std::mt19937 random(1234);
  float params[2] = {0.3f, 0.6f};
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> p = pack_image, t = timeline_image, m = motion_image;
    for (std::vector<uint8_t>* image : {&p, &t, &m}) {
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < changes; ++k) (*image)[random() % image->size()] = static_cast<uint8_t>(random());
    }
    Set set(2, 2, p.data(), p.size(), m.data(), m.size(), qor::memory::GlobalAllocator());
    set.timeline = qor::memory::New<EntityAnimation::EventTimeline>(qor::memory::GlobalAllocator(), t.data(), t.size(),
                                                                    &Receive, 2u);
    if (set.pack != nullptr) ++accepted;
    set.BindNodes(figure_.get(), &node(kRoot));
    set.BindMaterials(figure_.get());
    set.BindParameter(0x10, &params[0]);
    set.BindParameter(0x20, &params[1]);
    for (uint32_t id : {30u, kWalk, kWave}) {
      set.layers[id == kWave ? 1 : 0]->Play(id, true, 3, 0, 4.0f, -1.0f);
      set.timeline->BindLayer(&set, id == kWave ? 1 : 0);
      for (int f = 0; f < 8; ++f) set.Evaluate(animation_, entity_.get(), 7.0f, f == 0);
    }
  }
  g_events.clear();
  // Most damaged packs are still taken: a reader refusing everything fails here.
  EXPECT_GT(accepted, 100) << accepted;
}

}  // namespace
}  // namespace core::testing
