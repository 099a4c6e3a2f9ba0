#include "scene/meshes/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../engine/asset_test_disc.h"
#include "engine/assets/asset_container.h"
#include "engine/assets/asset_texture_kind.h"
#include "engine/items/graphics_item_list.h"
#include "formats/dds_writer.h"
#include "graphics_device/graphics_device.h"
#include "formats/qtex_writer.h"
#include "formats/shape_writer.h"
#include "mesh_test_support.h"
#include "mkdisc/disc_builder.h"
#include "scene_graph_fixture.h"
#include "scene/meshes/asset_shape_kind.h"
#include "scene/nodes/control_node.h"
#include "scene/models/model_node.h"
#include "scene/nodes/scene_graph.h"
#include "scene/meshes/scene_graph_mesh_node.h"
#include "scene/meshes/static_mesh_component.h"

namespace zk {
namespace {

using namespace mesh_test;
using qor::gfxt::StaticMeshComponent;

std::vector<uint8_t> Qtex(uint32_t id) {
  formats::QtexImageDesc q;
  q.texture_id = id;
  formats::DdsImageDesc d;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(d, formats::DdsChainBytes(4, 4, 1, 1, 1, 32)));
}

// Textures under "tex/<id>.qtex", separate levels under "lod/level<n>.mesh".
void TestPaths(char* buffer, uint32_t size, uint32_t kind, uint32_t key, Mesh*) {
  if (kind == 1) {
    std::snprintf(buffer, size, "tex/%08" PRIx32 ".qtex", key);
  } else {
    std::snprintf(buffer, size, "lod/level%" PRIu32 ".mesh", key);
  }
}

constexpr uint32_t kKeyBase = 0x5100;

// `textures[l]` are the ids of level l; the last level's geometry is always in the shape,
// the others only with `all_in_shape`.
formats::ShapeDesc ShapeOf(const std::vector<std::vector<uint32_t>>& textures, bool all_in_shape = false) {
  formats::ShapeDesc s;
  s.flags = all_in_shape ? formats::kShapeAllLevels : 0;
  const float box[6] = {-1, -2, -3, 4, 5, 6};
  std::copy(box, box + 6, s.box);
  const std::vector<uint8_t> mesh = formats::BuildMeshImage(FixtureMesh());
  for (size_t l = 0; l < textures.size(); ++l) {
    formats::ShapeLevelDesc level;
    level.distance = 10.0f * static_cast<float>(l + 1);
    level.key = kKeyBase + static_cast<uint32_t>(l);
    level.textures = textures[l];
    if (all_in_shape || l + 1 == textures.size()) level.geometry = mesh;
    s.levels.push_back(level);
  }
  return s;
}

class EngineMeshTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    InstallShapeKinds();
    for (uint32_t id = 0x100; id < 0x108; ++id) {
      char name[32];
      std::snprintf(name, sizeof(name), "tex/%08" PRIx32 ".qtex", id);
      ASSERT_TRUE(disc_.Write(name, Qtex(id)));
    }
    const std::vector<uint8_t> mesh = formats::BuildMeshImage(FixtureMesh());
    for (int l = 0; l < 3; ++l) ASSERT_TRUE(disc_.Write("lod/level" + std::to_string(l) + ".mesh", mesh));
    fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
    ASSERT_TRUE(fs_->ok());
    assets_ = std::make_unique<AssetManager>(3, qor::memory::StaticAllocator(), &addons_);
    list_.scene_graph = &graph_;
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    graph_.Clear();
    graph_.active_nodes.Clear();
    graph_.pending_nodes.Clear();
    graph_.update_nodes.Clear();
    if (assets_ != nullptr) {
      manager().StopArchives();
      assets_.reset();
    }
    fs_.reset();
    MeshTest::TearDown();
  }
  NewAssetManager& manager() { return *assets_->manager(); }

  std::unique_ptr<Mesh> Make(const formats::ShapeDesc& desc, uint8_t target, uint16_t per_step = 1) {
    const std::vector<uint8_t> image = formats::BuildShapeArchive(desc);
    auto mesh = std::make_unique<Mesh>(7, image.data(), image.size(), 0);
    mesh->path_builder = &TestPaths;
    mesh->textures_per_step = per_step;
    mesh->target_level = target;
    mesh->mesh_flags |= Mesh::kLoading;
    return mesh;
  }

  // The reference count of an asset, -1 when the asset is gone.
  int64_t Count(const TypeTag* kind, AssetHandle handle) {
    NewAssetContainer* c = manager().FindContainer(kind);
    SectionScope lock(c->lock());
    const AssetBase* a = c->Find(handle);
    return a == nullptr ? -1 : a->reference_count;
  }
  size_t Assets(const TypeTag* kind) {
    NewAssetContainer* c = manager().FindContainer(kind);
    SectionScope lock(c->lock());
    return c->size();
  }
  bool Loading(const TypeTag* kind, AssetHandle handle) { return manager().IsLoading(kind, handle); }

  // Pumps the asset manager (and the meshes) until `done` holds, bounded by a clock.
  template <typename Done>
  bool Pump(std::initializer_list<Mesh*> meshes, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      for (Mesh* m : meshes) m->Update(0.0f);
      manager().Update();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  // Waits for every queued asset to settle without stepping any mesh.
  bool Settle(const TypeTag* kind, std::initializer_list<AssetHandle> handles) {
    return Pump({}, [&] {
      for (AssetHandle h : handles)
        if (Loading(kind, h)) return false;
      return true;
    });
  }

  asset_test::TestDisc disc_;
  asset_test::FakeAddonSource addons_;
  std::unique_ptr<asset_test::FileSystemScope> fs_;
  std::unique_ptr<AssetManager> assets_;
  qor::gfxt::SceneGraph graph_;
  GraphicsItemList list_;  // over graph_
};

TEST_F(EngineMeshTest, MalformedShapeHeadersBuildNothing) {
  const formats::ShapeDesc good = ShapeOf({{0x100}, {0x101, 0x102}});
  const std::vector<uint8_t> header = formats::BuildShapeHeader(good);
  auto patched = [&](size_t offset, uint32_t value, size_t width = 4) {
    std::vector<uint8_t> h = header;
    for (size_t i = 0; i < width; ++i) h[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return h;
  };
  const uint64_t tables = 0x28 + 12 * 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
  } cases[] = {
      {"level count 0", patched(0x0C, 0)},
      {"level count 9", patched(0x0C, 9)},
      {"header cut inside the level tables", std::vector<uint8_t>(header.begin(), header.begin() + tables - 2)},
      {"header shorter than its fixed part", std::vector<uint8_t>(header.begin(), header.begin() + 0x20)},
      {"texture range past the id table", patched(0x28 + 10 * 2 + 2, 2, 2)},  // level 1 starts at id 2 of 3
      {"texture count past the id table", patched(0x28 + 8 * 2, 4, 2)},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> image = formats::BuildShapeArchive(good, c.header);
    Mesh mesh(1, image.data(), image.size(), 0);
    mesh.target_level = 0;
    AddToSceneList(&list_, &mesh);
    mesh.SetNodeVisibility(1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(mesh.Update(0.0f));
      mesh.Sync();
    }
    EXPECT_EQ(mesh.shape(), nullptr) << c.name;
    EXPECT_FALSE(mesh.scene_node()) << c.name;
    EXPECT_EQ(mirra::RenderCommandQueue::Instance().ExecuteAll(), 0u) << c.name;
    EXPECT_EQ(Assets(&AssetOfTexture::kTypeTag) + Assets(&AssetOfShape::kTypeTag), 0u) << c.name;
  }
  // The untouched header builds, and a level archive with more entries than levels is
  // read up to the level count.
  formats::ShapeDesc extra = ShapeOf({{}, {}}, true);
  extra.levels.push_back(extra.levels.back());
  std::vector<uint8_t> two = formats::BuildShapeHeader(ShapeOf({{}, {}}, true));
  const std::vector<uint8_t> image = formats::BuildShapeArchive(extra, two);
  Mesh mesh(1, image.data(), image.size(), 0);
  ASSERT_NE(mesh.shape(), nullptr);
  EXPECT_EQ(mesh.shape()->level_count, 2);
  EXPECT_NE(mesh.shape()->levels[1].image, nullptr);
}

TEST_F(EngineMeshTest, WithoutATargetNothingLoadsAndBoundsComeFromTheHeader) {
  auto mesh = Make(ShapeOf({{0x100}, {0x101}}), Mesh::kNoTarget);
  AddToSceneList(&list_, mesh.get());
  float min[3], max[3];
  mesh->GetBounds(min, max);
  EXPECT_EQ(std::vector<float>(min, min + 3), (std::vector<float>{-1, -2, -3}));
  EXPECT_EQ(std::vector<float>(max, max + 3), (std::vector<float>{4, 5, 6}));
  for (int i = 0; i < 20; ++i) {
    mesh->Update(0.0f);
    manager().Update();
  }
  EXPECT_EQ(Assets(&AssetOfTexture::kTypeTag) + Assets(&AssetOfShape::kTypeTag), 0u);
  EXPECT_EQ(manager().files_started(), 0u);
  EXPECT_EQ(mesh->mesh_flags & (Mesh::kBuilt | Mesh::kInScene | Mesh::kLoading), 0);
  EXPECT_EQ(mesh->shape()->loaded_level, 2);
}

TEST_F(EngineMeshTest, TexturesArriveInBatchesBeforeTheLevelAttaches) {
  for (uint16_t per_step : {1, 2, 3}) {
    SCOPED_TRACE(per_step);
    auto mesh = Make(ShapeOf({{0x100, 0x101, 0x102}}), 0, per_step);
    AddToSceneList(&list_, mesh.get());
    // Each round requests the next batch (downward from the last id) and waits for it.
    std::vector<size_t> requested;
    for (int round = 0; round < 8 && !(mesh->mesh_flags & Mesh::kBuilt); ++round) {
      mesh->Update(0.0f);
      requested.push_back(Assets(&AssetOfTexture::kTypeTag));
      ASSERT_TRUE(Settle(&AssetOfTexture::kTypeTag, {0x100, 0x101, 0x102}));
      ASSERT_TRUE(Settle(&AssetOfShape::kTypeTag, {kKeyBase}));
    }
    std::vector<size_t> expected;
    for (size_t n = per_step; n < 3; n += per_step) expected.push_back(n);
    // The last batch, the round that requests the geometry, the round that binds it.
    expected.insert(expected.end(), {3, 3, 3});
    EXPECT_EQ(requested, expected);
    EXPECT_EQ(Count(&AssetOfTexture::kTypeTag, 0x100), 1);
    EXPECT_FALSE(Loading(&AssetOfTexture::kTypeTag, 0x100));
    EXPECT_TRUE(zk::FindTexture(0x100) != nullptr);
    // Built and attached in the Update that completed the level.
    EXPECT_EQ(mesh->mesh_flags & (Mesh::kBuilt | Mesh::kInScene), Mesh::kBuilt | Mesh::kInScene);
    mesh->Update(0.0f);
    EXPECT_TRUE(mesh->mesh_flags & Mesh::kAllLoaded);
    EXPECT_FALSE(mesh->mesh_flags & Mesh::kLoading);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    graph_.Update();
    EXPECT_EQ(graph_.node_count(), 1u);
    auto* c = static_cast<StaticMeshComponent*>(mesh->shape()->mesh_object);
    EXPECT_EQ(c->lods[0].item_count, 3u);
    mesh.reset();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EXPECT_EQ(graph_.node_count(), 0u);
    ASSERT_TRUE(Pump({}, [&] { return Assets(&AssetOfTexture::kTypeTag) + Assets(&AssetOfShape::kTypeTag) == 0; }));
  }
}

TEST_F(EngineMeshTest, ALevelWithoutTexturesGoesStraightToItsGeometry) {
  auto mesh = Make(ShapeOf({{}}, true), 0);
  mesh->Update(0.0f);
  EXPECT_EQ(Assets(&AssetOfTexture::kTypeTag), 0u);
  EXPECT_EQ(Count(&AssetOfShape::kTypeTag, kKeyBase), 1);
  ASSERT_TRUE(Pump({mesh.get()}, [&] { return (mesh->mesh_flags & Mesh::kAllLoaded) != 0; }));
  // Not in a list: built, not attached.
  EXPECT_EQ(mesh->mesh_flags & (Mesh::kBuilt | Mesh::kInScene), Mesh::kBuilt);
}

TEST_F(EngineMeshTest, TheRegistryStreamsAndTheListSyncsAndShows) {
  auto mesh = Make(ShapeOf({{0x100}}), 0);
  mesh->scene_mask = 3;
  mesh->SetEnabled(true);
  AddToSceneList(&list_, mesh.get());
  EXPECT_TRUE(mesh->IsA(&Mesh::kTypeTag) && mesh->IsA(&GraphicsItem::kTypeTag));
  auto frame = [&] {
    ReleaseTransientGraphicsItems();  // after tick phase 0: the streaming step
    PrepareGraphicsItems(&list_, nullptr);  // the sync, then the list shows the item
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    graph_.Update();
    manager().Update();
    return (mesh->mesh_flags & Mesh::kAllLoaded) != 0 && mesh->scene_node()->mask == 3;
  };
  ASSERT_TRUE(Pump({}, frame));
  EXPECT_TRUE(mesh->HasFlag(GraphicsItem::kRegistered));
  EXPECT_EQ(graph_.node_count(), 1u);
  EXPECT_TRUE(mesh->model_node()->IsVisible());
  RemoveFromSceneList(&list_, mesh.get());
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(graph_.node_count(), 0u);
  EXPECT_FALSE(mesh->mesh_flags & Mesh::kInScene);
}

TEST_F(EngineMeshTest, EachComponentKindGetsItsNodeModelNodeAndLevels) {
  using qor::gfxt::ClusterInstanceStaticMeshComponent;
  using qor::gfxt::SkeletalMeshHolder;
  const std::vector<uint8_t> model = formats::BuildModelImage(formats::FixtureSkeleton(), formats::BuildMeshImage(FixtureMesh()));
  struct Case {
    const char* name;
    uint32_t flags;
    bool skeleton;
    uint8_t kind;
  } cases[] = {
      {"static", 0, false, ShapeDescriptor::kStatic},
      {"instanced", formats::kShapeInstanced, false, ShapeDescriptor::kInstanced},
      {"skeletal", 0, true, ShapeDescriptor::kSkeletal},
      {"skeletal and instanced", formats::kShapeInstanced, true, ShapeDescriptor::kEmpty},
  };
  auto& queue = mirra::RenderCommandQueue::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    queue.ExecuteAll();  // the previous mesh's node leaves and releases its level
    ASSERT_TRUE(Pump({}, [&] { return Assets(&AssetOfShape::kTypeTag) == 0; }));
    formats::ShapeDesc desc = ShapeOf({{}}, true);
    desc.flags |= c.flags;
    if (c.skeleton) desc.skeleton = model;
    auto mesh = Make(desc, 0);
    AddToSceneList(&list_, mesh.get());
    if (c.kind == ShapeDescriptor::kEmpty) {
      EXPECT_EQ(mesh->shape(), nullptr);
      EXPECT_FALSE(mesh->scene_node());
      mesh->Update(0.0f);
      mesh->Sync();
      EXPECT_EQ(queue.ExecuteAll(), 0u);
      EXPECT_EQ(Assets(&AssetOfShape::kTypeTag), 0u);
      continue;
    }
    ASSERT_NE(mesh->shape(), nullptr);
    EXPECT_EQ(mesh->shape()->kind, c.kind);
    ASSERT_TRUE(Pump({mesh.get()}, [&] { return (mesh->mesh_flags & Mesh::kAllLoaded) != 0; }));
    mesh->SetNodeVisibility(1);
    mesh->parameter = 0.5f;
    mesh->mesh_flags |= Mesh::kParameterChanged;
    mesh->Sync();
    queue.ExecuteAll();
    graph_.Update();
    EXPECT_EQ(graph_.node_count(), 1u);
    EXPECT_EQ(mesh->scene_node()->mask, 1);
    void* object = mesh->shape()->mesh_object;
    qor::gfxt::RenderingObjectGroup* drawn = mesh->scene_node()->GetRenderingObject();
    float min[3], max[3];
    mesh->GetBounds(min, max);
    switch (c.kind) {
      case ShapeDescriptor::kStatic: {
        auto* s = static_cast<StaticMeshComponent*>(object);
        EXPECT_EQ(drawn, s);
        EXPECT_EQ(s->lods[0].item_count, 3u);
        EXPECT_EQ(s->rendering_info().data.extra, 0.5f);
        EXPECT_EQ(min[1], -2.0f);
        break;
      }
      case ShapeDescriptor::kInstanced: {
        auto* i = static_cast<ClusterInstanceStaticMeshComponent*>(object);
        EXPECT_EQ(drawn, i);
        EXPECT_EQ(i->lod_data(0).items.size(), 3u);
        EXPECT_EQ(min[0], i->clusters_box.min[0]);  // the clusters' box, not the header's
        EXPECT_EQ(i->rendering_info().visibility & 1, 1);
        break;
      }
      case ShapeDescriptor::kSkeletal: {
        auto* h = static_cast<SkeletalMeshHolder*>(object);
        EXPECT_EQ(drawn, &h->component);
        EXPECT_GT(h->component.lods[0].item_count, 0u);
        for (const qor::gfxt::MeshRenderingInfo& b : h->component.blocks()) EXPECT_EQ(b.data.extra, 0.5f);
        EXPECT_NE(dynamic_cast<qor::node::ModelNode*>(mesh->model_node()), nullptr);
        break;
      }
    }
  }
}

TEST_F(EngineMeshTest, HiddenModelsPostMaskZeroAndShowingPostsTheSceneMask) {
  auto mesh = Make(ShapeOf({{}}, true), 0);
  mesh->scene_mask = 6;
  auto& queue = mirra::RenderCommandQueue::Instance();
  mesh->Sync();
  queue.ExecuteAll();
  EXPECT_EQ(mesh->scene_node()->mask, 0);  // starts hidden
  mesh->SetNodeVisibility(1);
  mesh->Sync();
  queue.ExecuteAll();
  EXPECT_EQ(mesh->scene_node()->mask, 6);
  auto* c = static_cast<StaticMeshComponent*>(mesh->shape()->mesh_object);
  EXPECT_EQ(c->rendering_info().visibility & 1, 1);
  mesh->Sync();
  EXPECT_EQ(queue.ExecuteAll(), 0u);  // nothing changed, nothing posted
  mesh->SetNodeVisibility(0);
  mesh->Sync();
  queue.ExecuteAll();
  EXPECT_EQ(mesh->scene_node()->mask, 0);
  EXPECT_EQ(c->rendering_info().visibility & 1, 0);
}

// An idle sync skips the posting work, yet must still see what reached the model node
// without a call through the mesh: its parent moving or hiding it, a write to its mask.
TEST_F(EngineMeshTest, ChangesThatBypassTheMeshPostAfterIdleFrames) {
  qor::node::ControlNode parent;
  auto mesh = Make(ShapeOf({{}}, true), 0);
  mesh->scene_mask = 6;
  auto& queue = mirra::RenderCommandQueue::Instance();
  auto* c = static_cast<StaticMeshComponent*>(mesh->shape()->mesh_object);
  mesh->SetNodeVisibility(1);
  mesh->model_node()->SetParent(&parent);
  parent.UpdateHierarchy();
  mesh->Sync();
  queue.ExecuteAll();
  struct Case {
    const char* what;
    void (*change)(qor::node::ControlNode& parent, Mesh& mesh);
    uint8_t mask;
    float x;
  };
  const Case cases[] = {
      {"parent moves",
       [](qor::node::ControlNode& p, Mesh&) {
         p.position[0] = 2.0f;
         p.dirty |= qor::node::TransformNode::kDirtyPosition;
         p.UpdateHierarchy();
       },
       6, 2.0f},
      {"parent hides", [](qor::node::ControlNode& p, Mesh&) { qor::node::UpdateNodeMaskRecursive(&p, false, 1); }, 0,
       2.0f},
      {"parent shows", [](qor::node::ControlNode& p, Mesh&) { qor::node::UpdateNodeMaskRecursive(&p, true, 1); }, 6,
       2.0f},
      {"scene mask changes", [](qor::node::ControlNode&, Mesh& m) { m.scene_mask = 9; }, 9, 2.0f},
      {"mask word written", [](qor::node::ControlNode&, Mesh& m) { m.model_node()->own_hide_mask = 0x2; }, 0, 2.0f},
  };
  for (const Case& k : cases) {
    mesh->Sync();
    EXPECT_EQ(queue.ExecuteAll(), 0u) << k.what << ": idle before";
    k.change(parent, *mesh);
    mesh->Sync();
    EXPECT_GT(queue.ExecuteAll(), 0u) << k.what;
    EXPECT_EQ(mesh->scene_node()->mask, k.mask) << k.what;
    EXPECT_EQ(c->rendering_info().visibility & 1, k.mask != 0 ? 1 : 0) << k.what;
    EXPECT_EQ(c->rendering_info().data.world[3], k.x) << k.what;
  }
}

TEST_F(EngineMeshTest, MovesAndParametersReachTheComponentAtTheHandOver) {
  auto mesh = Make(ShapeOf({{}}, true), 0);
  auto& queue = mirra::RenderCommandQueue::Instance();
  auto* c = static_cast<StaticMeshComponent*>(mesh->shape()->mesh_object);
  mesh->SetNodeVisibility(1);
  mesh->Sync();
  queue.ExecuteAll();
  c->rendering_info().moved = 0;
  c->mesh_flags = 0;
  mesh->model_node()->position[0] = 3.0f;
  mesh->model_node()->dirty |= qor::node::TransformNode::kDirtyPosition;
  mesh->model_node()->UpdateHierarchy();
  mesh->parameter = 0.25f;
  mesh->mesh_flags |= Mesh::kParameterChanged;
  mesh->Sync();
  EXPECT_EQ(c->rendering_info().data.world[3], 0.0f);  // nothing before the hand-over
  queue.ExecuteAll();
  const qor::gfxt::MeshRenderingInfo& b = c->rendering_info();
  EXPECT_EQ(b.data.world[3], 3.0f);
  EXPECT_EQ(b.data.extra, 0.25f);
  EXPECT_EQ(b.moved, 0x5);
  EXPECT_EQ(b.prev_copies, 2);
  EXPECT_TRUE(c->mesh_flags & StaticMeshComponent::kBoundsChanged);
  EXPECT_FALSE(mesh->mesh_flags & Mesh::kParameterChanged);
  // The node's per-frame hook turns the moved bit into stale bounds and marks it changed.
  mesh->scene_node()->OnUpdate();
  EXPECT_TRUE(c->flags & qor::gfxt::RenderingObjectGroup::kWorldBoundsStale);
  EXPECT_TRUE(c->flags & 0x20);
  EXPECT_FALSE(c->mesh_flags & StaticMeshComponent::kBoundsChanged);
}

TEST_F(EngineMeshTest, DetailRequestsStreamTheCoarsestLevelThenAllAndDrawSettingsApply) {
  auto mesh = Make(ShapeOf({{0x100}, {0x101}, {0x102}}), Mesh::kNoTarget);
  mesh->mesh_flags = 0;
  mesh->SetDrawSettings(255, 3, 4);
  EXPECT_EQ(mesh->textures_per_step, 255);
  EXPECT_EQ(mesh->priority, 3u);
  EXPECT_TRUE(mesh->IsDetailServed()) << "nothing asked for yet";
  mesh->RequestDefaultDetail();
  EXPECT_EQ(mesh->target_level, 2);
  EXPECT_FALSE(mesh->IsDetailServed());
  ASSERT_TRUE(Pump({mesh.get()}, [&] { return mesh->IsDetailServed(); }));
  EXPECT_EQ(mesh->shape()->loaded_level, 2);
  EXPECT_FALSE(mesh->mesh_flags & Mesh::kAllLoaded);
  mesh->RequestDefaultDetail();  // a level is asked for already: no change
  EXPECT_TRUE(mesh->IsDetailServed());
  mesh->RequestFullDetail();
  EXPECT_FALSE(mesh->IsDetailServed());
  ASSERT_TRUE(Pump({mesh.get()}, [&] { return mesh->IsDetailServed(); }));
  for (int i = 0; i < 3; ++i) mesh->Update(0.0f);
  EXPECT_TRUE(mesh->mesh_flags & Mesh::kAllLoaded);
  mesh->RequestFullDetail();  // everything is in: served at once, not stuck waiting
  EXPECT_TRUE(mesh->IsDetailServed());
  // The display group is the mask the shown mesh is drawn with.
  mesh->SetNodeVisibility(1);
  mesh->Sync();
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(mesh->scene_node()->mask, 4);

  const std::vector<uint8_t> bad = {1, 2, 3};
  Mesh empty(1, bad.data(), bad.size(), 0);
  empty.RequestFullDetail();
  EXPECT_TRUE(empty.IsDetailServed()) << "a mesh that built nothing has nothing to wait for";
}

// The stencil mark and the draw category reach every part's primitive block at the
// hand-over, and the packets a traversal hands the renderer point at those blocks.
TEST_F(EngineMeshTest, DrawMarksReachEveryPartAndTheDrawnPackets) {
  using qor::gfxt::MeshRenderingInfo;
  const std::vector<uint8_t> model =
      formats::BuildModelImage(formats::FixtureSkeleton(), formats::BuildMeshImage(FixtureMesh()));
  auto& queue = mirra::RenderCommandQueue::Instance();
  for (bool skeletal : {false, true}) {
    SCOPED_TRACE(skeletal ? "skeletal" : "static");
    queue.ExecuteAll();
    formats::ShapeDesc desc = ShapeOf({{}}, true);
    if (skeletal) desc.skeleton = model;
    auto mesh = Make(desc, 0);
    AddToSceneList(&list_, mesh.get());
    ASSERT_TRUE(Pump({mesh.get()}, [&] { return (mesh->mesh_flags & Mesh::kAllLoaded) != 0; }));
    mesh->SetNodeVisibility(1);
    mesh->Sync();
    queue.ExecuteAll();
    std::vector<MeshRenderingInfo*> blocks;
    if (skeletal) {
      for (MeshRenderingInfo& b : static_cast<qor::gfxt::SkeletalMeshHolder*>(mesh->shape()->mesh_object)->component.blocks()) {
        blocks.push_back(&b);
      }
    } else {
      blocks.push_back(&static_cast<StaticMeshComponent*>(mesh->shape()->mesh_object)->rendering_info());
    }
    ASSERT_FALSE(blocks.empty());
    for (MeshRenderingInfo* b : blocks) b->dirty = 0;

    mesh->SetStencilMark(true);
    mesh->SetDrawCategory(160, true);
    EXPECT_EQ(mesh->draw_flags(), Mesh::kDrawFlagStencilMark);
    EXPECT_EQ(blocks[0]->render_flags, 0) << "nothing before the hand-over";
    queue.ExecuteAll();
    for (MeshRenderingInfo* b : blocks) {
      EXPECT_EQ(b->render_flags, MeshRenderingInfo::kRenderFlagStencilMark | MeshRenderingInfo::kRenderFlagSeparateDepth);
      EXPECT_EQ(b->data.separate_depth_stencil, 160);
      EXPECT_EQ(b->dirty, 1) << "the stencil value is part of the uploaded constants";
    }

    graph_.Update();
    qor::gfxt::CameraView camera = qor::gfxt::testing::Scene::MainCamera(10.0f);
    const qor::gfxt::TraversalView view{0, 0, &camera, 1000, 1000};
    graph_.Traverse({&view, 1});
    ASSERT_GT(graph_.collector(0)->packets.count(), 0u);
    for (const qor::gfxt::DrawPacket& p : graph_.collector(0)->packets) {
      ASSERT_NE(p.item->primitive, nullptr);
      EXPECT_NE(std::find(blocks.begin(), blocks.end(), p.item->primitive), blocks.end());
      EXPECT_EQ(p.item->primitive->render_flags & 0x6, 0x6);
    }

    // Category none takes the parts out of the separate depth; the mark goes on its own.
    mesh->SetDrawCategory(0, false);
    mesh->SetStencilMark(false);
    queue.ExecuteAll();
    for (MeshRenderingInfo* b : blocks) {
      EXPECT_EQ(b->render_flags, 0);
      EXPECT_EQ(b->data.separate_depth_stencil, 0);
    }
    RemoveFromSceneList(&list_, mesh.get());
    mesh.reset();
    queue.ExecuteAll();
    graph_.Update();
  }
}

TEST_F(EngineMeshTest, DestructionMidStreamReleasesEveryAssetOnce) {
  // Level 2 (one texture, geometry in the shape), level 1 (three textures, geometry from
  // a file), level 0 (one texture, from a file). Another mesh already holds level 2, so
  // with two textures a step round 1 completes level 2 and requests 0x103 and 0x102,
  // round 2 requests 0x101, round 3 the level 1 geometry, round 4 0x100, round 5 the
  // level 0 geometry. The mesh is destroyed right after round `stop`, with its last
  // requests still loading.
  const formats::ShapeDesc desc = ShapeOf({{0x100}, {0x101, 0x102, 0x103}, {0x104}});
  auto settle = [&] {
    return Settle(&AssetOfTexture::kTypeTag, {0x100, 0x101, 0x102, 0x103, 0x104}) &&
           Settle(&AssetOfShape::kTypeTag, {kKeyBase, kKeyBase + 1, kKeyBase + 2});
  };
  for (int stop : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(stop);
    // A second mesh holds level 2 and its texture throughout.
    auto other = Make(desc, 2, 2);
    AddToSceneList(&list_, other.get());
    ASSERT_TRUE(Pump({other.get()}, [&] { return other->shape()->loaded_level == 2; }));
    auto mesh = Make(desc, 0, 2);
    for (int round = 1; round < stop; ++round) {
      mesh->Update(0.0f);
      ASSERT_TRUE(settle());
    }
    mesh->Update(0.0f);
    if (stop == 1) {
      EXPECT_EQ(mesh->shape()->requested_textures, 2);
    }
    if (stop == 3 || stop == 5) {
      EXPECT_EQ(mesh->load_state(), 5);
    }
    mesh.reset();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(Pump({}, [&] { return Assets(&AssetOfTexture::kTypeTag) + Assets(&AssetOfShape::kTypeTag) == 2; }));
    EXPECT_EQ(Count(&AssetOfShape::kTypeTag, kKeyBase + 2), 1);
    EXPECT_EQ(Count(&AssetOfTexture::kTypeTag, 0x104), 1);
    auto* c = static_cast<StaticMeshComponent*>(other->shape()->mesh_object);
    EXPECT_EQ(c->lods[2].item_count, 3u);
    other.reset();
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    ASSERT_TRUE(Pump({}, [&] { return Assets(&AssetOfTexture::kTypeTag) + Assets(&AssetOfShape::kTypeTag) == 0; }));
  }
}

TEST_F(EngineMeshTest, ReleaseCallbacksRunOnceWhenTheSceneGraphLetsGo) {
  auto mesh = Make(ShapeOf({{}}, true), 0);
  AddToSceneList(&list_, mesh.get());
  ASSERT_TRUE(Pump({mesh.get()}, [&] { return (mesh->mesh_flags & Mesh::kAllLoaded) != 0; }));
  int runs = 0;
  Mesh::AddReleaseCallback(mesh.get(), &runs, [](void* a) { ++*static_cast<int*>(a); });
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph_.Update();
  qor::gfxt::ResourceRef node = mesh->scene_node();  // as the scene graph's lists do
  mesh.reset();
  EXPECT_EQ(runs, 0);
  node.Release();
  mirra::RenderCommandQueue::Instance().ExecuteAll();  // the remove command drops the last reference
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(graph_.node_count(), 0u);
}

}  // namespace
}  // namespace zk

namespace zk {
namespace {

// The sample disc's shader sets, textures and three-level shapes.
class SampleMeshTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    InstallShapeKinds();
    qor::gfxt::ReleaseShaderSets();  // the sample's own sets instead of the fixture's
    std::string error;
    const std::string manifest = std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt";
    ASSERT_TRUE(mkdisc::ReadManifest(manifest, &files_, &error)) << error;
    ASSERT_TRUE(mkdisc::WriteDisc(files_, disc_.root(), &error)) << error;
    const char* names[3] = {"mirra/shaders/gfxShaders.qarc", "mirra/shaders/gfxUserShaders.qarc",
                            "mirra/shaders/gfxComputeShaders.qarc"};
    const std::vector<uint8_t>* sets[3] = {};
    for (int i = 0; i < 3; ++i) {
      for (const mkdisc::DiscFile& f : files_)
        if (f.path == names[i]) sets[i] = &f.bytes;
      ASSERT_NE(sets[i], nullptr) << names[i];
    }
    qor::gfxt::LoadBaseShaderSets(Global(*sets[0]), sets[0]->size());
    qor::gfxt::LoadMaterialShaderSets(Global(*sets[1]), sets[1]->size());
    qor::gfxt::LoadComputeShaders(Global(*sets[2]), sets[2]->size());
    qor::gfxt::BuildShaderSetTables();
    fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
    ASSERT_TRUE(fs_->ok());
    assets_ = std::make_unique<AssetManager>(3, qor::memory::StaticAllocator(), &addons_);
    asset_test::Archives archives{*assets_->manager()};
    archives.Add(0, 0);  // the disc's packed archive
    ASSERT_TRUE(asset_test::PumpUntil(*assets_->manager(), [&] { return archives.Ready(0, 0); }));
    list_.scene_graph = &graph_;
  }
  void TearDown() override {
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    graph_.Clear();
    graph_.active_nodes.Clear();
    graph_.pending_nodes.Clear();
    graph_.update_nodes.Clear();
    if (assets_ != nullptr) {
      assets_->manager()->StopArchives();
      assets_.reset();
    }
    fs_.reset();
    qor::gfx::Gfx().copy_vertices.Release();
    qor::gfx::Gfx().copy_indices.Release();
    qor::gfx::Gfx().copy_ready = false;
    MeshTest::TearDown();
  }

  // A mesh over the sample shape `path`, read through the asset manager.
  std::unique_ptr<Mesh> Load(const char* path) {
    AssetHandle handle = 0;
    assets_->RequestAsset(&handle, path, nullptr);
    EXPECT_TRUE(asset_test::PumpUntil(*assets_->manager(), [&] { return !assets_->IsAssetLoading(handle); }));
    uint64_t size = 0;
    void* image = assets_->GetAssetDataAndExtra(&size, handle, false);
    auto mesh = std::make_unique<Mesh>(1, image, size, 0);
    assets_->ReleaseAsset(handle);
    mesh->path_builder = [](char* buffer, uint32_t capacity, uint32_t kind, uint32_t key, Mesh*) {
      if (kind == 1) {
        std::snprintf(buffer, capacity, "textures/stage/%08" PRIx32 ".qtex", key);
      } else {
        std::snprintf(buffer, capacity, "shape/sample_lod%" PRIu32 ".mesh", key);
      }
    };
    AddToSceneList(&list_, mesh.get());
    mesh->SetNodeVisibility(1);
    return mesh;
  }

  std::vector<mkdisc::DiscFile> files_;
  asset_test::TestDisc disc_;
  asset_test::FakeAddonSource addons_;
  std::unique_ptr<asset_test::FileSystemScope> fs_;
  std::unique_ptr<AssetManager> assets_;
  qor::gfxt::SceneGraph graph_;
  GraphicsItemList list_;  // over graph_
};

TEST_F(SampleMeshTest, SampleShapesStreamToLevelZeroAndDrawByDistance) {
  // Separate level files near the camera, every level in the shape far from it.
  std::unique_ptr<Mesh> meshes[2] = {Load("shape/sample_lod.shape"), Load("shape/sample_lod_all.shape")};
  const float z[2] = {-5.0f, -50.0f};
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(meshes[i]->shape(), nullptr) << i;
    ASSERT_EQ(meshes[i]->shape()->level_count, 3) << i;
    meshes[i]->target_level = 0;
    meshes[i]->mesh_flags |= Mesh::kLoading;
    meshes[i]->model_node()->position[2] = z[i];
    meshes[i]->model_node()->dirty |= qor::node::TransformNode::kDirtyPosition;
    meshes[i]->model_node()->UpdateHierarchy();
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!((meshes[0]->mesh_flags & meshes[1]->mesh_flags) & Mesh::kAllLoaded) && std::chrono::steady_clock::now() < deadline) {
    for (auto& m : meshes) m->Update(0.0f);
    assets_->Update();
    qor::async::Sleep(0);
  }
  for (auto& m : meshes) {
    ASSERT_TRUE(m->mesh_flags & Mesh::kAllLoaded);
    EXPECT_TRUE(m->mesh_flags & Mesh::kInScene);
    m->Sync();
  }
  EXPECT_NE(FindTexture(0x5A000002), nullptr);
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  graph_.Update();
  ASSERT_EQ(graph_.node_count(), 2u);

  qor::gfxt::CameraView camera = qor::gfxt::testing::Scene::MainCamera(0.0f);
  const qor::gfxt::TraversalView view{0, 0, &camera, 1000, 1000};
  graph_.Traverse({&view, 1});
  auto* near_mesh = static_cast<StaticMeshComponent*>(meshes[0]->shape()->mesh_object);
  auto* far_mesh = static_cast<StaticMeshComponent*>(meshes[1]->shape()->mesh_object);
  EXPECT_EQ(near_mesh->current_lod, 0);
  EXPECT_EQ(far_mesh->current_lod, 2);
  // Level 0 is the box's two primitives, level 2 one.
  std::vector<const void*> drawn;
  for (const qor::gfxt::DrawPacket& p : graph_.collector(0)->packets) drawn.push_back(p.item);
  std::sort(drawn.begin(), drawn.end());
  std::vector<const void*> expected = {&near_mesh->lods[0].items[0], &near_mesh->lods[0].items[1],
                                       &far_mesh->lods[2].items[0]};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(near_mesh->lods[0].item_count, 2u);
  EXPECT_EQ(far_mesh->lods[2].item_count, 1u);
}

}  // namespace
}  // namespace zk
