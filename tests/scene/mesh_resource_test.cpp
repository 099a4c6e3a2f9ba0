#include "scene/meshes/mesh_resource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>

#include "../engine/asset_test_disc.h"
#include "engine/assets/asset_container.h"
#include "formats/dds_writer.h"
#include "formats/mesh_manifest.h"
#include "graphics_device/graphics_device.h"
#include "formats/qarc_writer.h"
#include "formats/qtex_writer.h"
#include "host/gpu/testing.h"
#include "mesh_test_support.h"
#include "mkdisc/disc_builder.h"
#include "scene/meshes/asset_shape_kind.h"
#include "scene/meshes/material_sampler_table.h"
#include "scene/meshes/mesh_lod_data.h"
#include "scene/meshes/skeletal_mesh.h"
#include "scene/meshes/static_mesh_component.h"

namespace qor::gfxt {
namespace {

using namespace mesh_test;
namespace gpu = host::gpu;

std::vector<uint8_t> BufferBytes(const gfx::ResourceBase& b) { return gpu::testing::ReadSubresource(b.resource, 0); }
std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
}

class MeshResourceTest : public MeshTest {};

TEST_F(MeshResourceTest, StreamSplitRules) {
  struct Case {
    uint32_t flags;
    uint32_t format;
    uint32_t stored_format;
    std::vector<uint32_t> buffer_formats;
    std::vector<uint32_t> buffer_sizes;
  };
  const Case cases[] = {
      {0, kPositionColour, kPositionColour, {kPositionColour}, {8 * 16}},
      {kMeshSingleBuffer, kPositionColour, kPositionColour | gfx::kVertexStreamSplit,
       {kPositionColour | gfx::kVertexStreamSplit}, {8 * 16}},
      {kMeshSplitPositions, kPositionColour, kPositionColour, {kPosition, 0x4}, {8 * 12, 8 * 4}},
      {kMeshSplitPositions, kPosition, kPosition, {kPosition}, {8 * 12}},  // one low bit: no split
      {kMeshSplitPositions | kMeshSingleBuffer, kPositionColour, kPositionColour | gfx::kVertexStreamSplit,
       {kPositionColour | gfx::kVertexStreamSplit}, {8 * 16}},
  };
  for (const Case& c : cases) {
    formats::MeshImageDesc d = FixtureMesh(c.flags);
    d.geometries = {PositionGeometry(c.format, 8, 6)};
    for (auto& p : d.primitives) p.geometry = 0, p.first_index = 0;
    const std::vector<uint8_t> image = formats::BuildMeshImage(d);
    MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), false, memory::GlobalAllocator());
    ASSERT_TRUE(r) << c.flags << " " << c.format;
    gfx::ShaderInputVertex& g = r->geometries()[0];
    EXPECT_EQ(g.vertex_format, c.stored_format);
    ASSERT_EQ(g.vertex_buffers.size(), c.buffer_formats.size()) << c.flags << " " << c.format;
    std::vector<uint8_t> all;
    for (uint32_t i = 0; i < g.vertex_buffers.size(); ++i) {
      EXPECT_EQ(g.vertex_buffers[i].vertex_format_mask, c.buffer_formats[i]);
      EXPECT_EQ(g.vertex_buffers[i].byte_size, c.buffer_sizes[i]);
      const std::vector<uint8_t> bytes = BufferBytes(g.vertex_buffers[i]);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(all, d.geometries[0].vertices);  // the split keeps every byte, positions first
    ASSERT_NE(g.input_layouts[0], nullptr);
    EXPECT_EQ(g.input_layouts[0]->format_mask & 0xFFFF, c.stored_format & 0xFFFF);
  }
}

TEST_F(MeshResourceTest, InputLayoutsComeFromTheRigidOrSkinnedPairsOfTheMaterialSet) {
  formats::MeshImageDesc d = FixtureMesh();
  d.geometries.push_back(PositionGeometry(kPosition | kVertexBlendWeight, 4, 6));
  d.primitives.push_back({0, 2, 0, 0, 6, {}});
  d.materials[1].shader_set = kFlatSet;  // geometry 1's first primitive uses the kind 1 set
  const std::vector<uint8_t> image = formats::BuildMeshImage(d);
  MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), false, memory::GlobalAllocator());
  ASSERT_TRUE(r);
  const ShaderSet* mesh = FindShaderSet(kMeshSet);
  const ShaderSet* flat = FindShaderSet(kFlatSet);
  auto layout = [&](const gfx::GraphicsShader& pair, uint32_t g) {
    return gfx::GetInputLayout(pair, r->geometries()[g].vertex_buffers.data(), r->geometries()[g].vertex_buffers.size());
  };
  EXPECT_EQ(r->geometries()[0].input_layouts[0], layout(mesh->rigid[0], 0));
  EXPECT_EQ(r->geometries()[0].input_layouts[1], layout(mesh->rigid[2], 0));
  EXPECT_EQ(r->geometries()[1].input_layouts[0], layout(flat->rigid[0], 1));
  EXPECT_EQ(r->geometries()[1].input_layouts[1], nullptr);  // kind 1: first layout only
  EXPECT_EQ(r->geometries()[2].input_layouts[0], layout(mesh->skinned[0], 2));
  EXPECT_EQ(r->geometries()[2].input_layouts[1], layout(mesh->skinned[2], 2));
}

TEST_F(MeshResourceTest, ManifestTexturesAreEmbeddedAndBoundAtTheirPixelSlots) {
  const std::string geometry = "geometry 0x0B\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\ntriangle 0 1 2\n";
  const std::string good = "texture 10 20 30 40\ntexture 255 255 255 255\nmaterial 1 " + std::to_string(kMeshSet) +
                           " 1 0\n" + geometry + "primitive 0 0 0 3\n";
  formats::MeshImageDesc d;
  std::string error;
  ASSERT_TRUE(formats::ParseMeshManifest(good, &d, &error)) << error;
  const std::vector<uint8_t> image = formats::BuildMeshImage(d);
  MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), false, memory::GlobalAllocator());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->textures().size(), 2u);
  gfx::SamplerTable table;
  InstallMaterialSamplerTable(&table);
  Material m;
  SetupMeshMaterial(m, r->Image().Material(0), *r, nullptr);
  InstallMaterialSamplerTable(nullptr);
  EXPECT_EQ(m.pixel.texture_mask, 3u);
  ASSERT_EQ(m.pixel.textures[0], &r->textures()[1]);
  ASSERT_EQ(m.pixel.textures[1], &r->textures()[0]);
  EXPECT_EQ(Slice(gpu::testing::ReadSubresource(m.pixel.textures[1]->resource, 0), 0, 4),
            (std::vector<uint8_t>{10, 20, 30, 40}));
  EXPECT_EQ(m.pixel.sampler_mask, 3u);
  EXPECT_EQ(m.pixel.samplers[0], &table.slots[1 + (1 * 3 + 0) * 3 + 0]);  // bilinear, wrap, wrap

  // Without embedded textures the numbers are texture asset handles.
  ASSERT_TRUE(formats::ParseMeshManifest("material 1 2 0x5A000001\n", &d, &error)) << error;
  EXPECT_EQ(d.materials[0].pixel_textures, std::vector<uint32_t>{0x5A000001});
  EXPECT_EQ(d.flags, 0u);
  const std::string sixteen = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  EXPECT_TRUE(formats::ParseMeshManifest("texture 1 2 3 4\nmaterial 1 2" + sixteen + "\n", &d, &error)) << error;
  const std::string bad[] = {
      "texture 1 2 3 256\nmaterial 1 2 0\n",               // a channel above 255
      "texture 1 2 3\nmaterial 1 2 0\n",                   // three channels
      "texture 1 2 3 4\nmaterial 1 2 1\n",                 // past the embedded textures
      "texture 1 2 3 4\nmaterial 1 2" + sixteen + " 0\n",  // seventeen slots
  };
  for (const std::string& text : bad) EXPECT_FALSE(formats::ParseMeshManifest(text, &d, &error)) << text;
}

TEST_F(MeshResourceTest, SharesKeepTheResourceAliveUntilTheLastGoes) {
  const std::vector<uint8_t> image = formats::BuildMeshImage(FixtureMesh());
  const size_t before = LiveObjects() - gfx::CachedInputLayoutCount();
  MeshResourcePtr first = MakeMeshResource(image.data(), image.size(), true, memory::GlobalAllocator());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->owns_copy());
  EXPECT_EQ(first.use_count(), 1u);
  {
    StaticMeshComponent a, b;
    a.Init(1, nullptr, 0, false, memory::GlobalAllocator());
    b.Init(1, nullptr, 0, false, memory::GlobalAllocator());
    a.SetLod(0, first);
    b.SetLod(0, first);
    EXPECT_EQ(first.use_count(), 3u);
    first.Reset();
    EXPECT_EQ(a.lod_data(0).resource.use_count(), 2u);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    a.Release();
    EXPECT_EQ(b.lod_data(0).resource.use_count(), 1u);
    EXPECT_GT(LiveObjects(), before);
  }
  ShutdownReleaseRing(gfx::GlobalReleaseRing());
  // Every buffer went with the last share; input layouts stay cached for the run.
  EXPECT_EQ(LiveObjects(), before + gfx::CachedInputLayoutCount());
}

// Forwards to the global allocator and counts the frees of one block.
class WatchingAllocator final : public memory::AllocatorBase {
 public:
  void* Allocate(uint64_t size, uint32_t alignment) override { return memory::GlobalAllocator()->Allocate(size, alignment); }
  void* Reallocate(void* pointer, uint64_t size, uint32_t alignment) override {
    return memory::GlobalAllocator()->Reallocate(pointer, size, alignment);
  }
  void Free(void* pointer) override {
    if (pointer == watched.load()) frees.fetch_add(1);
    memory::GlobalAllocator()->Free(pointer);
  }
  bool IsThreadSafe() const override { return true; }
  const char* GetName() const override { return "watching"; }
  void SetName(const char*) override {}

  std::atomic<void*> watched{nullptr};
  std::atomic<int> frees{0};
};

TEST_F(MeshResourceTest, SharesDroppedOnSeveralThreadsDestroyTheResourceOnce) {
  const std::vector<uint8_t> image = formats::BuildMeshImage(FixtureMesh());
  WatchingAllocator allocator;
  MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), true, &allocator);
  ASSERT_TRUE(r);
  allocator.watched.store(r.get());
  constexpr int kThreads = 4, kShares = 200;
  std::vector<std::vector<MeshResourcePtr>> shares(kThreads);
  for (auto& list : shares) list.assign(kShares, r);
  r.Reset();
  std::vector<std::thread> threads;
  for (auto& list : shares) {
    threads.emplace_back([&list] {
      for (MeshResourcePtr& p : list) {
        MeshResourcePtr copy = p;  // add and drop on this thread while others drop theirs
        p.Reset();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (auto& list : shares)
    for (MeshResourcePtr& p : list) EXPECT_FALSE(p);
  EXPECT_EQ(allocator.frees.load(), 1) << "the resource's block is freed exactly once";
}

TEST_F(MeshResourceTest, StaticMeshBuildsItemsPerLodAndMarksTheSetLodReady) {
  const std::vector<uint8_t> image = formats::BuildMeshImage(FixtureMesh());
  MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), false, memory::GlobalAllocator());
  ASSERT_TRUE(r);
  StaticMeshComponent c;
  c.Init(2, nullptr, 0, false, memory::GlobalAllocator());
  EXPECT_EQ(c.local_bounds.min[0], kEmptyBox.min[0]);
  {
    const float near_far[2] = {5.0f, 15.0f};
    StaticMeshComponent by_value;
    by_value.Init(2, {near_far, 2}, true, memory::GlobalAllocator());
    EXPECT_EQ(by_value.distances[1], 15.0f);
    EXPECT_EQ(by_value.lod_limit, 2);
  }
  c.mesh_flags = 0;
  c.SetLod(1, r);
  EXPECT_EQ(c.ready[0], RenderingObjectGroup::kNoLod);  // only the render command marks it
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  EXPECT_EQ(c.ready[0], 1);
  EXPECT_EQ(c.ready[1], 1);
  EXPECT_EQ(c.mesh_flags & StaticMeshComponent::kBoundsChanged, StaticMeshComponent::kBoundsChanged);
  EXPECT_EQ(c.local_bounds.min[0], -1.0f);
  EXPECT_EQ(c.local_bounds.max[2], 2.0f);
  const MeshLod& lod = c.lods[1];
  ASSERT_EQ(lod.item_count, 3u);
  ASSERT_EQ(lod.material_count, 2u);
  const CallableRenderingObject& item = lod.items[2];
  EXPECT_EQ(item.geometry, &r->geometries()[1]);
  EXPECT_EQ(item.start_index, 6u);
  EXPECT_EQ(item.index_count, 6u);
  EXPECT_EQ(item.material, &lod.materials[0]);
  EXPECT_EQ(item.primitive, &c.rendering_info());
  EXPECT_EQ(item.lod_parameters, &c.lods[1].lod_parameters);
  EXPECT_EQ(item.local_bounds.min[0], -1.0f);
  EXPECT_EQ(lod.materials[1].id, 2u);
  EXPECT_EQ(lod.materials[1].shader_set, FindShaderSet(kMeshSet));
  c.current_lod = 1;
  EXPECT_EQ(c.GetCurrentItems().count, 3u);
  gfx::CommandContext* context = main_;
  c.UpdateConstants(&context);
  EXPECT_EQ(c.rendering_info().created, 1);
}

TEST_F(MeshResourceTest, MaterialTexturesAndSamplersFollowTheRecord) {
  formats::QtexImageDesc q;
  formats::DdsImageDesc dds;
  const std::vector<uint8_t> texture =
      formats::BuildQtexImage(q, formats::BuildDdsImage(dds, formats::DdsChainBytes(4, 4, 1, 1, 1, 32)));
  formats::MeshImageDesc d = FixtureMesh(kMeshEmbeddedTextures);
  d.textures = {texture};
  d.materials[0].pixel_textures = {0, 5, 0};  // index 5 is past the image's textures
  d.materials[0].pixel_samplers = {{{9, 1, 7, 0}}, {{0, 0, 0, 0}}, {{2, 2, 2, 0}}};
  const std::vector<uint8_t> image = formats::BuildMeshImage(d);
  MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), true, memory::GlobalAllocator());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->textures().size(), 1u);
  const MeshMaterialRecord rec = r->Image().Material(0);
  EXPECT_EQ(rec.pixel_samplers[0][0], 2);  // sampler bytes clamp to 0-2
  EXPECT_EQ(rec.pixel_samplers[0][2], 2);
  // Pixel samplers come from the installed sampler table, slot 1 + (filter * 3 + U) * 3 + V;
  // the last combination lies past the table.
  gfx::SamplerTable table;
  InstallMaterialSamplerTable(&table);
  Material m;
  SetupMeshMaterial(m, rec, *r, nullptr);
  EXPECT_EQ(m.pixel.textures[0], &r->textures()[0]);
  EXPECT_EQ(m.pixel.textures[1], nullptr);
  EXPECT_EQ(m.pixel.texture_mask, 0x5u);
  EXPECT_EQ(m.pixel.samplers[0], &table.slots[1 + (2 * 3 + 1) * 3 + 2]);
  EXPECT_EQ(m.pixel.samplers[1], &table.slots[1]);
  EXPECT_EQ(m.pixel.samplers[2], nullptr);
  EXPECT_EQ(m.pixel.sampler_mask, 0x3u);
  InstallMaterialSamplerTable(nullptr);
  Material without;
  SetupMeshMaterial(without, rec, *r, nullptr);
  EXPECT_EQ(without.pixel.samplers[0], nullptr) << "no table, no sampler";
  EXPECT_EQ(without.pixel.sampler_mask, 0u);

  // A count above 16 reads 16 entries, never past the record's arrays.
  std::vector<uint8_t> patched = image;
  const uint32_t material_offset = 0x48;
  patched[material_offset + 8] = 200;
  MeshResourcePtr big = MakeMeshResource(patched.data(), patched.size(), false, memory::GlobalAllocator());
  ASSERT_TRUE(big);
  EXPECT_EQ(big->Image().Material(0).pixel_count, 16u);
}

// A byte patch of the fixture image and whether the resource is still made.
struct Patch {
  const char* what;
  size_t offset;
  std::vector<uint8_t> bytes;
  bool made;
  uint32_t drawable;  // draw items of a static mesh over it
};

TEST_F(MeshResourceTest, MalformedImagesMakeNoResourceAndBadPrimitivesAreSkipped) {
  const std::vector<uint8_t> good = formats::BuildMeshImage(FixtureMesh());
  const uint32_t primitives = 0x48 + 2 * 304;
  const uint32_t geometry_table = primitives + 3 * 40;
  const Patch patches[] = {
      {"the fixture", 0, {}, true, 3},
      {"material count past the prefix", 0x10, {0xFF, 0}, false, 0},
      {"primitive table offset past the image", 0x20, {0xFF, 0xFF, 0xFF, 0x7F}, false, 0},
      {"prefix below the header", 0x28, {0x10, 0, 0, 0}, false, 0},
      {"geometry count past the image", 0x16, {0xFF, 0x7F}, false, 0},
      {"texture count past the texture table", 0x18, {0xFF, 0x7F}, false, 0},
      {"texture entry that is no texture image", 0x18, {1, 0}, false, 0},
      {"geometry record past the image", geometry_table, {0xF0, 0xFF, 0xFF, 0xFF}, false, 0},
      {"material index out of range", primitives, {7, 0}, true, 2},
      {"geometry index out of range", primitives + 40 + 2, {9, 0}, true, 2},
      {"index range past the geometry", primitives + 80 + 12, {7, 0, 0, 0}, true, 2},
      {"first index overflows", primitives + 80 + 8, {0xFF, 0xFF, 0xFF, 0xFF}, true, 2},
      {"material without a loaded set", 0x48 + 4, {0x99, 0, 0, 0}, true, 1},
  };
  for (const Patch& p : patches) {
    std::vector<uint8_t> image = good;
    for (size_t i = 0; i < p.bytes.size(); ++i) image[p.offset + i] = p.bytes[i];
    MeshResourcePtr r = MakeMeshResource(image.data(), image.size(), false, memory::GlobalAllocator());
    EXPECT_EQ(static_cast<bool>(r), p.made) << p.what;
    if (!r) continue;
    StaticMeshComponent c;
    c.Init(1, nullptr, 0, false, memory::GlobalAllocator());
    c.SetLod(0, r);
    EXPECT_EQ(c.lods[0].item_count, p.drawable) << p.what;
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  // Split-off positions are 12 bytes a vertex whatever the format, so a split geometry
  // without a position stream must still hold that many bytes.
  formats::MeshImageDesc no_positions = FixtureMesh(kMeshSplitPositions);
  no_positions.geometries[1] = PositionGeometry(0x6, 8, 12);
  const std::vector<uint8_t> short_split = formats::BuildMeshImage(no_positions);
  EXPECT_FALSE(MakeMeshResource(short_split.data(), short_split.size(), false, memory::GlobalAllocator()));
  no_positions.flags = 0;
  const std::vector<uint8_t> unsplit = formats::BuildMeshImage(no_positions);
  EXPECT_TRUE(MakeMeshResource(unsplit.data(), unsplit.size(), false, memory::GlobalAllocator()));
  for (size_t cut : {size_t{0}, size_t{0x47}, size_t{geometry_table + 4}}) {
    EXPECT_FALSE(MakeMeshResource(good.data(), cut, false, memory::GlobalAllocator())) << cut;
  }
}

TEST_F(MeshResourceTest, MutatedImagesNeverReadOutsideTheirBytes) {
  const std::vector<uint8_t> good = formats::BuildMeshImage(FixtureMesh());
  std::mt19937 random(1234);
  int accepted = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> image = good;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) image[random() % image.size()] = static_cast<uint8_t>(random());
    if (random() % 4 == 0) image.resize(random() % image.size());
    // Exact-size copies so that ASan sees every read past the end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[image.size() + 1]);
    std::memcpy(exact.get(), image.data(), image.size());
    MeshResourcePtr r = MakeMeshResource(exact.get(), image.size(), true, memory::GlobalAllocator());
    if (!r) continue;
    ++accepted;
    StaticMeshComponent c;
    c.Init(1, nullptr, 0, false, memory::GlobalAllocator());
    c.SetLod(0, r);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
  }
  // A reader refusing every damaged image fails here.
  EXPECT_GT(accepted, 100) << accepted;
}

// The fixture mesh as a "Shape" asset of the real asset manager, loose and in an archive.
class ShapeAssetTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    zk::InstallShapeKinds();
  }
  void StartAssets() {
    fs_ = std::make_unique<asset_test::FileSystemScope>(disc_.root());
    ASSERT_TRUE(fs_->ok());
    assets_ = std::make_unique<zk::AssetManager>(3, memory::StaticAllocator(), &addons_);
  }
  void TearDown() override {
    if (assets_ != nullptr) {
      assets_->manager()->StopArchives();
      assets_.reset();
    }
    fs_.reset();
    MeshTest::TearDown();
  }
  zk::AssetHandle Request(const zk::TypeTag* kind, const char* path) {
    zk::NewAssetManager& m = *assets_->manager();
    const zk::AssetHandle handle = m.Request(kind, path, 2);
    EXPECT_TRUE(asset_test::PumpUntil(m, [&] { return !m.IsLoading(kind, handle); })) << path;
    return handle;
  }
  asset_test::TestDisc disc_;
  asset_test::FakeAddonSource addons_;
  std::unique_ptr<asset_test::FileSystemScope> fs_;
  std::unique_ptr<zk::AssetManager> assets_;
};

TEST_F(ShapeAssetTest, FixtureMeshLoadsIntoDeviceBuffersAndLeavesNothingBehind) {
  const formats::MeshImageDesc desc = FixtureMesh();
  const std::vector<uint8_t> image = formats::BuildMeshImage(desc);
  std::vector<uint8_t> bad = image;
  bad[0x16] = 0xFF;  // geometry count past the image
  ASSERT_TRUE(disc_.Write("shapes/fixture.mesh", image));
  ASSERT_TRUE(disc_.Write("shapes/bad.mesh", bad));
  formats::QarcWriter archive;
  archive.Add(1, 7, image, "fixture");
  ASSERT_TRUE(disc_.Write("shapes/set.qarc", archive.Build()));
  const size_t before = LiveObjects() - gfx::CachedInputLayoutCount();
  StartAssets();
  zk::NewAssetManager& m = *assets_->manager();
  ASSERT_NE(m.FindContainer(&zk::AssetOfShape::kTypeTag), nullptr);
  EXPECT_STREQ(m.FindContainer(&zk::AssetOfShapeArchive::kTypeTag)->name(), "ShapeArchive");

  const zk::AssetHandle handle = Request(&zk::AssetOfShape::kTypeTag, "shapes/fixture.mesh");
  {
    MeshResourcePtr r = zk::FindShape(handle);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->owns_copy());  // a loose shape keeps its bytes
    for (uint32_t g = 0; g < 2; ++g) {
      EXPECT_EQ(BufferBytes(r->geometries()[g].vertex_buffers[0]), desc.geometries[g].vertices) << g;
      EXPECT_EQ(BufferBytes(r->geometries()[g].index_buffer), desc.geometries[g].indices) << g;
    }
  }
  const zk::AssetHandle failed = Request(&zk::AssetOfShape::kTypeTag, "shapes/bad.mesh");
  EXPECT_FALSE(zk::FindShape(failed));
  EXPECT_EQ(m.GetData(&zk::AssetOfShape::kTypeTag, failed, false, nullptr), nullptr);

  const zk::AssetHandle set = Request(&zk::AssetOfShapeArchive::kTypeTag, "shapes/set.qarc");
  {
    MeshResourcePtr entry = zk::FindShape(7);  // the archive entry's key
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->owns_copy());
    EXPECT_EQ(Slice(BufferBytes(entry->geometries()[1].index_buffer), 0, 24), desc.geometries[1].indices);
  }
  EXPECT_TRUE(m.Release(&zk::AssetOfShape::kTypeTag, handle));
  EXPECT_TRUE(m.Release(&zk::AssetOfShapeArchive::kTypeTag, set));
  ASSERT_TRUE(asset_test::PumpUntil(m, [&] { return zk::FindShape(handle).get() == nullptr && !zk::FindShape(7); }));
  m.StopArchives();
  assets_.reset();
  ShutdownReleaseRing(gfx::GlobalReleaseRing());
  EXPECT_EQ(LiveObjects(), before + gfx::CachedInputLayoutCount());
}

}  // namespace
}  // namespace qor::gfxt

namespace qor::gfxt {
namespace {

// The sample disc's shader sets, then its mesh as a "Shape" asset and its model.
class SampleShapeTest : public ShapeAssetTest {
 protected:
  void SetUp() override {
    ShapeAssetTest::SetUp();
    ReleaseShaderSets();  // the sample's own sets instead of the fixture's
    std::string error;
    const std::string manifest = std::string(VELDRAKE_SOURCE_DIR) + "/data/sample/disc.txt";
    ASSERT_TRUE(mkdisc::ReadManifest(manifest, &files_, &error)) << error;
    ASSERT_TRUE(mkdisc::WriteDisc(files_, disc_.root(), &error)) << error;
    const std::vector<uint8_t>* archives[3] = {File("mirra/shaders/gfxShaders.qarc"),
                                               File("mirra/shaders/gfxUserShaders.qarc"),
                                               File("mirra/shaders/gfxComputeShaders.qarc")};
    for (const auto* a : archives) ASSERT_NE(a, nullptr);
    LoadBaseShaderSets(Global(*archives[0]), archives[0]->size());
    LoadMaterialShaderSets(Global(*archives[1]), archives[1]->size());
    LoadComputeShaders(Global(*archives[2]), archives[2]->size());
    BuildShaderSetTables();
  }
  void TearDown() override {
    // The sample's base sets gave the device its present-copy buffers.
    gfx::Gfx().copy_vertices.Release();
    gfx::Gfx().copy_indices.Release();
    gfx::Gfx().copy_ready = false;
    ShapeAssetTest::TearDown();
  }
  const std::vector<uint8_t>* File(const std::string& path) const {
    for (const mkdisc::DiscFile& f : files_)
      if (f.path == path) return &f.bytes;
    return nullptr;
  }
  // The sample material's pixel programs read an albedo texture at slot 0: every material
  // of the level binds one there.
  static void ExpectAlbedo(const MeshLod& lod, const char* what) {
    ASSERT_NE(lod.material_count, 0u) << what;
    for (uint32_t m = 0; m < lod.material_count; ++m) {
      const Material::StageBindings& pixel = lod.materials[m].pixel;
      EXPECT_EQ(pixel.texture_mask & 1u, 1u) << what;
      ASSERT_NE(pixel.textures[0], nullptr) << what;
      EXPECT_NE(pixel.textures[0]->resource, nullptr) << what;
    }
  }
  std::vector<mkdisc::DiscFile> files_;
};

TEST_F(SampleShapeTest, SampleMeshLoadsAsAShapeAndTheSampleModelAsASkeletalMesh) {
  StartAssets();
  asset_test::Archives archives{*assets_->manager()};
  archives.Add(0, 0);  // the disc's packed archive
  ASSERT_TRUE(asset_test::PumpUntil(*assets_->manager(), [&] { return archives.Ready(0, 0); }));
  const zk::AssetHandle handle = Request(&zk::AssetOfShape::kTypeTag, "shape/sample_box.mesh");
  {
    MeshResourcePtr r = zk::FindShape(handle);
    {
      zk::NewAssetContainer* shapes = assets_->manager()->FindContainer(&zk::AssetOfShape::kTypeTag);
      zk::SectionScope lock(shapes->lock());
      const zk::AssetBase* a = shapes->Find(handle);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->failure.load(), 0u);
      EXPECT_EQ(a->state.load(), 3u);
    }
    ASSERT_TRUE(r);
    StaticMeshComponent c;
    c.Init(1, nullptr, 0, false, memory::GlobalAllocator());
    c.SetLod(0, r);
    mirra::RenderCommandQueue::Instance().ExecuteAll();
    EXPECT_EQ(c.lods[0].item_count, 2u);
    EXPECT_EQ(c.lods[0].items[1].index_count, 6u);
    EXPECT_EQ(c.local_bounds.max[1], 0.5f);
    EXPECT_NE(r->geometries()[0].input_layouts[0], nullptr);
    ExpectAlbedo(c.lods[0], "the box");
  }
  EXPECT_TRUE(assets_->manager()->Release(&zk::AssetOfShape::kTypeTag, handle));

  const std::vector<uint8_t>* model = File("shape/sample_model.qmdl");
  ASSERT_NE(model, nullptr);
  SkeletalMeshHolder holder;
  ASSERT_TRUE(holder.Load(model->data(), model->size(), memory::GlobalAllocator()));
  mirra::RenderCommandQueue::Instance().ExecuteAll();
  ASSERT_EQ(holder.component.lods[0].item_count, 2u);
  EXPECT_EQ(holder.component.lods[0].items[0].palette, &holder.component.palettes()[0]);
  EXPECT_NE(holder.component.lods[0].items[0].geometry->input_layouts[0], nullptr);  // skinned pairs
  EXPECT_EQ(holder.component.bones()[1].palette_count, 1);
  ExpectAlbedo(holder.component.lods[0], "the model");
}

}  // namespace
}  // namespace qor::gfxt
