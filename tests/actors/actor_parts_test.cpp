#include <gtest/gtest.h>

#include <vector>

#include "actor_fixture.h"
#include "entity/animation/animation_set.h"
#include "entity/animation/entity_animation.h"
#include "entity/animation/event_timeline.h"
#include "entity/core/entity_figure.h"
#include "formats/motion_pack_writer.h"
#include "formats/motion_writer.h"

namespace app::actor {
namespace {

class PartsTest : public testing::ActorFixture {};

class NodeFigure : public core::EntityFigure {
 public:
  void CreateItem(qor::memory::AllocatorBase*) override {}
  qor::node::ControlNode* GetModelNode() override { return &model; }
  qor::node::ControlNode model;
};

TEST_F(PartsTest, FigureHangsUnderTheBodyNodeAndIsReplaced) {
  Actor actor("figured");
  NodeFigure first, second;
  SetActorFigure(&actor, &first);
  EXPECT_EQ(actor.figure, &first);
  EXPECT_EQ(first.model.parent, actor.body_node());
  SetActorFigure(&actor, &second);
  EXPECT_EQ(first.model.parent, nullptr);
  EXPECT_EQ(second.model.parent, actor.body_node());
  SetActorFigure(&actor, nullptr);
  EXPECT_EQ(second.model.parent, nullptr);
  EXPECT_EQ(actor.figure, nullptr);
}

struct EventActor : Actor {
  EventActor() : Actor("events", false) {}
  bool HandleEvent(uint32_t category, uint32_t name, const void* data, uint32_t size, uint32_t layer) override {
    events.push_back({category, name, data, size, layer});
    return true;
  }
  struct Event {
    uint32_t category, name;
    const void* data;
    uint32_t size, layer;
  };
  std::vector<Event> events;
};

TEST_F(PartsTest, MotionEventsReachHandleEvent) {
  EventActor actor;
  std::vector<uint8_t> timelines = formats::WriteTimelinePack({{{10, {{5, 6, 0.0f, {}}}}}});
  EXPECT_FALSE(actor.SetMotionEventHandler(0, timelines.data(), timelines.size()));  // no animation
  ASSERT_TRUE(actor.AttachAnimation(1, false));
  EXPECT_FALSE(actor.SetMotionEventHandler(0, timelines.data(), timelines.size()));  // no set
  std::vector<uint8_t> motion = formats::WriteMotionImage({{1, 1.0f, {}}});
  formats::MotionPack pack;
  formats::MotionPackMotion m;
  m.id = 10;
  m.clips = {{1, {}}};
  pack.variants = {{m}};
  std::vector<uint8_t> pack_image = formats::WriteMotionPack(pack);
  auto* anim = static_cast<core::EntityAnimation*>(actor.animation);
  ASSERT_NE(anim->CreateAnimationSet(0, 1, 1, pack_image.data(), pack_image.size(), motion.data(), motion.size()),
            nullptr);
  ASSERT_TRUE(actor.SetMotionEventHandler(0, timelines.data(), timelines.size()));
  core::EntityAnimation::EventTimeline* timeline = anim->GetSet(0)->timeline;
  ASSERT_NE(timeline, nullptr);
  const int payload = 3;
  timeline->receiver(&actor, 2, 1.0f, 0x77, 0x88, &payload, sizeof payload);
  ASSERT_EQ(actor.events.size(), 1u);
  EXPECT_EQ(actor.events[0].category, 0x77u);
  EXPECT_EQ(actor.events[0].name, 0x88u);
  EXPECT_EQ(actor.events[0].size, sizeof payload) << "the block's size reaches the handler";
  EXPECT_EQ(actor.events[0].layer, 2u);
  EXPECT_EQ(actor.events[0].data, &payload);
}

}  // namespace
}  // namespace app::actor
