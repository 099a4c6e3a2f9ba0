#include "actors/actor_cloth_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "formats/cloth_writer.h"
#include "runtime/memory/allocator.h"
#include "scene/models/model_node.h"

namespace app::actor::ActorPhysics {
namespace {

using qor::node::ControlNode;
using qor::node::ModelNode;
using qor::node::TransformNode;

// A model with one chain of four nodes hanging 0.25 apart from node 100 at height 1.
struct StrapModel {
  StrapModel() {
    model.nodes.Reset(4, qor::memory::GlobalAllocator());
    for (uint32_t r = 0; r < 4; ++r) {
      ControlNode& n = model.nodes[r];
      n.id = 100 + r;
      n.position[1] = r == 0 ? 1.0f : -0.25f;
      n.SetParent(r == 0 ? static_cast<TransformNode*>(&model) : &model.nodes[r - 1]);
    }
    model.UpdateHierarchy();
  }
  void MoveX(float dx) {
    model.position[0] += dx;
    model.dirty |= TransformNode::kDirtyPosition;
  }
  // Tip's world x less the model's: 0 while the strap hangs straight below its root.
  float TipLag() const { return model.nodes[3].world->m[0][3] - model.position[0]; }
  ModelNode model;
};

std::vector<uint8_t> StrapDescription() {
  formats::ClothEntryDesc e;
  e.roots = {100};
  return formats::WriteClothDescription({e});
}

// One frame as the actor runs it: the job's update, the hierarchy refresh, the node work.
void Frame(ClothJob& job, StrapModel& m) {
  job.Update(1.0f, 1.0f / 60.0f);
  m.model.UpdateHierarchy();
  job.AfterHierarchy();
}

TEST(ActorClothJob, BuildsItsSetFromACopyOfTheDescription) {
  StrapModel m;
  std::vector<uint8_t> bytes = StrapDescription();
  ClothJob job;
  ASSERT_TRUE(job.Create(bytes.data(), bytes.size(), &m.model));
  EXPECT_EQ(job.kind, kCloth);
  EXPECT_EQ(job.cloth().count, 1);
  bytes.assign(bytes.size(), 0xFF);  // the caller's bytes may go
  Frame(job, m);
  EXPECT_TRUE(std::isfinite(m.model.nodes[3].world->m[0][3]));

  formats::ClothEntryDesc lost;
  lost.roots = {42};
  const std::vector<uint8_t> none = formats::WriteClothDescription({lost});
  ClothJob empty;
  EXPECT_FALSE(empty.Create(none.data(), none.size(), &m.model)) << "no chain of that root";
  EXPECT_FALSE(empty.Create(nullptr, 0, &m.model));
  EXPECT_FALSE(empty.Update(1.0f, 1.0f / 60.0f)) << "nothing to step";
}

// A job that turns on again (or is asked to restart) snaps its cloth to the moved nodes
// and settles it: the strap hangs below its moved root at once. One that stayed on drags
// behind the same jump; one that is off leaves the nodes as the hierarchy put them.
TEST(ActorClothJob, TurningOnAgainWarmsTheClothUp) {
  struct Case {
    const char* name;
    std::function<void(ClothJob&)> off;  // null: stays on
    std::function<void(ClothJob&)> on;
    bool restarts;
  };
  const Case cases[] = {
      {"stays on", nullptr, nullptr, false},
      {"disable bits cleared", [](ClothJob& j) { j.Disable(1, 0.0f); }, [](ClothJob& j) { j.Enable(1, 0.0f); }, true},
      {"suspended and resumed", [](ClothJob& j) { j.Disable(kSuspendBit, 0.0f); },
       [](ClothJob& j) { j.Enable(kSuspendBit, 0.0f); }, true},
      {"active byte set again", [](ClothJob& j) { j.active = 0; }, [](ClothJob& j) { j.active = 1; }, true},
      {"restart request", nullptr, [](ClothJob& j) { j.RequestRestart(); }, true},
  };
  const std::vector<uint8_t> bytes = StrapDescription();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StrapModel m;
    ClothJob job;
    ASSERT_TRUE(job.Create(bytes.data(), bytes.size(), &m.model));
    for (int i = 0; i < 30; ++i) Frame(job, m);
    EXPECT_NEAR(m.TipLag(), 0.0f, 1e-3f) << "settled hanging";
    if (c.off) {
      c.off(job);
      // Off: the job steps nothing and the nodes follow the hierarchy rigidly.
      m.MoveX(0.5f);
      EXPECT_FALSE(job.Update(1.0f, 1.0f / 60.0f));
      m.model.UpdateHierarchy();
      job.AfterHierarchy();
      EXPECT_NEAR(m.TipLag(), 0.0f, 1e-5f);
    }
    // A jump below the teleport distance: no carry, so a running cloth lags behind it.
    m.MoveX(1.5f);
    if (c.on) c.on(job);
    Frame(job, m);
    if (c.restarts) {
      EXPECT_NEAR(m.TipLag(), 0.0f, 0.05f);
    } else {
      EXPECT_LT(m.TipLag(), -0.2f);
    }
  }
}

}  // namespace
}  // namespace app::actor::ActorPhysics
