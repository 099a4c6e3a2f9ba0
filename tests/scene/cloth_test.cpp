#include "scene/cloth/cloth_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "formats/cloth_writer.h"
#include "runtime/math/vector_ops.h"
#include "runtime/memory/allocator.h"
#include "runtime/util/thread_random.h"
#include "scene/cloth/cloth_obj.h"
#include "scene/models/model_node.h"
#include "scene/cloth/simple_cloth_obj.h"

namespace qor::node {
namespace {

// A model whose nodes form `chains` chains of `rows` nodes hanging 0.25 apart, the
// chains 0.3 apart along x; chain c's node r has id 100 (c + 1) + r. One extra node
// (id 7) sits below the chains as a collider.
struct ChainModel {
  ChainModel(int chains, int rows) {
    model.nodes.Reset(static_cast<uint32_t>(chains * rows + 1), memory::GlobalAllocator());
    for (int c = 0; c < chains; ++c) {
      for (int r = 0; r < rows; ++r) {
        ControlNode& n = model.nodes[static_cast<uint32_t>(c * rows + r)];
        n.id = static_cast<uint32_t>(100 * (c + 1) + r);
        n.position[0] = r == 0 ? 0.3f * static_cast<float>(c) : 0.0f;
        n.position[1] = r == 0 ? 1.0f : -0.25f;
        n.SetParent(r == 0 ? static_cast<TransformNode*>(&model) : &model.nodes[static_cast<uint32_t>(c * rows + r - 1)]);
      }
    }
    ControlNode& ball = model.nodes[static_cast<uint32_t>(chains * rows)];
    ball.id = 7;
    ball.position[1] = -0.8f;
    ball.position[2] = 0.2f;
    ball.SetParent(&model);
    model.UpdateHierarchy();
  }
  ModelNode model;
};

formats::ClothEntryDesc Grid() {
  formats::ClothEntryDesc e;
  e.roots = {100, 200};
  e.rows = 8;
  e.iterations = 4;
  e.flags = 0x4;
  e.colliders = {{7, {0, 0, 0}, 0.3f}};
  return e;
}

bool Finite(math::Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(ClothObj, TwoByEightGridStaysSoundOverSixHundredSteps) {
  ChainModel m(2, 8);
  const std::vector<uint8_t> desc = formats::WriteClothDescription({Grid()});
  ClothSet set;
  ASSERT_EQ(set.Create(desc.data(), desc.size(), &m.model, true, nullptr), 1);
  auto* cloth = static_cast<ClothObj*>(set.objects[0]);
  ASSERT_EQ(cloth->GetColumnCount(), 2);
  ASSERT_EQ(cloth->GetRowCount(), 8);
  EXPECT_EQ(cloth->constraint_count(), 32);
  cloth->SetWind({0.3f, 0, 0.1f}, 0.2f, 3);
  util::ThreadRandom::Get().Seed(42);
  set.SetWarmUpTime(1.0f);
  for (int step = 0; step < 600; ++step) {
    // The root row sways, so the cloth has something to follow.
    m.model.nodes[0].position[2] = m.model.nodes[8].position[2] = 0.2f * std::sin(step * 0.05f);
    m.model.nodes[0].dirty |= TransformNode::kDirtyPosition;
    m.model.nodes[8].dirty |= TransformNode::kDirtyPosition;
    m.model.UpdateHierarchy();
    set.Step(1.0f / 60.0f);
  }
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 2; ++c) ASSERT_TRUE(Finite(cloth->particle(c, r).position)) << c << "," << r;
  for (int i = 0; i < cloth->constraint_count(); ++i) {
    const ClothConstraint& k = cloth->constraints()[i];
    if (k.kind == ClothConstraint::kTip) continue;  // ends on a pinned root and never acts
    const math::Vector3 d = k.b->position - k.a->position;
    EXPECT_NEAR(std::sqrt(math::Dot(d, d)), k.rest, 0.01f * k.rest) << "constraint " << i << " kind " << k.kind;
  }
  for (int r = 0; r < 8; ++r) {
    const math::Matrix34& w = *m.model.nodes[static_cast<uint32_t>(r)].world;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        const float dot = w.m[0][a] * w.m[0][b] + w.m[1][a] * w.m[1][b] + w.m[2][a] * w.m[2][b];
        EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-4f) << "node " << r;
      }
    }
  }
}

TEST(ClothObj, SingleChainIsDoubledAndOnlyTheRealColumnIsWritten) {
  ChainModel m(1, 5);
  formats::ClothEntryDesc e = Grid();
  e.roots = {100, 999};  // the second root is absent
  const std::vector<uint8_t> desc = formats::WriteClothDescription({e});
  ClothSet set;
  ASSERT_EQ(set.Create(desc.data(), desc.size(), &m.model, true, nullptr), 1);
  auto* cloth = static_cast<ClothObj*>(set.objects[0]);
  EXPECT_TRUE(cloth->doubled());
  EXPECT_EQ(cloth->GetColumnCount(), 2);
  EXPECT_NEAR(cloth->particle(1, 3).position.x, cloth->particle(0, 3).position.x - 0.2f, 1e-6f);
}

// The entry's settings reach the grid cloth; the normal blend is read only from headers
// of kind 3 and above, so the 200-byte headers of kinds 1 and 2 give 0.
TEST(ClothObj, EntrySettingsAndTheNormalBlendByHeaderKind) {
  ChainModel m(2, 8);
  const struct {
    uint8_t kind;
    float blend;
  } cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.9f}, {7, 0.9f}};
  for (const auto& c : cases) {
    formats::ClothEntryDesc e = Grid();
    e.header_kind = c.kind;
    e.normal_blend = 0.9f;
    e.time_scale = 0.5f;
    e.damping = 0.25f;
    e.gravity[0] = 0.3f;
    e.iterations = 3;
    e.flags = 0x1 | 0x8;  // wrap and the stored bit; collision off
    const std::vector<uint8_t> desc = formats::WriteClothDescription({e});
    ClothSet set;
    ASSERT_EQ(set.Create(desc.data(), desc.size(), &m.model, true, nullptr), 1) << int(c.kind);
    const IClothObj& cloth = *set.objects[0];
    EXPECT_EQ(cloth.GetCollisionNormalBlend(), c.blend) << int(c.kind);
    EXPECT_EQ(cloth.GetTimeScale(), 0.5f);
    EXPECT_EQ(cloth.GetDamping(), 0.25f);
    EXPECT_EQ(cloth.GetGravity().x, 0.3f);
    EXPECT_EQ(cloth.GetSolverIterations(), 3);
    EXPECT_TRUE(cloth.GetWrapConstraints());
    EXPECT_FALSE(cloth.GetTipConstraints());
    EXPECT_TRUE(cloth.GetFlagBit3());
    EXPECT_FALSE(cloth.GetCollisionEnabled());
    EXPECT_EQ(cloth.GetTeleportDistance(), 2.0f);
  }
}

TEST(ClothSet, MalformedDescriptionsAreRefusedCleanly) {
  ChainModel m(2, 8);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t objects;
  };
  formats::ClothEntryDesc unvalidated = Grid();
  unvalidated.rows = 12;  // the chains hold 8 nodes
  formats::ClothEntryDesc no_rows = Grid();
  no_rows.rows = 0;
  formats::ClothEntryDesc lost = Grid();
  lost.roots = {555, 556};
  std::vector<uint8_t> truncated = formats::WriteClothDescription({Grid(), Grid()});
  truncated.resize(truncated.size() - 3);
  formats::ClothEntryDesc chain;
  chain.roots = {100};
  const Case cases[] = {
      {"count 255 over nine entries", formats::WriteClothDescription(std::vector(9, Grid()), 255), 8},
      {"count beyond the entries", formats::WriteClothDescription({Grid()}, 3), 1},
      {"second entry cut short", truncated, 1},
      {"header only", std::vector<uint8_t>(12, 0), 0},
      {"shorter than the header", std::vector<uint8_t>(5, 1), 0},
      {"roots not found", formats::WriteClothDescription({lost}), 0},
      {"simple chain root not found", formats::WriteClothDescription({formats::ClothEntryDesc{{42}}}), 0},
      {"good simple chain", formats::WriteClothDescription({chain}), 1},
  };
  for (const Case& c : cases) {
    ClothSet set;
    EXPECT_EQ(set.Create(c.bytes.data(), c.bytes.size(), &m.model, true, nullptr), c.objects) << c.what;
    set.SetWarmUpTime(1.0f);
    m.model.UpdateHierarchy();
    set.Step(1.0f / 60.0f);
  }
  // Taken as given, chains shorter than the row count, or no rows, build no cloth.
  for (const auto& e : {unvalidated, no_rows}) {
    const std::vector<uint8_t> bytes = formats::WriteClothDescription({e});
    ClothSet set;
    EXPECT_EQ(set.Create(bytes.data(), bytes.size(), &m.model, false, nullptr), 0) << int(e.rows);
  }
}

TEST(ClothObj, NegativeWindPeriodDrawsEveryStep) {
  ChainModel m(2, 4);
  formats::ClothEntryDesc e = Grid();
  e.rows = 4;
  const std::vector<uint8_t> bytes = formats::WriteClothDescription({e});
  ClothSet set;
  ASSERT_EQ(set.Create(bytes.data(), bytes.size(), &m.model, true, nullptr), 1);
  auto* cloth = static_cast<ClothObj*>(set.objects[0]);
  cloth->SetWind({0, 0, 0}, 1.0f, -1);
  m.model.UpdateHierarchy();
  set.Step(1.0f / 60.0f);
  const math::Vector3 first = cloth->current_wind();
  m.model.UpdateHierarchy();
  set.Step(1.0f / 60.0f);
  EXPECT_NE(first.x, cloth->current_wind().x);
}

TEST(ClothSet, MutatedDescriptionsAreSafe) {
  ChainModel m(2, 8);
  formats::ClothEntryDesc chain;
  chain.roots = {200};
  chain.colliders = {{7, {0, 0, 0}, 0.2f}};
  const std::vector<uint8_t> good = formats::WriteClothDescription({Grid(), chain});
  std::mt19937 rng(77);
  int accepted = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> bad = good;
    for (int k = 0; k < 1 + int(rng() % 4); ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    bad.resize(bad.size() - rng() % 8);
    ClothSet set;
    if (set.Create(bad.data(), bad.size(), &m.model, (rng() & 1) != 0, nullptr) > 0) ++accepted;
    for (int s = 0; s < 3; ++s) {
      m.model.UpdateHierarchy();
      set.Step(1.0f / 60.0f);
    }
  }
  // A reader refusing every damaged description fails here.
  EXPECT_GT(accepted, 600) << accepted;
}

TEST(SimpleClothObj, LinkTurnedTooFarEndsOnTheMaximumAngleAtRestLength) {
  SimpleClothParticle a, b;
  const float angle = 150.0f * math::kPi / 180.0f;
  b.position = {1.3f * std::sin(angle), -1.3f * std::cos(angle), 0};
  SimpleClothLink link{&a, &b, 1.0f, 1, {0, -1, 0}};
  SolveSimpleClothLink(link, 2.0943952f);
  const math::Vector3 d = b.position - a.position;
  const float length = std::sqrt(math::Dot(d, d));
  EXPECT_NEAR(length, 1.0f, 1e-5f);
  EXPECT_NEAR(std::acos(-d.y / length), 2.0943952f, 1e-4f);
  EXPECT_EQ(a.position.x, 0.0f);
  // Within the limit, a stretched link is shortened by moving only its lower end.
  b.position = {0, -2, 0};
  SolveSimpleClothLink(link, 2.0943952f);
  EXPECT_FLOAT_EQ(b.position.y, -1.0f);
  EXPECT_EQ(a.position.y, 0.0f);
}

TEST(SimpleClothObj, ChainKeepsItsLinksAndDefaultAngle) {
  ChainModel m(1, 6);
  formats::ClothEntryDesc e;
  e.roots = {100};
  e.max_angle = 0.0f;
  const std::vector<uint8_t> bytes = formats::WriteClothDescription({e});
  ClothSet set;
  ASSERT_EQ(set.Create(bytes.data(), bytes.size(), &m.model, true, nullptr), 1);
  auto* chain = static_cast<SimpleClothObj*>(set.objects[0]);
  EXPECT_FLOAT_EQ(chain->GetMaxAngle(), 2.0943952f);
  ASSERT_EQ(chain->link_count(), 5);
  for (int step = 0; step < 300; ++step) {
    m.model.nodes[0].position[0] = 0.5f * std::sin(step * 0.1f);
    m.model.nodes[0].dirty |= TransformNode::kDirtyPosition;
    m.model.UpdateHierarchy();
    set.Step(1.0f / 60.0f);
  }
  for (int k = 0; k < chain->link_count(); ++k) {
    const SimpleClothLink& l = chain->links()[k];
    const math::Vector3 d = l.b->position - l.a->position;
    EXPECT_NEAR(std::sqrt(math::Dot(d, d)), l.rest, 1e-4f);
    EXPECT_TRUE(Finite(l.b->position));
  }
  // The written world translation is the particle's.
  EXPECT_FLOAT_EQ(m.model.nodes[5].world->m[1][3], chain->particles()[5].position.y);
}

TEST(SimpleClothObj, NodesDetachedFromTheChainAreLeftAlone) {
  ChainModel m(1, 6);
  formats::ClothEntryDesc e;
  e.roots = {100};
  const std::vector<uint8_t> bytes = formats::WriteClothDescription({e});
  ClothSet set;
  ASSERT_EQ(set.Create(bytes.data(), bytes.size(), &m.model, true, nullptr), 1);
  auto* chain = static_cast<SimpleClothObj*>(set.objects[0]);
  ASSERT_EQ(chain->GetRowCount(), 6);
  // Node 3 (with 4 and 5 below it) moves to the model: the chain is three nodes long now.
  m.model.nodes[3].SetParent(&m.model);
  m.model.UpdateHierarchy();
  const math::Matrix34 kept = *m.model.nodes[3].world;
  set.SetWarmUpTime(0.5f);
  for (int step = 0; step < 30; ++step) {
    if (step == 10) m.model.nodes[0].dirty |= TransformNode::kDirtyPosition;  // the snap path
    set.Step(1.0f / 60.0f);
  }
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(Finite(chain->particles()[r].position)) << r;
  EXPECT_FLOAT_EQ(m.model.nodes[2].world->m[1][3], chain->particles()[2].position.y);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(m.model.nodes[3].world->m[i][j], kept.m[i][j]) << "node 3 was written";
}

TEST(SimpleClothObj, AChainEndsAtAFirstChildThatIsNoControlNode) {
  ChainModel m(1, 3);
  TransformNode attachment;  // say a weapon hung under the chain's last node
  attachment.SetParent(&m.model.nodes[2]);
  EXPECT_EQ(ChainLength(&m.model.nodes[0]), 3);
  EXPECT_EQ(ChainNode(&m.model.nodes[0], 3), nullptr);
  formats::ClothEntryDesc e;
  e.roots = {100};
  const std::vector<uint8_t> bytes = formats::WriteClothDescription({e});
  ClothSet set;
  ASSERT_EQ(set.Create(bytes.data(), bytes.size(), &m.model, true, nullptr), 1);
  auto* chain = static_cast<SimpleClothObj*>(set.objects[0]);
  EXPECT_EQ(chain->link_count(), 2);
  for (int step = 0; step < 10; ++step) set.Step(1.0f / 60.0f);
  attachment.SetParent(nullptr);
}

TEST(ClothSet, ClothOfAReleasedModelGoesInert) {
  // The grid cloth and the simple chain: after ReleaseModel their steps write nowhere.
  for (const bool grid : {true, false}) {
    SCOPED_TRACE(grid ? "grid" : "simple");
    ChainModel m(2, 8);
    formats::ClothEntryDesc e = Grid();
    if (!grid) {
      e = formats::ClothEntryDesc{};
      e.roots = {100};
      e.colliders = {{7, {0, 0, 0}, 0.3f}};
    }
    const std::vector<uint8_t> bytes = formats::WriteClothDescription({e});
    ClothSet set;
    ASSERT_EQ(set.Create(bytes.data(), bytes.size(), &m.model, true, nullptr), 1);
    set.Step(1.0f / 60.0f);
    EXPECT_NE(set.objects[0]->GetNode(0, 0), nullptr);
    m.model.ReleaseModel();
    for (int step = 0; step < 3; ++step) set.Step(1.0f / 60.0f);
    EXPECT_EQ(set.objects[0]->GetNode(0, 0), nullptr);
  }
}

}  // namespace
}  // namespace qor::node
