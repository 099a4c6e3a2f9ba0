#include "scene/display/scene_display_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/fake_engine.h"
#include "formats/program_file.h"
#include "formats/shader_set_writer.h"
#include "graphics_device/device_binding.h"
#include "graphics_device/frame_submission.h"
#include "graphics_device/graphics_device.h"
#include "graphics_device/window_mode.h"
#include "host/gpu/swap_chain.h"
#include "host/gpu/testing.h"
#include "mkdisc/disc_builder.h"
#include "runtime/name_hash.h"
#include "sample_disc_display.h"
#include "scene/display/shader_set.h"

namespace zk {
namespace {

using namespace sample_disc;

// Set ids of every set manifest the sample's shader archive lists name.
std::vector<uint32_t> SampleSetIds() {
  std::vector<uint32_t> ids;
  for (const char* list : {"gfxShaders.qarc.list", "gfxUserShaders.qarc.list"}) {
    std::ifstream in(SampleFolder() / "shaders" / list);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::ifstream manifest(SampleFolder() / "shaders" / line);
      std::ostringstream text;
      text << manifest.rdbuf();
      if (formats::IsProgramFile(text.str())) {
        std::vector<formats::ProgramFileEntry> entries;
        std::string error;
        EXPECT_TRUE(formats::CompileProgramFile(text.str(), &entries, &error)) << line << ": " << error;
        for (const formats::ProgramFileEntry& e : entries) {
          uint32_t id = 0;
          if (e.name.ends_with(".hset") && e.bytes.size() >= 12) std::memcpy(&id, e.bytes.data() + 8, 4);
          if (id != 0) ids.push_back(id);
        }
        continue;
      }
      formats::ShaderSetManifest parsed;
      std::string error;
      EXPECT_TRUE(formats::ParseShaderSetManifest(text.str(), &parsed, &error)) << line << ": " << error;
      ids.push_back(parsed.desc.id);
    }
  }
  return ids;
}

class SceneDisplayServicesTest : public SampleDiscDeviceTest {};

TEST_F(SceneDisplayServicesTest, DisplayStepBuildsTheSampleSetsAndThePresentCopyDraws) {
  SceneDisplayServices display;
  testing::TestEngine engine(&scheme_);
  engine.set_display_services(&display);
  engine.InitDisplay();

  const std::vector<uint32_t> ids = SampleSetIds();
  ASSERT_GE(ids.size(), 7u);
  for (uint32_t id : ids) EXPECT_NE(qor::gfxt::FindShaderSet(id), nullptr) << std::hex << id;
  EXPECT_NE(qor::gfxt::FindComputeShader(qor::util::NameHash("luminance_reduce_cs")), nullptr);
  // The sample material borrows its depth-only rigid stage from the fallback.
  const qor::gfxt::ShaderSet* material = qor::gfxt::FindShaderSet(0x6C1D2A4F);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->rigid[2].vertex, qor::gfxt::FindShaderSet(qor::gfxt::kFallbackRigidSet)->rigid[0].vertex);
  ASSERT_TRUE(material->has_skinned());

  // A render size other than the back buffer's: the frame is copied with the sets' shaders.
  qor::gfx::GlobalWindowModes().ResizeSwapChain(qor::gfx::DeviceWindowModeHost(), {160, 120}, {192, 108}, false);
  ASSERT_EQ(qor::gfx::Gfx().output_target, &qor::gfx::Gfx().offscreen);
  gpu::testing::SetCapture(true);
  qor::gfx::SubmitFrame(0, 0);
  qor::gfx::SubmitFrame(0, 0);
  qor::gfx::FlushAndWait();
  const qor::gfxt::ShaderSet* draw = qor::gfxt::FindShaderSet(qor::gfxt::kPresentCopyDrawSet);
  ASSERT_NE(draw, nullptr);
  int copies = 0;
  for (const gpu::CapturedCall& c : qor::gfx::Gfx().immediate->TakeCapture()) {
    if (c.kind != gpu::CallKind::kDrawIndexed) continue;
    EXPECT_FALSE(c.dropped) << "the reference device refused the present copy";
    ASSERT_NE(c.state, nullptr);
    EXPECT_EQ(c.state->shader[0], draw->rigid[0].vertex->shader->serial());
    EXPECT_EQ(c.state->shader[1], draw->rigid[0].pixel->shader->serial());
    EXPECT_NE(c.state->input_layout, 0u);
    ++copies;
  }
  EXPECT_GE(copies, 1);
  EXPECT_TRUE(gpu::testing::Diagnostics().empty());

  engine.ShutdownDisplay();
  EXPECT_EQ(qor::gfxt::FindShaderSet(qor::gfxt::kPresentCopyDrawSet), nullptr);
  EXPECT_FALSE(qor::gfx::Gfx().copy_ready);
}

TEST_F(SceneDisplayServicesTest, ARejectedShaderThrowsItsCodeAndLeavesNoSets) {
  SceneDisplayServices display;
  zk::ShaderArchives archives;
  for (uint32_t i = 0; i < 3; ++i) archives.data[i] = scheme_.GetShaderArchive(i, &archives.size[i]);
  gpu::testing::FailNext(gpu::Call::kCreateShader, gpu::kInvalidArg);
  EXPECT_THROW(display.InitDisplay(archives), int32_t);
  EXPECT_EQ(qor::gfxt::FindShaderSet(qor::gfxt::kPresentCopyDrawSet), nullptr);
  EXPECT_EQ(qor::gfxt::BaseShaderSetCount(), 0u);
  display.InitDisplay(archives);  // and the next attempt works
  EXPECT_NE(qor::gfxt::FindShaderSet(qor::gfxt::kPresentCopyDrawSet), nullptr);
}

}  // namespace
}  // namespace zk
