// Bindings checked against shader reflection, and what draw and dispatch snapshots keep:
// each bound stage's container id, the bound constant bytes, indirect argument offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "formats/shader_container_writer.h"

namespace host::gpu {
namespace {

constexpr uint32_t kProgramId = 0x5EED1234;

class ReflectionBindingTest : public DeviceTest {
 public:
  void SetUp() override {
    DeviceTest::SetUp();
    formats::ShaderContainerDesc d;
    d.stage = 2;
    d.id = kProgramId;
    d.name = "BindingsCS";
    d.constant_buffers.push_back({"Params", 32, 0, {}});
    d.bindings = {{"Params", 0, 0, 1, 0}, {"Source", 2, 0, 1, 4}, {"Linear", 3, 0, 1, 0}, {"Out", 6, 0, 1, 0}};
    d.threads[0] = 64;
    const std::vector<uint8_t> code = formats::BuildShaderContainer(d);
    ASSERT_EQ(device_->CreateComputeShader(code.data(), code.size(), &cs_), kOk);
    const float params[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cb_ = MakeBuffer(32, kBindConstantBuffer, 0, 0, params);
    small_cb_ = MakeBuffer(16, kBindConstantBuffer);
    texture_ = MakeTexture(Desc2D(Format::kR8G8B8A8Unorm, 2, 2));
    ASSERT_EQ(device_->CreateShaderResourceView(texture_, nullptr, &srv_), kOk);
    SamplerDesc sd;
    ASSERT_EQ(device_->CreateSamplerState(sd, &sampler_), kOk);
    out_ = MakeBuffer(64, kBindUnorderedAccess, kMiscBufferStructured, 16);
    ViewDesc vd;
    vd.dimension = ViewDimension::kBuffer;
    vd.element_count = 4;
    ASSERT_EQ(device_->CreateUnorderedAccessView(out_, &vd, &uav_), kOk);
    const uint32_t args[6] = {9, 9, 9, 1, 1, 1};
    args_ = MakeBuffer(24, kBindUnorderedAccess, kMiscDrawIndirectArgs, 0, args);
  }
  void TearDown() override {
    context_->ClearState();
    for (Object* o : std::initializer_list<Object*>{cs_, cb_, small_cb_, texture_, srv_, sampler_, out_, uav_, args_}) {
      if (o) o->Release();
    }
    DeviceTest::TearDown();
  }
  // Binds everything the shader reflects, then undoes one binding by name.
  void Bind(const std::string& omit) {
    context_->ClearState();
    context_->CSSetShader(cs_);
    Buffer* cb = omit == "small cbuffer" ? small_cb_ : omit == "cbuffer" ? nullptr : cb_;
    context_->SetConstantBuffers(Stage::kCompute, 0, 1, &cb);
    ShaderResourceView* srv = omit == "resource" ? nullptr : srv_;
    context_->SetShaderResources(Stage::kCompute, 0, 1, &srv);
    SamplerState* s = omit == "sampler" ? nullptr : sampler_;
    context_->SetSamplers(Stage::kCompute, 0, 1, &s);
    UnorderedAccessView* u = omit == "uav" ? nullptr : uav_;
    uint32_t keep = 0xFFFFFFFFu;
    context_->CSSetUnorderedAccessViews(0, 1, &u, &keep);
  }

  ComputeShader* cs_ = nullptr;
  Buffer *cb_ = nullptr, *small_cb_ = nullptr, *out_ = nullptr, *args_ = nullptr;
  Texture* texture_ = nullptr;
  ShaderResourceView* srv_ = nullptr;
  SamplerState* sampler_ = nullptr;
  UnorderedAccessView* uav_ = nullptr;
};

TEST_F(ReflectionBindingTest, EveryReflectedBindingMustBeBoundButTheCallStillRuns) {
  struct Case {
    const char* omit;
    const char* binding;  // named in the diagnostic, null: none expected
  };
  for (const Case& c : {Case{"", nullptr}, Case{"cbuffer", "Params"}, Case{"small cbuffer", "Params"},
                        Case{"resource", "Source"}, Case{"sampler", "Linear"}, Case{"uav", "Out"}}) {
    testing::ClearDiagnostics();
    Bind(c.omit);
    const uint64_t before = context_->dispatch_count();
    context_->Dispatch(1, 1, 1);
    EXPECT_EQ(context_->dispatch_count(), before + 1) << c.omit;
    const std::vector<Diagnostic> d = testing::Diagnostics();
    if (c.binding == nullptr) {
      EXPECT_TRUE(d.empty()) << d.front().message;
    } else {
      ASSERT_EQ(d.size(), 1u) << c.omit;
      EXPECT_EQ(d[0].rule, Rule::kBinding);
      EXPECT_NE(d[0].message.find(c.binding), std::string::npos) << d[0].message;
    }
  }
  testing::ClearDiagnostics();
}

TEST_F(ReflectionBindingTest, SnapshotsKeepContainerIdsConstantBytesAndIndirectOffsets) {
  testing::SetCapture(true);
  Bind("");
  context_->Dispatch(1, 1, 1);
  testing::SetCaptureConstants(true);
  context_->DispatchIndirect(args_, 12);
  const std::vector<CapturedCall> calls = context_->TakeCapture();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].state->shader_container[2], kProgramId);
  EXPECT_EQ(calls[0].state->shader_container[0], 0u);
  EXPECT_TRUE(calls[0].state->constant_bytes[2][0].empty());  // constants off
  ASSERT_EQ(calls[1].state->constant_bytes[2][0].size(), 32u);
  float first = 0;
  std::memcpy(&first, calls[1].state->constant_bytes[2][0].data() + 28, 4);
  EXPECT_EQ(first, 8.0f);
  EXPECT_EQ(calls[1].kind, CallKind::kDispatchIndirect);
  EXPECT_EQ(calls[1].byte_offset, 12u);
  EXPECT_EQ(calls[1].args[0], 1u);
}

TEST_F(ReflectionBindingTest, AKernelsWritesReachALaterCopy) {
  // The kernel stands in for the program: it writes the group counts and the first
  // constant into the unordered view, offset by the view's first element.
  testing::SetComputeKernel(kProgramId, [](const KernelViews& v) {
    ASSERT_GE(v.unordered[0].size, 16u);
    ASSERT_EQ(v.constants[0].size, 32u);
    uint32_t words[4] = {v.groups[0], v.groups[1], v.groups[2], 0};
    std::memcpy(&words[3], v.constants[0].data, 4);
    std::memcpy(v.unordered[0].data, words, sizeof words);
  });
  Buffer* copy = MakeBuffer(64, kBindShaderResource, kMiscBufferStructured, 16);
  ASSERT_NE(copy, nullptr);
  ViewDesc vd;
  vd.dimension = ViewDimension::kBuffer;
  vd.first_element = 1;
  vd.element_count = 3;
  UnorderedAccessView* offset_view = nullptr;
  ASSERT_EQ(device_->CreateUnorderedAccessView(out_, &vd, &offset_view), kOk);
  Bind("");
  uint32_t keep = 0xFFFFFFFFu;
  context_->CSSetUnorderedAccessViews(0, 1, &offset_view, &keep);
  context_->Dispatch(3, 2, 1);
  context_->CopyResource(copy, out_);
  testing::SetComputeKernel(kProgramId, {});
  context_->Dispatch(7, 7, 7);  // removed: writes nothing
  const std::vector<uint8_t> bytes = testing::ReadSubresource(copy, 0);
  uint32_t words[4];
  std::memcpy(words, bytes.data() + 16, sizeof words);
  float param = 0;
  std::memcpy(&param, &words[3], 4);
  EXPECT_EQ(words[0], 3u);
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[2], 1u);
  EXPECT_EQ(param, 1.0f);
  const std::vector<uint8_t> now = testing::ReadSubresource(out_, 0);
  std::memcpy(words, now.data() + 16, sizeof words);
  EXPECT_EQ(words[0], 3u);
  context_->ClearState();
  offset_view->Release();
  copy->Release();
}

}  // namespace
}  // namespace host::gpu
