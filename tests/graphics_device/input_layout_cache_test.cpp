#include "graphics_device/input_layout_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "formats/shader_container_writer.h"
#include "gfx_fixture.h"
#include "graphics_device/shader.h"
#include "runtime/util/vertex_format.h"

namespace qor::gfx {
namespace {

namespace gpu = host::gpu;

class InputLayouts : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    InitializeInputLayoutCache();
  }
  void TearDown() override {
    for (VertexShaderStage& s : stages_) ReleaseVertexStage(s);
    ReleaseInputLayouts();
    GfxTest::TearDown();
  }
  // A vertex stage whose signature reads the given inputs ("POSITION 0", ...).
  GraphicsShader Stage(const std::vector<std::string>& inputs) {
    std::string text = "stage vs\n";
    for (const std::string& i : inputs) text += "input " + i + "\n";
    formats::ShaderContainerDesc desc;
    EXPECT_TRUE(formats::ParseShaderManifest(text, &desc, nullptr));
    blobs_.push_back(formats::BuildShaderContainer(desc));
    stages_.emplace_back();
    CreateVertexStage(stages_.back(), blobs_.back().data(), blobs_.back().size());
    GraphicsShader pair;
    pair.vertex = &stages_.back();
    return pair;
  }
  static size_t LiveLayouts() {
    size_t n = 0;
    for (const gpu::LiveObject& o : gpu::LiveObjects()) n += o.kind == gpu::ObjectKind::kInputLayout;
    return n;
  }

  std::vector<std::vector<uint8_t>> blobs_;
  std::deque<VertexShaderStage> stages_;  // pairs point into it: no moves
};

void Describe(VertexBuffer& vb, uint32_t mask, uint32_t vertices) {
  vb.vertex_format_mask = mask;
  vb.stride = util::VertexStrideFromFormat(mask);
  vb.byte_size = vb.stride * vertices;
}

TEST_F(InputLayouts, InterleavedBuffer) {
  GraphicsShader shader = Stage({"POSITION 0", "TEXCOORD 0"});
  ASSERT_EQ(shader.vertex->input_mask, 0x9u);
  VertexBuffer vb[1];
  Describe(vb[0], 0x9, 10);
  const InputLayoutRecord* r = GetInputLayout(shader, vb, 1);
  ASSERT_NE(r->layout, nullptr);
  const auto& e = r->layout->elements();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].semantic_name, "POSITION");
  EXPECT_EQ(e[0].input_slot, 0u);
  EXPECT_EQ(e[0].byte_offset, 0u);
  EXPECT_EQ(e[0].format, gpu::Format::kR32G32B32Float);
  EXPECT_EQ(e[1].semantic_name, "TEXCOORD");
  EXPECT_EQ(e[1].input_slot, 0u);
  EXPECT_EQ(e[1].byte_offset, 12u);
  ASSERT_EQ(r->stream_count, 1u);
  EXPECT_EQ(r->streams[0].buffer_index, 0);
  EXPECT_EQ(r->streams[0].stride, 20);
  EXPECT_EQ(r->streams[0].offset_factor, 0);
  EXPECT_EQ(r->format_mask, 0x9u);
  EXPECT_EQ(r->input_mask, 0x9u);
}

TEST_F(InputLayouts, StreamsOneAfterAnother) {
  GraphicsShader shader = Stage({"POSITION 0", "TEXCOORD 0"});
  VertexBuffer vb[1];
  Describe(vb[0], 0x1 | 0x2 | 0x8 | kVertexStreamSplit, 30);
  const InputLayoutRecord* r = GetInputLayout(shader, vb, 1);
  ASSERT_NE(r->layout, nullptr);
  const auto& e = r->layout->elements();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].input_slot, 0u);
  EXPECT_EQ(e[1].input_slot, 1u);
  EXPECT_EQ(e[1].byte_offset, 0u);
  ASSERT_EQ(r->stream_count, 2u);
  EXPECT_EQ(r->streams[0].stride, 12);
  EXPECT_EQ(r->streams[0].offset_factor, 0);
  EXPECT_EQ(r->streams[1].stride, 8);
  EXPECT_EQ(r->streams[1].offset_factor, 16);  // the normal is skipped, its bytes count
  EXPECT_EQ(StreamByteOffset(*r, 0, vb), 0u);
  EXPECT_EQ(StreamByteOffset(*r, 1, vb), 30u * 16u);
}

TEST_F(InputLayouts, HalfFormatsAndSeveralBuffers) {
  GraphicsShader shader = Stage({"POSITION 0", "TEXCOORD 1", "BLENDINDECES 0"});
  VertexBuffer vb[3];
  Describe(vb[0], 0x1 | 0x80000, 4);  // half position
  Describe(vb[1], 0x4, 4);             // colour only: the stage reads nothing of it
  Describe(vb[2], 0x8 | 0x10 | 0x400 | 0x10000, 4);
  const InputLayoutRecord* r = GetInputLayout(shader, vb, 3);
  const auto& e = r->layout->elements();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].format, gpu::Format::kR16G16B16A16Float);
  EXPECT_EQ(e[1].semantic_index, 1u);
  EXPECT_EQ(e[1].format, gpu::Format::kR16G16Float);
  EXPECT_EQ(e[1].input_slot, 1u);
  EXPECT_EQ(e[1].byte_offset, 4u);
  EXPECT_EQ(e[2].semantic_name, "BLENDINDECES");
  EXPECT_EQ(e[2].byte_offset, 8u);
  ASSERT_EQ(r->stream_count, 2u);
  EXPECT_EQ(r->streams[0].buffer_index, 0);
  EXPECT_EQ(r->streams[1].buffer_index, 2);
  EXPECT_EQ(r->streams[1].stride, 12);
}

TEST_F(InputLayouts, EqualKeysShareOneRecordAndEmptyInputsGetTheEmptyRecord) {
  GraphicsShader shader = Stage({"POSITION 0", "TEXCOORD 0"});
  VertexBuffer a[1], b[1];
  Describe(a[0], 0x9, 10);
  Describe(b[0], 0x9, 99);
  const InputLayoutRecord* first = GetInputLayout(shader, a, 1);
  const size_t layouts = LiveLayouts();
  EXPECT_EQ(GetInputLayout(shader, b, 1), first);
  EXPECT_EQ(LiveLayouts(), layouts);
  // The same stage mask from another stage object shares the record too.
  GraphicsShader twin = Stage({"TEXCOORD 0", "POSITION 0"});
  EXPECT_EQ(GetInputLayout(twin, a, 1), first);

  const InputLayoutRecord* empty = GetInputLayout(shader, a, 0);
  VertexBuffer zero[1];
  EXPECT_EQ(GetInputLayout(shader, zero, 1), empty);
  EXPECT_EQ(empty->layout, nullptr);
  EXPECT_EQ(empty->stream_count, 0u);
  EXPECT_NE(empty, first);
}

TEST_F(InputLayouts, RecordsStayPutAsTheCacheGrows) {
  GraphicsShader shader = Stage({"POSITION 0"});
  std::vector<const InputLayoutRecord*> records;
  std::vector<gpu::InputLayout*> layouts;
  for (uint32_t i = 0; i < 600; ++i) {
    VertexBuffer vb[2];
    Describe(vb[0], 0x1, 3);
    Describe(vb[1], 0x4 | (i << 21), 3);  // unused high bits make each key distinct
    records.push_back(GetInputLayout(shader, vb, 2));
    layouts.push_back(records.back()->layout);
  }
  EXPECT_EQ(CachedInputLayoutCount(), 600u);
  for (uint32_t i = 0; i < 600; ++i) {
    VertexBuffer vb[2];
    Describe(vb[0], 0x1, 3);
    Describe(vb[1], 0x4 | (i << 21), 3);
    ASSERT_EQ(GetInputLayout(shader, vb, 2), records[i]) << i;
    EXPECT_EQ(records[i]->layout, layouts[i]);
    EXPECT_EQ(records[i]->format_mask, 0x5u | (i << 21));
  }
}

TEST_F(InputLayouts, ConcurrentRequestsAgree) {
  GraphicsShader shader = Stage({"POSITION 0", "NORMAL 0"});
  constexpr int kThreads = 4;
  constexpr uint32_t kKeys = 40;
  std::vector<const InputLayoutRecord*> got(kThreads * kKeys);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      for (uint32_t k = 0; k < kKeys; ++k) {
        VertexBuffer vb[1];
        Describe(vb[0], 0x3 | (k << 21), 5);
        got[t * kKeys + k] = GetInputLayout(shader, vb, 1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (uint32_t k = 0; k < kKeys; ++k)
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t * kKeys + k], got[k]);
  EXPECT_EQ(CachedInputLayoutCount(), kKeys);
}

}  // namespace
}  // namespace qor::gfx
