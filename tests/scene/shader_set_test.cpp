#include "scene/display/shader_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/qarc_writer.h"
#include "formats/shader_container_writer.h"
#include "formats/shader_set_writer.h"
#include "formats/word_store.h"
#include "graphics_device/gfx_fixture.h"
#include "runtime/memory/allocator.h"
#include "runtime/name_hash.h"
#include "scene/meshes/material.h"

namespace qor::gfxt {
namespace {

std::vector<uint8_t> Shader(uint8_t stage, uint32_t id, std::vector<std::pair<std::string, uint32_t>> cbuffers = {}) {
  formats::ShaderContainerDesc d;
  d.stage = stage;
  d.id = id;
  d.name = "S" + std::to_string(id);
  if (stage == 0) {
    d.inputs.push_back({"POSITION", 0, 0, 3, 0x7});
    d.outputs.push_back({"SV_Position", 0, 0, 3, 0xF});
  } else if (stage == 1) {
    d.inputs.push_back({"SV_Position", 0, 0, 3, 0xF});
    d.outputs.push_back({"SV_Target", 0, 0, 3, 0xF});
  } else {
    d.threads[0] = d.threads[1] = d.threads[2] = 1;
  }
  for (const auto& [name, slot] : cbuffers) {
    d.constant_buffers.push_back({name, 16, 0, {}});
    d.bindings.push_back({name, 0, slot, 1, 0});
  }
  return formats::BuildShaderContainer(d);
}
std::vector<uint8_t> Vs(uint32_t id) { return Shader(0, id); }
std::vector<uint8_t> Ps(uint32_t id) { return Shader(1, id); }

std::vector<uint8_t> Set(uint32_t id, std::map<uint32_t, std::vector<uint8_t>> blobs, std::vector<uint32_t> values = {},
                         std::vector<uint8_t> modes = {0, 0, 0, 0, 0}, uint32_t flags = 0) {
  formats::ShaderSetDesc d;
  d.id = id;
  for (int i = 0; i < 5; ++i) d.modes[i] = modes[i];
  d.flags = flags;
  d.values = std::move(values);
  for (auto& [slot, blob] : blobs) d.blobs[slot] = std::move(blob);
  return formats::BuildShaderSetImage(d);
}

std::vector<uint8_t> Archive(const std::vector<std::vector<uint8_t>>& entries) {
  formats::QarcWriter w;
  for (size_t i = 0; i < entries.size(); ++i) w.Add(static_cast<uint32_t>(i + 1), 0, entries[i], "e" + std::to_string(i));
  return w.Build();
}

// The loaders own their images: blocks of the global allocator.
void* Global(const std::vector<uint8_t>& bytes) {
  void* p = memory::Allocate(bytes.size());
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

class ShaderSetTest : public gfx::GfxTest {
 protected:
  void TearDown() override {
    ReleaseShaderSets();
    GfxTest::TearDown();
  }
  void Load(const std::vector<std::vector<uint8_t>>& base, const std::vector<std::vector<uint8_t>>& material,
            const std::vector<uint8_t>& compute = Archive({})) {
    const std::vector<uint8_t> b = Archive(base), m = Archive(material);
    LoadBaseShaderSets(Global(b), b.size());
    LoadMaterialShaderSets(Global(m), m.size());
    LoadComputeShaders(Global(compute), compute.size());
    BuildShaderSetTables();
  }
  // The base fallbacks: rigid (vertex and pixel), skinned (vertex), instanced (both).
  static std::vector<std::vector<uint8_t>> Fallbacks() {
    return {Set(kFallbackRigidSet, {{0, Vs(1)}, {1, Ps(2)}}), Set(kFallbackSkinnedSet, {{0, Vs(3)}}),
            Set(kFallbackInstancedSet, {{0, Vs(4)}, {1, Ps(5)}})};
  }
};

TEST_F(ShaderSetTest, MaterialSetsTakeMissingStagesFromTheFallbacks) {
  Load(Fallbacks(), {Set(0x100, {{0, Vs(10)}, {1, Ps(11)}, {4, Vs(12)}, {8, Vs(13)}, {9, Ps(14)}}),
                     Set(0x200, {{0, Vs(20)}, {2, Vs(21)}, {7, Ps(22)}, {14, Ps(23)}, {16, Ps(24)}})});
  ShaderSet* rigid_fb = FindShaderSet(kFallbackRigidSet);
  ShaderSet* skinned_fb = FindShaderSet(kFallbackSkinnedSet);
  ShaderSet* instanced_fb = FindShaderSet(kFallbackInstancedSet);
  ASSERT_NE(rigid_fb, nullptr);
  ASSERT_EQ(rigid_fb->rigid.size(), 1u);
  EXPECT_EQ(skinned_fb->rigid[0].pixel, nullptr);  // a base set without a pixel blob
  ShaderSet* s = FindShaderSet(0x100);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->rigid.size(), 7u);
  const gfx::GraphicsShader* r = s->rigid.data();
  gfx::VertexShaderStage* a = r[0].vertex;
  gfx::PixelShaderStage* p1 = r[0].pixel;
  ASSERT_NE(a, nullptr);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(r[1].vertex, a);
  EXPECT_EQ(r[1].pixel, nullptr);  // slot 6 absent
  for (int i : {2, 3, 6}) EXPECT_EQ(r[i].vertex, rigid_fb->rigid[0].vertex) << i;
  EXPECT_EQ(r[3].pixel, rigid_fb->rigid[0].pixel);
  EXPECT_EQ(r[4].pixel, p1);  // slot 14 absent: slot 1
  EXPECT_EQ(r[5].pixel, nullptr);
  EXPECT_EQ(r[6].pixel, nullptr);  // depth only

  ASSERT_TRUE(s->has_skinned());
  const gfx::GraphicsShader* k = s->skinned.data();
  EXPECT_NE(k[0].vertex, a);
  EXPECT_EQ(k[0].pixel, p1);
  for (int i : {2, 3, 6}) EXPECT_EQ(k[i].vertex, skinned_fb->rigid[0].vertex) << i;
  EXPECT_EQ(k[3].pixel, rigid_fb->rigid[0].pixel);

  ASSERT_TRUE(s->has_instanced());
  const gfx::GraphicsShader* n = s->instanced.data();
  ASSERT_NE(n[0].pixel, nullptr);
  EXPECT_NE(n[0].pixel, p1);
  for (int i : {2, 3, 6}) EXPECT_EQ(n[i].vertex, instanced_fb->rigid[0].vertex) << i;
  EXPECT_EQ(n[3].pixel, instanced_fb->rigid[0].pixel);
  EXPECT_EQ(n[4].pixel, n[0].pixel);  // slot 15 absent: slot 9
  EXPECT_EQ(n[5].vertex, nullptr);
  EXPECT_EQ(n[5].pixel, nullptr);
  EXPECT_EQ(n[6].pixel, nullptr);

  // Own stages win over the fallbacks; without vertex C or E there is no such table.
  ShaderSet* own = FindShaderSet(0x200);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->has_skinned());
  EXPECT_FALSE(own->has_instanced());
  EXPECT_NE(own->rigid[2].vertex, rigid_fb->rigid[0].vertex);
  EXPECT_EQ(own->rigid[2].pixel, nullptr);  // slot 3 absent: no fallback for it
  EXPECT_NE(own->rigid[3].pixel, rigid_fb->rigid[0].pixel);
  EXPECT_NE(own->rigid[4].pixel, nullptr);
  EXPECT_NE(own->rigid[5].pixel, nullptr);
  EXPECT_EQ(own->rigid[6].vertex, own->rigid[2].vertex);
}

TEST_F(ShaderSetTest, MaterialSetHidesTheBaseSetOfItsIdAndModesSetTheShadowFlag) {
  Load({Set(0x777, {{0, Vs(1)}}), Set(0x778, {{0, Vs(2)}}, {}, {0, 2, 0, 0, 0}, 0x10)},
       {Set(0x777, {{0, Vs(3)}}, {7, 8, 9}, {1, 0, 3, 4, 5}, 0x1)});
  ShaderSet* s = FindShaderSet(0x777);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->rigid.size(), 7u);  // the material set
  ASSERT_EQ(s->values.size(), 3u);
  EXPECT_EQ(s->values[2], 9u);
  EXPECT_EQ(s->kind(), 1u);
  EXPECT_EQ(s->mode[4], 5u);
  EXPECT_EQ(s->flags, 0x1u | kShaderSetNoShadow);  // mode 0 is not 0
  ShaderSet* base = FindShaderSet(0x778);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->flags, 0x10u | kShaderSetNoShadow);  // mode 1 is 2 or more
  EXPECT_EQ(BaseShaderSetCount(), 2u);
  EXPECT_EQ(MaterialShaderSetCount(), 1u);
}

TEST_F(ShaderSetTest, LookUpsOfAbsentIdsEndAtTheProbeBound) {
  // Four sets in a table of four: ids 0x10, 0x20, 0x30 probe from slot 0 (longest probe
  // 3), 0x3 sits in slot 3.
  Load({Set(0x10, {{0, Vs(1)}}), Set(0x20, {{0, Vs(2)}}), Set(0x30, {{0, Vs(3)}}), Set(0x3, {{0, Vs(4)}})}, {});
  for (uint32_t id : {0x10u, 0x20u, 0x30u, 0x3u}) {
    ASSERT_NE(FindShaderSet(id), nullptr) << id;
    EXPECT_EQ(FindShaderSet(id)->id, id);
  }
  for (uint32_t id : {0x40u, 0x0u, 0x13u, 0xFFFFFFFFu}) EXPECT_EQ(FindShaderSet(id), nullptr) << id;
  EXPECT_EQ(FindComputeShader(0x10), nullptr);
}

TEST_F(ShaderSetTest, ComputeShadersAreKeyedByTheirNameWithoutTheLastExtension) {
  formats::QarcWriter w;
  w.Add(1, 0, Shader(2, 1), "blur.cs.hshb");
  w.Add(2, 0, Shader(2, 2), "reduce");
  const std::vector<uint8_t> compute = w.Build();
  Load({}, {}, compute);
  EXPECT_EQ(ComputeShaderCount(), 2u);
  gfx::ComputeShader* blur = FindComputeShader(util::NameHash("blur.cs"));
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->id, util::NameHash("blur.cs"));
  EXPECT_NE(blur->shader, nullptr);
  EXPECT_NE(FindComputeShader(util::NameHash("reduce")), nullptr);
  EXPECT_EQ(FindComputeShader(util::NameHash("blur.cs.hshb")), nullptr);
}

TEST_F(ShaderSetTest, MalformedSetImagesMakeNoSet) {
  const std::vector<uint8_t> good = Set(0x1, {{0, Vs(1)}, {1, Ps(2)}}, {5});
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> image = Set(0x2, {{0, Vs(3)}, {1, Ps(4)}}, {5});
    formats::PutU32(image, at, v);
    return image;
  };
  const std::vector<uint8_t> bad[] = {
      std::vector<uint8_t>(good.begin(), good.begin() + 0xB7),  // shorter than the header
      patched(0x1C, 0xFFFFFFFFu),                               // value count past the end
      patched(0x1C, 2 + static_cast<uint32_t>((good.size() - 0xB8) / 4)),
      patched(0x20 + 8 * 1, 0xFFFFFFF0u),                       // offset + size wraps in 32 bits
      patched(0x20 + 8 * 1 + 4, 0x10000),                       // size past the end
      Set(0x3, {{1, Ps(5)}}),                                   // no vertex A
  };
  for (const std::vector<uint8_t>& image : bad) {
    Load({image, good}, {image});
    EXPECT_EQ(BaseShaderSetCount(), 1u);
    EXPECT_EQ(MaterialShaderSetCount(), 0u);
    EXPECT_NE(FindShaderSet(0x1), nullptr);
    EXPECT_EQ(FindShaderSet(0x2), nullptr);
    EXPECT_EQ(FindShaderSet(0x3), nullptr);
    ReleaseShaderSets();
  }
  // An image that is no archive makes nothing.
  const std::vector<uint8_t> junk = {'n', 'o', 'p', 'e'};
  EXPECT_FALSE(LoadBaseShaderSets(Global(junk), junk.size()));
  BuildShaderSetTables();
  EXPECT_EQ(FindShaderSet(0x1), nullptr);
}

TEST_F(ShaderSetTest, MaterialsBindTheConstantSlotsTheirSetReflects) {
  Load({}, {Set(0x50,
                {{0, Shader(0, 1, {{"ViewParameters", 0}, {"PrimitiveParameters", 1}})},
                 {1, Shader(1, 2, {{"Other", 0}, {"MaterialParameters", 3}})}}),
            Set(0x51, {{0, Vs(3)}})});
  uint8_t uses = 0;
  Material m;
  m.uses_constants = &uses;
  m.BindShaderSet(FindShaderSet(0x50));
  EXPECT_EQ(m.shader_set, FindShaderSet(0x50));
  EXPECT_EQ(m.vertex.constant_slots[Material::kViewSlot], 0);
  EXPECT_EQ(m.vertex.constant_slots[Material::kPrimitiveSlot], 1);
  EXPECT_EQ(m.vertex.constant_slots[Material::kMaterialSlot], Material::kUnbound);
  EXPECT_EQ(m.pixel.constant_slots[Material::kMaterialSlot], 3);
  EXPECT_EQ(m.pixel.constant_slots[Material::kViewSlot], Material::kUnbound);
  EXPECT_EQ(uses, 1);

  // A set without the names resets the vertex slots; a null set binds nothing and
  // leaves the byte alone.
  Material plain;
  uses = 7;
  plain.uses_constants = &uses;
  plain.BindShaderSet(nullptr);
  for (uint8_t slot : plain.vertex.constant_slots) EXPECT_EQ(slot, Material::kUnbound);
  for (uint8_t slot : plain.pixel.constant_slots) EXPECT_EQ(slot, Material::kUnbound);
  EXPECT_EQ(uses, 7);
  m.BindShaderSet(FindShaderSet(0x51));
  EXPECT_EQ(m.vertex.constant_slots[Material::kViewSlot], Material::kUnbound);

  // From a material record: an unknown set id binds nothing.
  float data[32];
  for (int i = 0; i < 32; ++i) data[i] = static_cast<float>(i);
  Material recorded;
  recorded.SetupFromRecord(9, 0x50, data);
  EXPECT_EQ(recorded.id, 9u);
  EXPECT_EQ(recorded.shader_set, FindShaderSet(0x50));
  EXPECT_EQ(recorded.pixel.constant_slots[Material::kMaterialSlot], 3);
  EXPECT_EQ(recorded.constants.data.values[31], 31.0f);
  recorded.SetupFromRecord(9, 0xDEAD, data);
  EXPECT_EQ(recorded.shader_set, nullptr);
}

}  // namespace
}  // namespace qor::gfxt

namespace qor::gfxt {
namespace {

TEST(ShaderSetManifest, StatementsAndTheirErrors) {
  struct Case {
    const char* text;
    const char* error;  // empty: parses
  };
  const Case cases[] = {
      {"set 0x10\nmodes 1 2 3 4 5\nflags 8\nvalues 1 0x2\nvalues 3\nslot 16 a.shd # last slot\n", ""},
      {"modes 0 0 0 0 0\n", "line 0: no set id"},
      {"set 0x10\nslot 17 a.shd\n", "line 2: bad slot"},
      {"set 0x10\nmodes 0 0 256 0 0\n", "line 2: bad mode"},
      {"set 0x10\nvalues 1 x\n", "line 2: bad value"},
      {"set 0x10\nshader a.shd\n", "line 2: unknown statement shader"},
  };
  for (const Case& c : cases) {
    formats::ShaderSetManifest m;
    std::string error;
    EXPECT_EQ(formats::ParseShaderSetManifest(c.text, &m, &error), c.error[0] == '\0') << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  formats::ShaderSetManifest m;
  std::string error;
  ASSERT_TRUE(formats::ParseShaderSetManifest(cases[0].text, &m, &error));
  EXPECT_EQ(m.desc.values, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(m.desc.modes[4], 5);
  EXPECT_EQ(m.slot_sources[16], "a.shd");

  // Compiling names the shader manifest that could not be read.
  std::vector<uint8_t> image;
  const formats::ShaderSourceReader none = [](const std::string&, std::string*) { return false; };
  EXPECT_FALSE(formats::CompileShaderSetManifest("set 1\nslot 0 missing.shd\n", none, &image, &error));
  EXPECT_EQ(error, "cannot read missing.shd");
}

}  // namespace
}  // namespace qor::gfxt
