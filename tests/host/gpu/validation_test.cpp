#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device_fixture.h"

namespace host::gpu {
namespace {

class Validation : public DeviceTest {
 public:
  // Creates a texture and a view of it, answering the view's result.
  template <class Make>
  Result ViewOf(const TextureDesc& td, Make make) {
    Texture* t = MakeTexture(td);
    if (!t) return kFail;
    Result r = make(t);
    t->Release();
    return r;
  }
  Result Srv(Resource* r, const ViewDesc* d) {
    ShaderResourceView* v = nullptr;
    Result res = device_->CreateShaderResourceView(r, d, &v);
    if (v) v->Release();
    return res;
  }
  // A view of a fresh 64-byte buffer of `bind` and `misc`, in `format` with `flags`.
  Result BufferView(uint32_t bind, uint32_t misc, Format format, uint32_t flags, uint32_t first = 0) {
    Buffer* b = MakeBuffer(64, bind, misc);
    ViewDesc d;
    d.format = format;
    d.dimension = ViewDimension::kBuffer;
    d.first_element = first;
    d.element_count = 16;
    d.flags = flags;
    Result r;
    if (bind & kBindUnorderedAccess) {
      UnorderedAccessView* u = nullptr;
      r = device_->CreateUnorderedAccessView(b, &d, &u);
      if (u) u->Release();
    } else {
      r = Srv(b, &d);
    }
    b->Release();
    return r;
  }
  Result BufferResult(BufferDesc d, const void* init = nullptr) {
    SubresourceData data{init, 0, 0};
    Buffer* b = nullptr;
    Result r = device_->CreateBuffer(d, init ? &data : nullptr, &b);
    if (b) b->Release();
    return r;
  }
  Result TextureResult(TextureDesc d, const SubresourceData* init = nullptr, uint32_t n = 0) {
    Texture* t = nullptr;
    Result r = d.depth > 1 ? device_->CreateTexture3D(d, init, n, &t) : device_->CreateTexture2D(d, init, n, &t);
    if (t) t->Release();
    return r;
  }
};

struct Row {
  const char* name;
  Rule rule;
  std::function<Result(Validation&)> attempt;
};

BufferDesc Buf(uint32_t size, uint32_t bind, uint32_t usage = kUsageDefault, uint32_t cpu = 0, uint32_t misc = 0,
               uint32_t stride = 0) {
  return BufferDesc{size, usage, bind, cpu, misc, stride};
}
TextureDesc Tex(Format f, uint32_t w, uint32_t h, uint32_t bind) {
  TextureDesc d;
  d.width = w;
  d.height = h;
  d.format = f;
  d.bind_flags = bind;
  return d;
}

TEST_F(Validation, CreationRulesRejectWithTheirRule) {
  static const uint8_t bytes[1024] = {};
  const std::vector<Row> rows = {
      {"constant buffer not a multiple of 16", Rule::kConstantBufferSize,
       [](Validation& v) { return v.BufferResult(Buf(100, kBindConstantBuffer)); }},
      {"constant buffer above 64 KiB", Rule::kConstantBufferSize,
       [](Validation& v) { return v.BufferResult(Buf(65552, kBindConstantBuffer)); }},
      {"immutable buffer without data", Rule::kImmutableInitialData,
       [](Validation& v) { return v.BufferResult(Buf(64, kBindVertexBuffer, kUsageImmutable)); }},
      {"immutable texture with one of three subresources", Rule::kImmutableInitialData,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindShaderResource);
         d.mip_levels = 3;
         d.usage = kUsageImmutable;
         SubresourceData one{bytes, 16, 64};
         return v.TextureResult(d, &one, 1);
       }},
      {"initial rows shorter than the format's row", Rule::kInitialDataPitch,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kBC1Unorm, 16, 16, kBindShaderResource);
         d.usage = kUsageImmutable;
         SubresourceData s{bytes, 8, 0};  // 16 texels of BC1 need 32 bytes per block row
         return v.TextureResult(d, &s, 1);
       }},
      {"dynamic without CPU write", Rule::kDynamicUsage,
       [](Validation& v) { return v.BufferResult(Buf(64, kBindVertexBuffer, kUsageDynamic)); }},
      {"dynamic render target", Rule::kDynamicUsage,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget);
         d.usage = kUsageDynamic;
         d.cpu_access = kCpuWrite;
         return v.TextureResult(d);
       }},
      {"staging with a binding", Rule::kStagingUsage,
       [](Validation& v) { return v.BufferResult(Buf(64, kBindVertexBuffer, kUsageStaging, kCpuRead)); }},
      {"typeless shader view", Rule::kTypelessView,
       [](Validation& v) {
         return v.ViewOf(Tex(Format::kR24G8Typeless, 4, 4, kBindShaderResource | kBindDepthStencil),
                         [&](Texture* t) { return v.Srv(t, nullptr); });
       }},
      {"view format outside the family", Rule::kTypelessView,
       [](Validation& v) {
         return v.ViewOf(Tex(Format::kR24G8Typeless, 4, 4, kBindShaderResource | kBindDepthStencil), [&](Texture* t) {
           ViewDesc d;
           d.format = Format::kR32Float;
           d.dimension = ViewDimension::kTexture2D;
           return v.Srv(t, &d);
         });
       }},
      {"shader view in a depth format", Rule::kDepthFormat,
       [](Validation& v) {
         return v.ViewOf(Tex(Format::kR24G8Typeless, 4, 4, kBindShaderResource | kBindDepthStencil), [&](Texture* t) {
           ViewDesc d;
           d.format = Format::kD24UnormS8Uint;
           d.dimension = ViewDimension::kTexture2D;
           return v.Srv(t, &d);
         });
       }},
      {"depth format bound as shader resource", Rule::kDepthFormat,
       [](Validation& v) {
         return v.TextureResult(Tex(Format::kD32Float, 4, 4, kBindDepthStencil | kBindShaderResource));
       }},
      {"depth binding of a colour format", Rule::kDepthFormat,
       [](Validation& v) { return v.TextureResult(Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindDepthStencil)); }},
      {"unsupported multisample quality", Rule::kMultisample,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget);
         d.sample = {4, 7};
         return v.TextureResult(d);
       }},
      {"one sample with quality", Rule::kMultisample,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget);
         d.sample = {1, kStandardMultisamplePattern};
         return v.TextureResult(d);
       }},
      {"multisample with mips", Rule::kMultisample,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget);
         d.sample = {4, kStandardMultisamplePattern};
         d.mip_levels = 2;
         return v.TextureResult(d);
       }},
      {"multisample unordered access", Rule::kMultisample,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget | kBindUnorderedAccess);
         d.sample = {4, kStandardMultisamplePattern};
         return v.TextureResult(d);
       }},
      {"structured stride 0", Rule::kStructuredBuffer,
       [](Validation& v) { return v.BufferResult(Buf(64, kBindShaderResource, 0, 0, kMiscBufferStructured, 0)); }},
      {"structured size not a multiple of the stride", Rule::kStructuredBuffer,
       [](Validation& v) { return v.BufferResult(Buf(60, kBindShaderResource, 0, 0, kMiscBufferStructured, 16)); }},
      {"structured vertex buffer", Rule::kStructuredBuffer,
       [](Validation& v) {
         return v.BufferResult(Buf(64, kBindVertexBuffer | kBindShaderResource, 0, 0, kMiscBufferStructured, 16));
       }},
      {"append view of a plain buffer", Rule::kStructuredBuffer,
       [](Validation& v) { return v.BufferView(kBindUnorderedAccess, 0, Format::kR32Uint, kViewAppend); }},
      {"raw view without the raw flag", Rule::kRawView,
       [](Validation& v) { return v.BufferView(kBindShaderResource, 0, Format::kR32Typeless, kViewRaw); }},
      {"raw view in a typed format", Rule::kRawView,
       [](Validation& v) { return v.BufferView(kBindShaderResource, kMiscAllowRawViews, Format::kR32Uint, kViewRaw); }},
      {"buffer view past the end", Rule::kViewRange,
       [](Validation& v) { return v.BufferView(kBindShaderResource, 0, Format::kR32Uint, 0, 1); }},
      {"indirect-argument structured buffer", Rule::kIndirectArgs,
       [](Validation& v) {
         return v.BufferResult(Buf(64, kBindShaderResource, 0, 0, kMiscBufferStructured | kMiscDrawIndirectArgs, 4));
       }},
      {"width above 16384", Rule::kTextureLimits,
       [](Validation& v) { return v.TextureResult(Tex(Format::kR8Unorm, 16385, 1, kBindShaderResource)); }},
      {"array above 2048", Rule::kTextureLimits,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8Unorm, 1, 1, kBindShaderResource);
         d.array_size = 2049;
         return v.TextureResult(d);
       }},
      {"volume above 2048", Rule::kTextureLimits,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8Unorm, 2049, 2, kBindShaderResource);
         d.depth = 2;
         return v.TextureResult(d);
       }},
      {"more mips than the chain", Rule::kTextureLimits,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8Unorm, 8, 8, kBindShaderResource);
         d.mip_levels = 5;
         return v.TextureResult(d);
       }},
      {"cube view without the cube flag", Rule::kCubeView,
       [](Validation& v) {
         TextureDesc td = Tex(Format::kR8Unorm, 4, 4, kBindShaderResource);
         td.array_size = 6;
         return v.ViewOf(td, [&](Texture* t) {
           ViewDesc d;
           d.dimension = ViewDimension::kTextureCube;
           return v.Srv(t, &d);
         });
       }},
      {"cube flag on five slices", Rule::kCubeView,
       [](Validation& v) {
         TextureDesc d = Tex(Format::kR8Unorm, 4, 4, kBindShaderResource);
         d.array_size = 5;
         d.misc_flags = kMiscTextureCube;
         return v.TextureResult(d);
       }},
      {"two cubes of one", Rule::kCubeView,
       [](Validation& v) {
         TextureDesc td = Tex(Format::kR8Unorm, 4, 4, kBindShaderResource);
         td.array_size = 6;
         td.misc_flags = kMiscTextureCube;
         return v.ViewOf(td, [&](Texture* t) {
           ViewDesc d;
           d.dimension = ViewDimension::kTextureCubeArray;
           d.slice_count = 2;
           return v.Srv(t, &d);
         });
       }},
      {"view without the binding", Rule::kBindFlags,
       [](Validation& v) {
         return v.ViewOf(Tex(Format::kR8Unorm, 4, 4, kBindRenderTarget), [&](Texture* t) { return v.Srv(t, nullptr); });
       }},
      {"unknown format", Rule::kBadFormat,
       [](Validation& v) { return v.TextureResult(Tex(Format::kUnknown, 4, 4, kBindShaderResource)); }},
      {"sampler anisotropy 17", Rule::kStateDesc,
       [](Validation& v) {
         SamplerDesc d;
         d.filter = 0x55;
         d.max_anisotropy = 17;
         SamplerState* s = nullptr;
         return v.device_->CreateSamplerState(d, &s);
       }},
      {"layout element in a typeless format", Rule::kInputLayout,
       [](Validation& v) {
         InputElementDesc e{"POSITION", 0, Format::kR32G32B32Typeless, 0, 0, 0, 0};
         InputLayout* l = nullptr;
         return v.device_->CreateInputLayout(&e, 1, bytes, 4, &l);
       }},
  };
  for (const Row& row : rows) {
    testing::ClearDiagnostics();
    EXPECT_EQ(row.attempt(*this), kInvalidArg) << row.name;
    EXPECT_TRUE(testing::HasDiagnostic(row.rule)) << row.name << ": expected rule " << RuleName(row.rule);
  }
}

TEST_F(Validation, ValidDescriptionsPass) {
  // Mips 0 asks for the full chain; the standard multisample pattern is accepted.
  TextureDesc d = Tex(Format::kR8G8B8A8Unorm, 256, 64, kBindShaderResource);
  d.mip_levels = 0;
  Texture* t = MakeTexture(d);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->desc().mip_levels, 9u);
  EXPECT_EQ(t->subresource_count(), 9u);
  EXPECT_EQ(t->subresource(8).width, 1u);
  t->Release();
  TextureDesc ms = Tex(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget | kBindShaderResource);
  ms.sample = {4, kStandardMultisamplePattern};
  t = MakeTexture(ms);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->subresource(0).bytes.size(), 4u * 4 * 4 * 4);  // every sample stored
  t->Release();
  // A null output validates without creating.
  EXPECT_EQ(device_->CreateBuffer(Buf(64, kBindConstantBuffer), nullptr, nullptr), kFalse);
  EXPECT_TRUE(testing::Diagnostics().empty());
}

TEST_F(Validation, UniqueStateObjectsAreLimited) {
  std::vector<SamplerState*> states;
  Result last = kOk;
  for (uint32_t i = 0; i <= kMaxUniqueStateObjects && last == kOk; ++i) {
    SamplerDesc d;
    d.mip_lod_bias = static_cast<float>(i);
    SamplerState* s = nullptr;
    last = device_->CreateSamplerState(d, &s);
    if (s) states.push_back(s);
  }
  EXPECT_EQ(last, kTooManyStateObjects);
  EXPECT_EQ(states.size(), kMaxUniqueStateObjects);
  // An existing description is still shared past the limit.
  SamplerDesc again;
  again.mip_lod_bias = 0.0f;
  SamplerState* shared = nullptr;
  EXPECT_EQ(device_->CreateSamplerState(again, &shared), kOk);
  EXPECT_EQ(shared, states[0]);
  shared->Release();
  for (SamplerState* s : states) s->Release();
}

// A fault repeated every frame keeps the record at its bound: the latest entries, and
// every rule seen since the clear still answers.
TEST_F(Validation, RepeatedDiagnosticsKeepTheLatestAndEveryRule) {
  testing::ClearDiagnostics();
  Diagnose(Rule::kHazard, "first");
  for (int i = 0; i < 1000; ++i) Diagnose(Rule::kBinding, "draw " + std::to_string(i));
  const std::vector<Diagnostic> kept = testing::Diagnostics();
  ASSERT_EQ(kept.size(), 256u);
  EXPECT_EQ(kept.front().message, "draw 744");
  EXPECT_EQ(kept.back().message, "draw 999");
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kHazard));
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kBinding));
  EXPECT_FALSE(testing::HasDiagnostic(Rule::kDraw));
  testing::ClearDiagnostics();
  EXPECT_TRUE(testing::Diagnostics().empty());
  EXPECT_FALSE(testing::HasDiagnostic(Rule::kHazard));
}

}  // namespace
}  // namespace host::gpu
