#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "host/os/clock.h"
#include "host/os/testing.h"

namespace host::gpu {
namespace {

using ContextTest = DeviceTest;

std::vector<uint8_t> Repeat(std::vector<uint8_t> element, size_t times) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), element.begin(), element.end());
  return out;
}

TEST_F(ContextTest, ClearsWriteTheViewedSubresourcesOnly) {
  TextureDesc d = Desc2D(Format::kR8G8B8A8Typeless, 4, 2, kBindRenderTarget | kBindShaderResource);
  d.array_size = 3;
  d.mip_levels = 2;
  Texture* t = MakeTexture(d);
  ViewDesc vd;
  vd.format = Format::kR8G8B8A8UnormSrgb;
  vd.dimension = ViewDimension::kTexture2DArray;
  vd.first_slice = 1;
  vd.slice_count = 1;
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device_->CreateRenderTargetView(t, &vd, &rtv), kOk);
  const float colour[4] = {0.5f, 0.0f, 1.0f, 1.0f};
  context_->ClearRenderTargetView(rtv, colour);
  EXPECT_EQ(testing::ReadSubresource(t, t->SubresourceIndex(0, 1)), Repeat({0xBC, 0x00, 0xFF, 0xFF}, 8));
  EXPECT_EQ(testing::ReadSubresource(t, t->SubresourceIndex(0, 0)), std::vector<uint8_t>(32, 0));
  EXPECT_EQ(testing::ReadSubresource(t, t->SubresourceIndex(1, 1)), std::vector<uint8_t>(8, 0));
  rtv->Release();
  t->Release();
}

TEST_F(ContextTest, DepthClearThroughTypelessTexture) {
  Texture* t = MakeTexture(Desc2D(Format::kR24G8Typeless, 2, 2, kBindDepthStencil | kBindShaderResource));
  ViewDesc vd;
  vd.format = Format::kD24UnormS8Uint;
  vd.dimension = ViewDimension::kTexture2D;
  DepthStencilView* dsv = nullptr;
  ASSERT_EQ(device_->CreateDepthStencilView(t, &vd, &dsv), kOk);
  context_->ClearDepthStencilView(dsv, kClearDepth | kClearStencil, 0.0f, 7);
  context_->ClearDepthStencilView(dsv, kClearDepth, 1.0f, 0);
  EXPECT_EQ(testing::ReadSubresource(t, 0), Repeat({0xFF, 0xFF, 0xFF, 0x07}, 4));
  dsv->Release();
  t->Release();
}

TEST_F(ContextTest, CopiesMoveBytesAndCheckCompatibility) {
  std::vector<uint8_t> src_bytes(64);
  for (size_t i = 0; i < src_bytes.size(); ++i) src_bytes[i] = static_cast<uint8_t>(i);
  Buffer* a = MakeBuffer(64, kBindVertexBuffer, 0, 0, src_bytes.data());
  Buffer* b = MakeBuffer(64, kBindVertexBuffer);
  Buffer* small = MakeBuffer(32, kBindVertexBuffer);
  context_->CopyResource(b, a);
  EXPECT_EQ(testing::ReadSubresource(b, 0), src_bytes);
  context_->CopyResource(small, a);
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kCopyResource));
  EXPECT_EQ(testing::ReadSubresource(small, 0), std::vector<uint8_t>(32, 0));
  Box box{8, 0, 0, 24, 1, 1};
  context_->CopySubresourceRegion(small, 0, 4, 0, 0, a, 0, &box);
  std::vector<uint8_t> want(32, 0);
  std::memcpy(want.data() + 4, src_bytes.data() + 8, 16);
  EXPECT_EQ(testing::ReadSubresource(small, 0), want);
  testing::ClearDiagnostics();
  context_->CopySubresourceRegion(small, 0, 20, 0, 0, a, 0, &box);  // 16 bytes at 20 overrun 32
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kCopyRegion));
  EXPECT_EQ(testing::ReadSubresource(small, 0), want);
  a->Release();
  b->Release();
  small->Release();
}

TEST_F(ContextTest, BlockCompressedRegionCopyMovesBlockRows) {
  // 8x8 BC1: 2x2 blocks of 8 bytes. Copy the lower-right block to the upper-left.
  std::vector<uint8_t> bytes(32);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  TextureDesc d = Desc2D(Format::kBC1Unorm, 8, 8);
  d.usage = kUsageImmutable;
  SubresourceData init{bytes.data(), 16, 32};
  Texture* src = nullptr;
  ASSERT_EQ(device_->CreateTexture2D(d, &init, 1, &src), kOk);
  Texture* dst = MakeTexture(Desc2D(Format::kBC1UnormSrgb, 8, 8));
  Box box{4, 4, 0, 8, 8, 1};
  context_->CopySubresourceRegion(dst, 0, 0, 0, 0, src, 0, &box);
  std::vector<uint8_t> out = testing::ReadSubresource(dst, 0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), std::vector<uint8_t>(bytes.begin() + 24, bytes.end()));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.end()), std::vector<uint8_t>(24, 0));
  Box off_edge{2, 0, 0, 6, 4, 1};
  context_->CopySubresourceRegion(dst, 0, 0, 0, 0, src, 0, &off_edge);
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kCopyRegion));
  src->Release();
  dst->Release();
}

TEST_F(ContextTest, UpdateSubresourceRowPitchZeroRepeatsTheFirstRow) {
  Texture* t = MakeTexture(Desc2D(Format::kR8Unorm, 2, 3));
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  context_->UpdateSubresource(t, 0, nullptr, data, 0, 0);
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kUpdateSubresource));
  EXPECT_EQ(testing::ReadSubresource(t, 0), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2}));
  testing::ClearDiagnostics();
  context_->UpdateSubresource(t, 0, nullptr, data, 2, 0);
  EXPECT_FALSE(testing::HasDiagnostic(Rule::kUpdateSubresource));
  EXPECT_EQ(testing::ReadSubresource(t, 0), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  t->Release();
}

TEST_F(ContextTest, MapTypesFollowUsage) {
  BufferDesc dyn{64, kUsageDynamic, kBindVertexBuffer, kCpuWrite, 0, 0};
  BufferDesc staging{64, kUsageStaging, 0, kCpuRead, 0, 0};
  Buffer* d = nullptr;
  Buffer* s = nullptr;
  ASSERT_EQ(device_->CreateBuffer(dyn, nullptr, &d), kOk);
  ASSERT_EQ(device_->CreateBuffer(staging, nullptr, &s), kOk);
  Buffer* plain = MakeBuffer(64, kBindVertexBuffer);
  struct Case {
    Buffer* buffer;
    uint32_t type;
    Result want;
  };
  for (const Case& c :
       {Case{d, kMapWriteDiscard, kOk}, Case{d, kMapWriteNoOverwrite, kOk}, Case{d, kMapRead, kInvalidArg},
        Case{s, kMapRead, kOk}, Case{s, kMapWrite, kInvalidArg}, Case{s, kMapWriteDiscard, kInvalidArg},
        Case{plain, kMapWriteDiscard, kInvalidArg}, Case{d, 9, kInvalidArg}}) {
    MappedSubresource m;
    Result r = context_->Map(c.buffer, 0, c.type, 0, &m);
    EXPECT_EQ(r, c.want) << "map type " << c.type;
    EXPECT_EQ(m.data != nullptr, r == kOk);
    if (r == kOk) context_->Unmap(c.buffer, 0);
  }
  MappedSubresource m;
  ASSERT_EQ(context_->Map(d, 0, kMapWriteDiscard, 0, &m), kOk);
  std::memset(m.data, 0xAB, 64);
  EXPECT_EQ(context_->Map(d, 0, kMapWriteDiscard, 0, &m), kInvalidArg);  // already mapped
  context_->Unmap(d, 0);
  EXPECT_EQ(testing::ReadSubresource(d, 0), std::vector<uint8_t>(64, 0xAB));
  testing::ClearDiagnostics();
  context_->Unmap(d, 0);
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kUnmap));
  d->Release();
  s->Release();
  plain->Release();
}

TEST_F(ContextTest, DrawsAreCapturedWithTheBoundState) {
  testing::SetCapture(true);
  const uint8_t code[4] = {1, 2, 3, 4};
  VertexShader* vs = nullptr;
  ASSERT_EQ(device_->CreateVertexShader(code, 4, &vs), kOk);
  Buffer* ib = MakeBuffer(12, kBindIndexBuffer);
  Buffer* vb = MakeBuffer(48, kBindVertexBuffer);
  uint32_t stride = 12, offset = 0;
  context_->VSSetShader(vs);
  context_->IASetIndexBuffer(ib, Format::kR16Uint, 0);
  context_->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
  context_->DrawIndexed(3, 0, 0);  // no topology yet
  context_->IASetPrimitiveTopology(kTopologyTriangleList);
  context_->DrawIndexed(6, 0, 0);
  context_->DrawIndexed(6, 1, 0);  // one index past the buffer
  std::vector<CapturedCall> calls = context_->TakeCapture();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].dropped);
  EXPECT_FALSE(calls[1].dropped);
  EXPECT_TRUE(calls[2].dropped);
  ASSERT_TRUE(calls[1].state);
  EXPECT_EQ(calls[1].state->shader[0], vs->serial());
  EXPECT_EQ(calls[1].state->index_buffer, ib->serial());
  EXPECT_EQ(calls[1].state->vertex_buffers[0].buffer, vb->serial());
  EXPECT_EQ(calls[1].state->vertex_buffers[0].stride, 12u);
  EXPECT_EQ(calls[1].state->topology, kTopologyTriangleList);
  EXPECT_EQ(context_->draw_count(), 1u);
  vs->Release();
  ib->Release();
  vb->Release();
}

TEST_F(ContextTest, IndirectArgumentsAreReadFromMemory) {
  testing::SetCapture(true);
  const uint32_t args[4] = {0, 4, 5, 6};
  Buffer* ok = MakeBuffer(16, kBindUnorderedAccess, kMiscDrawIndirectArgs, 0, args);
  Buffer* plain = MakeBuffer(16, kBindUnorderedAccess, 0, 0, args);
  const uint8_t code[1] = {0};
  ComputeShader* cs = nullptr;
  ASSERT_EQ(device_->CreateComputeShader(code, 1, &cs), kOk);
  context_->CSSetShader(cs);
  context_->DispatchIndirect(ok, 4);
  context_->DispatchIndirect(ok, 6);     // misaligned
  context_->DispatchIndirect(ok, 8);     // past the end
  context_->DispatchIndirect(plain, 4);  // no indirect flag
  std::vector<CapturedCall> calls = context_->TakeCapture();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_FALSE(calls[0].dropped);
  EXPECT_EQ(calls[0].args[0], 4u);
  EXPECT_EQ(calls[0].args[1], 5u);
  EXPECT_EQ(calls[0].args[2], 6u);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(calls[i].dropped) << i;
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kIndirectArgs));
  cs->Release();
  ok->Release();
  plain->Release();
}

TEST_F(ContextTest, StructureCountsAndInitialCounts) {
  Buffer* structured = MakeBuffer(64, kBindUnorderedAccess | kBindShaderResource, kMiscBufferStructured, 16);
  ViewDesc vd;
  vd.dimension = ViewDimension::kBuffer;
  vd.element_count = 4;
  vd.flags = kViewAppend;
  UnorderedAccessView* uav = nullptr;
  ASSERT_EQ(device_->CreateUnorderedAccessView(structured, &vd, &uav), kOk);
  Buffer* dest = MakeBuffer(16, kBindVertexBuffer);
  uint32_t count = 3;
  context_->CSSetUnorderedAccessViews(0, 1, &uav, &count);
  uint32_t keep = 0xFFFFFFFFu;
  context_->CSSetUnorderedAccessViews(0, 1, &uav, &keep);
  context_->CopyStructureCount(dest, 8, uav);
  std::vector<uint8_t> out = testing::ReadSubresource(dest, 0);
  EXPECT_EQ(out[8], 3);
  context_->CopyStructureCount(dest, 14, uav);
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kCopyStructureCount));
  context_->ClearState();
  uav->Release();
  structured->Release();
  dest->Release();
}

TEST_F(ContextTest, OutputBindingUnbindsItsShaderViews) {
  Texture* t = MakeTexture(Desc2D(Format::kR8G8B8A8Unorm, 4, 4, kBindRenderTarget | kBindShaderResource));
  ShaderResourceView* srv = nullptr;
  RenderTargetView* rtv = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(t, nullptr, &srv), kOk);
  ASSERT_EQ(device_->CreateRenderTargetView(t, nullptr, &rtv), kOk);
  testing::SetCapture(true);
  const uint8_t code[1] = {0};
  ComputeShader* cs = nullptr;
  ASSERT_EQ(device_->CreateComputeShader(code, 1, &cs), kOk);
  context_->CSSetShader(cs);
  context_->SetShaderResources(Stage::kPixel, 2, 1, &srv);
  context_->OMSetRenderTargets(1, &rtv, nullptr);
  EXPECT_TRUE(testing::HasDiagnostic(Rule::kHazard));
  context_->SetShaderResources(Stage::kPixel, 3, 1, &srv);  // bound as null while the target is bound
  context_->Dispatch(1, 1, 1);
  std::vector<CapturedCall> calls = context_->TakeCapture();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].state->shader_resources[1][2], 0u);
  EXPECT_EQ(calls[0].state->shader_resources[1][3], 0u);
  EXPECT_EQ(calls[0].state->render_targets[0], rtv->serial());
  context_->ClearState();
  cs->Release();
  srv->Release();
  rtv->Release();
  t->Release();
}

TEST_F(ContextTest, QueriesBecomeReadyAfterTheLatency) {
  host::os::testing::ScopedManualClock clock(1000);
  testing::SetQueryLatencyUs(2000);
  Query* ts = nullptr;
  Query* disjoint = nullptr;
  ASSERT_EQ(device_->CreateQuery(kQueryTimestamp, &ts), kOk);
  ASSERT_EQ(device_->CreateQuery(kQueryTimestampDisjoint, &disjoint), kOk);
  uint64_t value = 0;
  EXPECT_EQ(context_->GetData(ts, &value, 8, 0), kInvalidCall);
  context_->Begin(disjoint);
  context_->End(ts);
  context_->End(disjoint);
  EXPECT_EQ(context_->GetData(ts, &value, 8, 0), kFalse);
  host::os::testing::AdvanceClockMs(2);
  EXPECT_EQ(context_->GetData(ts, &value, 4, 0), kInvalidArg);
  EXPECT_EQ(context_->GetData(ts, &value, 8, 0), kOk);
  TimestampDisjoint d{};
  EXPECT_EQ(context_->GetData(disjoint, &d, sizeof d, 0), kOk);
  EXPECT_EQ(d.frequency, 1000000000u);
  EXPECT_EQ(d.disjoint, 0);
  testing::SimulateDeviceRemoved(device_);
  EXPECT_EQ(context_->GetData(ts, &value, 8, 0), kDeviceRemoved);
  EXPECT_EQ(device_->GetDeviceRemovedReason(), kDeviceRemoved);
  Buffer* b = nullptr;
  EXPECT_EQ(device_->CreateBuffer(BufferDesc{16, 0, kBindVertexBuffer, 0, 0, 0}, nullptr, &b), kDeviceRemoved);
  ts->Release();
  disjoint->Release();
}

TEST_F(ContextTest, TimestampsIncludeTheModelledCost) {
  host::os::testing::ScopedManualClock clock(0);
  testing::SetGpuCost(0, 250000);
  const uint8_t code[1] = {0};
  ComputeShader* cs = nullptr;
  ASSERT_EQ(device_->CreateComputeShader(code, 1, &cs), kOk);
  Query* a = nullptr;
  Query* b = nullptr;
  ASSERT_EQ(device_->CreateQuery(kQueryTimestamp, &a), kOk);
  ASSERT_EQ(device_->CreateQuery(kQueryTimestamp, &b), kOk);
  context_->CSSetShader(cs);
  context_->End(a);
  for (int i = 0; i < 4; ++i) context_->Dispatch(1, 1, 1);
  context_->Dispatch(1, 1, 70000);  // dropped: costs nothing
  context_->End(b);
  uint64_t ta = 0, tb = 0;
  ASSERT_EQ(context_->GetData(a, &ta, 8, 0), kOk);
  ASSERT_EQ(context_->GetData(b, &tb, 8, 0), kOk);
  EXPECT_EQ(tb - ta, 1000000u);
  context_->ClearState();
  cs->Release();
  a->Release();
  b->Release();
}

TEST_F(ContextTest, FailNextFailsOnceWithTheCode) {
  testing::FailNext(Call::kCreateBuffer, kOutOfMemory);
  Buffer* b = nullptr;
  BufferDesc d{16, 0, kBindVertexBuffer, 0, 0, 0};
  EXPECT_EQ(device_->CreateBuffer(d, nullptr, &b), kOutOfMemory);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(device_->CreateBuffer(d, nullptr, &b), kOk);
  b->Release();
}

TEST_F(ContextTest, ReferencesViewsAndSharedStates) {
  Texture* t = MakeTexture(Desc2D(Format::kR8G8B8A8Unorm, 4, 4));
  ShaderResourceView* srv = nullptr;
  ASSERT_EQ(device_->CreateShaderResourceView(t, nullptr, &srv), kOk);
  EXPECT_EQ(t->RefCount(), 2u);  // the view holds one
  Resource* r = nullptr;
  srv->GetResource(&r);
  EXPECT_EQ(r, t);
  EXPECT_EQ(t->RefCount(), 3u);
  r->Release();
  t->Release();
  EXPECT_EQ(srv->resource()->RefCount(), 1u);  // alive through the view
  srv->Release();

  BlendDesc bd;
  bd.target[0].blend_enable = 1;
  BlendState* a = nullptr;
  BlendState* b = nullptr;
  BlendState* c = nullptr;
  ASSERT_EQ(device_->CreateBlendState(bd, &a), kOk);
  ASSERT_EQ(device_->CreateBlendState(bd, &b), kOk);
  bd.target[0].write_mask = 0x7;
  ASSERT_EQ(device_->CreateBlendState(bd, &c), kOk);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->RefCount(), 2u);
  a->Release();
  b->Release();
  c->Release();
  BlendState* again = nullptr;
  ASSERT_EQ(device_->CreateBlendState(bd, &again), kOk);  // made anew after the last release
  EXPECT_EQ(again->RefCount(), 1u);
  again->Release();
}

TEST(DeviceRelease, ReportsObjectsStillAlive) {
  testing::Reset();
  Device* device = nullptr;
  ASSERT_EQ(CreateDevice(nullptr, kDriverHardware, 0, nullptr, 0, &device, nullptr, nullptr), kOk);
  Buffer* leaked = nullptr;
  ASSERT_EQ(device->CreateBuffer(BufferDesc{16, 0, kBindVertexBuffer, 0, 0, 0}, nullptr, &leaked), kOk);
  device->Release();
  std::vector<LiveObject> report = testing::LastReleaseReport();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].kind, ObjectKind::kBuffer);
  EXPECT_EQ(report[0].serial, leaked->serial());
  leaked->Release();
  EXPECT_TRUE(testing::LiveDeviceObjects().empty());
}

// The device holds its own reference: the creator may release the adapter and the
// factory at once, and the adapter goes away with the device.
TEST(Factory, DeviceKeepsItsAdapterAfterTheCreatorReleasesIt) {
  testing::Reset();
  OutputConfig out;
  out.modes = {{1280, 720, 60, 1, Format::kR8G8B8A8Unorm}};
  testing::SetAdapters({AdapterConfig{0x1002, 3, u"only", {out}}});
  Factory* f = nullptr;
  ASSERT_EQ(CreateFactory(&f), kOk);
  Adapter* a = nullptr;
  ASSERT_EQ(f->EnumAdapters(0, &a), kOk);
  Device* device = nullptr;
  ASSERT_EQ(CreateDevice(a, kDriverUnknown, 0, nullptr, 0, &device, nullptr, nullptr), kOk);
  EXPECT_EQ(a->RefCount(), 2u);
  EXPECT_EQ(a->Release(), 1u);
  f->Release();
  ASSERT_EQ(device->adapter(), a);
  AdapterDesc desc;
  device->adapter()->GetDesc(&desc);
  EXPECT_EQ(desc.vendor_id, 0x1002u);
  EXPECT_EQ(std::u16string(desc.description), u"only");
  Output* o = nullptr;
  ASSERT_EQ(device->adapter()->EnumOutputs(0, &o), kOk);
  o->Release();
  device->Release();
  EXPECT_TRUE(LiveObjects().empty()) << DescribeLiveObjects(LiveObjects());
  testing::Reset();
}

TEST(Factory, AdaptersOutputsAndDeviceCreation) {
  testing::Reset();
  OutputConfig out;
  out.modes = {{1280, 720, 60, 1, Format::kR8G8B8A8Unorm},
               {1920, 1080, 60, 1, Format::kR8G8B8A8Unorm},
               {1920, 1080, 144, 1, Format::kB8G8R8A8Unorm}};
  testing::SetAdapters({AdapterConfig{0x8086, 1, u"first", {}}, AdapterConfig{0x10DE, 2, u"second", {out}}});
  Factory* f = nullptr;
  ASSERT_EQ(CreateFactory(&f), kOk);
  Adapter* a = nullptr;
  ASSERT_EQ(f->EnumAdapters(1, &a), kOk);
  AdapterDesc desc;
  a->GetDesc(&desc);
  EXPECT_EQ(desc.vendor_id, 0x10DEu);
  EXPECT_EQ(std::u16string(desc.description), u"second");
  Adapter* none = nullptr;
  EXPECT_EQ(f->EnumAdapters(2, &none), kNotFound);
  Output* o = nullptr;
  ASSERT_EQ(a->EnumOutputs(0, &o), kOk);
  uint32_t n = 0;
  ASSERT_EQ(o->GetDisplayModeList(Format::kR8G8B8A8Unorm, 0, &n, nullptr), kOk);
  EXPECT_EQ(n, 2u);
  std::vector<ModeDesc> modes(1);
  uint32_t cap = 1;
  EXPECT_EQ(o->GetDisplayModeList(Format::kR8G8B8A8Unorm, 0, &cap, modes.data()), kMoreData);
  ModeDesc closest;
  ASSERT_EQ(o->FindClosestMatchingMode({1900, 1000, 0, 0, Format::kR8G8B8A8Unorm}, &closest), kOk);
  EXPECT_EQ(closest.width, 1920u);
  EXPECT_EQ(closest.refresh_numerator, 60u);
  const uint32_t levels[] = {0xA000};
  Device* device = nullptr;
  EXPECT_EQ(CreateDevice(a, kDriverUnknown, 0, levels, 1, &device, nullptr, nullptr), kUnsupported);
  testing::FailNext(Call::kCreateDevice, kUnsupported);
  EXPECT_EQ(CreateDevice(a, kDriverUnknown, 0, nullptr, 0, &device, nullptr, nullptr), kUnsupported);
  uint32_t level = 0;
  ASSERT_EQ(CreateDevice(a, kDriverUnknown, 0, nullptr, 0, &device, &level, nullptr), kOk);
  EXPECT_EQ(level, kFeatureLevel11_0);
  EXPECT_EQ(device->adapter(), a);
  device->Release();
  o->Release();
  a->Release();
  f->Release();
  EXPECT_TRUE(LiveObjects().empty()) << DescribeLiveObjects(LiveObjects());
  testing::Reset();
}

TEST_F(ContextTest, EachTimedBatchCostsTheChosenBatchTimeOnce) {
  host::os::testing::ScopedManualClock clock(0);
  Query* disjoint = nullptr;
  Query* stamps[3] = {};
  ASSERT_EQ(device_->CreateQuery(kQueryTimestampDisjoint, &disjoint), kOk);
  for (Query*& q : stamps) ASSERT_EQ(device_->CreateQuery(kQueryTimestamp, &q), kOk);
  const int64_t costs[3] = {30000000, 12000000, 21000000};
  for (int64_t cost : costs) {
    testing::SetGpuCost(0, 0, cost);
    context_->Begin(disjoint);
    context_->End(stamps[0]);
    context_->End(stamps[1]);
    context_->End(stamps[2]);  // a third stamp in the same batch costs nothing more
    context_->End(disjoint);
    uint64_t t[3] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(context_->GetData(stamps[i], &t[i], 8, 0), kOk);
    EXPECT_EQ(t[1] - t[0], static_cast<uint64_t>(cost));
    EXPECT_EQ(t[2], t[1]);
  }
  context_->End(stamps[0]);
  context_->End(stamps[1]);  // outside a disjoint query: no batch
  uint64_t a = 0, b = 0;
  ASSERT_EQ(context_->GetData(stamps[0], &a, 8, 0), kOk);
  ASSERT_EQ(context_->GetData(stamps[1], &b, 8, 0), kOk);
  EXPECT_EQ(a, b);
  for (Query* q : stamps) q->Release();
  disjoint->Release();
}

}  // namespace
}  // namespace host::gpu
