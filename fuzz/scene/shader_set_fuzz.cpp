// Shader-set archives through the start-up loaders on the reference device. The first
// byte picks the loader: base sets, material sets (over a fixed base archive giving the
// fallbacks) or compute shaders. Whatever an archive holds, the loaders make at most one
// set per entry, every set they make draws with a vertex stage, each pair names only
// stages the device made, look-ups find what was made, and releasing the sets frees the
// images and leaves nothing on the device.
#include <cstring>
#include <vector>

#include "mesh_setup.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"

namespace {

using namespace qor::gfxt;

void CheckPairs(const qor::util::AllocatedArray<qor::gfx::GraphicsShader>& pairs) {
  for (const qor::gfx::GraphicsShader& p : pairs) {
    if (p.vertex != nullptr) FUZZ_CHECK(p.vertex->shader != nullptr);
    if (p.pixel != nullptr) FUZZ_CHECK(p.pixel->shader != nullptr);
  }
}

void CheckSet(uint32_t id, bool material) {
  const ShaderSet* set = FindShaderSet(id);
  if (set == nullptr) return;  // hidden by a material set of the same id, or not sound
  FUZZ_CHECK(set->id == id);
  // Base sets hold one rigid pair, material sets seven; in the material run only the
  // fixed base sets' ids can still name a base set.
  const bool fallback = id == kFallbackRigidSet || id == kFallbackSkinnedSet || id == kFallbackInstancedSet;
  if (!material) FUZZ_CHECK(set->rigid.size() == 1u);
  if (material && !fallback) FUZZ_CHECK(set->rigid.size() == kShaderPairCount);
  FUZZ_CHECK(!set->rigid.empty() && set->rigid[0].vertex != nullptr);
  CheckPairs(set->rigid);
  CheckPairs(set->skinned);
  CheckPairs(set->instanced);
  if (set->has_skinned()) FUZZ_CHECK(set->skinned[0].vertex != nullptr);
}

// Entry ids of the sets and the name hashes of the compute shaders an archive holds,
// read from a copy of the same bytes.
struct Entries {
  uint32_t count = 0;
  std::vector<uint32_t> set_ids;
  std::vector<uint32_t> compute_ids;
};

Entries ReadEntries(const uint8_t* data, size_t size) {
  Entries out;
  std::vector<uint8_t> copy(data, data + size);
  qor::util::ArchiveReader reader;
  if (copy.empty() || !reader.Open(copy.data(), copy.size())) return out;
  out.count = reader.GetEntryCount();
  for (uint32_t i = 0; i < out.count && i < 64; ++i) {
    uint32_t entry_size = 0;
    const auto* entry = static_cast<const uint8_t*>(reader.GetEntryData(i, &entry_size));
    if (entry != nullptr && entry_size >= 0x0C) {
      uint32_t id;
      std::memcpy(&id, entry + 0x08, 4);
      out.set_ids.push_back(id);
    }
    const char* name = reader.GetEntryName(i);
    std::string stem(name != nullptr ? name : "");
    if (stem.size() > 64) stem.resize(64);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    if (entry != nullptr) out.compute_ids.push_back(qor::util::NameHash(stem.c_str()));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint32_t which = c.Byte() % 3;
  const Entries entries = ReadEntries(c.rest(), c.rest_size());
  static const std::vector<uint8_t> base = formats::FixtureBaseSetArchive();

  fuzz::ReferenceDevice& device = fuzz::ReferenceDevice::Get();
  device.Bind();
  void* image = fuzz::GlobalCopy(c.rest(), c.rest_size());
  bool thrown = false;
  try {
    if (which == 0) {
      LoadBaseShaderSets(image, c.rest_size());
    } else if (which == 1) {
      FUZZ_CHECK(LoadBaseShaderSets(fuzz::GlobalCopy(base.data(), base.size()), base.size()));
      LoadMaterialShaderSets(image, c.rest_size());
    } else {
      LoadComputeShaders(image, c.rest_size());
    }
  } catch (int32_t code) {
    FUZZ_CHECK(code < 0);
    thrown = true;
  }
  BuildShaderSetTables();
  if (which == 0) {
    FUZZ_CHECK(BaseShaderSetCount() <= entries.count && MaterialShaderSetCount() == 0);
  } else if (which == 1) {
    FUZZ_CHECK(BaseShaderSetCount() == 3 && MaterialShaderSetCount() <= entries.count);
  } else {
    FUZZ_CHECK(ComputeShaderCount() <= entries.count && BaseShaderSetCount() == 0);
  }
  if (which != 2) {
    for (uint32_t id : entries.set_ids) CheckSet(id, which == 1);
  } else if (!thrown && ComputeShaderCount() == entries.compute_ids.size()) {
    for (uint32_t id : entries.compute_ids) {
      const qor::gfx::ComputeShader* shader = FindComputeShader(id);
      FUZZ_CHECK(shader != nullptr && shader->id == id);
    }
  }
  ReleaseShaderSets();
  qor::gfx::ShutdownReleaseRing(qor::gfx::GlobalReleaseRing());
  device.Unbind();
  device.EndInput();
  return 0;
}
