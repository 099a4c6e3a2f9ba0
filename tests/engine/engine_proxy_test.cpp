#include "engine/core/engine_proxy.h"

#include <gtest/gtest.h>
#include <recastnavigation/DetourAlloc.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/commands/render_command_queue.h"
#include "engine/objects/engine_layer.h"
#include "engine/tick/tick_manager.h"
#include "fake_engine.h"
#include "host/os/clock.h"
#include "host/os/testing.h"
#include "runtime/memory/allocator.h"
#include "runtime/memory/binning_allocator.h"

namespace zk {
namespace {

using Log = std::vector<std::string>;

// Logs every call and throws a result code at a chosen call.
struct Recorder {
  Log log;
  std::string throw_at;
  int32_t code = 0;
  void Call(const std::string& name) {
    log.push_back(name);
    if (name == throw_at) throw code;
  }
};

class RecordingPlatform : public EnginePlatform {
 public:
  explicit RecordingPlatform(Recorder* r) : r_(r) {}
  void CreatePlatformClient() override { r_->Call("CreatePlatformClient"); }
  bool ShutdownPlatformClient() override {
    r_->Call("ShutdownPlatformClient");
    return !controller_fails;
  }
  void CreateGameWindow(void*, uint32_t, uint32_t, const std::u16string&, const void*) override {
    r_->Call("CreateGameWindow");
  }
  void RestoreWindow() override { r_->Call("RestoreWindow"); }
  void CreateGraphicsDevice(uint32_t) override { r_->Call("CreateGraphicsDevice"); }
  void ShutdownGraphicsDevice() override { r_->Call("ShutdownGraphicsDevice"); }
  void RequestWindowMode(uint32_t mode) override { r_->Call("RequestWindowMode " + std::to_string(mode)); }
  void CreateInputDevices(uint32_t delay, uint32_t interval, uint32_t w, uint32_t h) override {
    r_->Call("CreateInputDevices");
    input = {delay, interval, w, h};
  }
  void AddResizeCallback(ResizeCallback callback) override { resize = callback; }
  void DestroyInputDevices() override { r_->Call("DestroyInputDevices"); }
  void SubmitFrame(uint32_t sync) override { r_->Call("SubmitFrame " + std::to_string(sync)); }
  // Scripted window states, one entry per main-loop pass; the last one repeats.
  struct WindowState {
    bool alive, active, minimized;
  };
  std::vector<WindowState> states{{true, true, false}};
  size_t pass = 0;
  const WindowState& Now() const { return states[std::min(pass, states.size() - 1)]; }
  bool IsWindowAlive() override { return Now().alive; }
  bool IsWindowActive() override { return Now().active; }
  bool IsWindowMinimized() override { return Now().minimized; }
  void PumpMessages() override { ++pass; }
  bool controller_fails = false;
  std::vector<uint32_t> input;  // repeat delay, repeat interval, mouse area
  ResizeCallback resize = nullptr;

 private:
  Recorder* r_;
};

class RecordingServices : public EngineServices {
 public:
  explicit RecordingServices(Recorder* r) : r_(r) {}
  void InitAssets(uint32_t a, uint32_t f, uint32_t e, const char*) override {
    r_->Call("InitAssets " + std::to_string(a) + " " + std::to_string(f) + " " + std::to_string(e));
  }
  void StopArchives() override { r_->Call("StopArchives"); }
  void ShutdownAssets() override { r_->Call("ShutdownAssets"); }
  void InitDisplay(const ShaderArchives&) override { r_->Call("InitDisplay"); }
  void AllowAddonScan() override { r_->Call("AllowAddonScan"); }
  void ShutdownDisplay() override { r_->Call("ShutdownDisplay"); }

 private:
  Recorder* r_;
};

class RecordingRenderer : public RendererHooks {
 public:
  explicit RecordingRenderer(Recorder* r) : r_(r) {}
  void CreateRenderer(uint32_t w, uint32_t h) override {
    r_->Call("CreateRenderer " + std::to_string(w) + "x" + std::to_string(h));
  }
  void ReleaseRenderer() override { r_->Call("ReleaseRenderer"); }
  void SetRenderScale(float s) override { scales.push_back(s); }
  void SetupViewParameters(uint32_t view, void*, float, float) override { refilled.push_back(view); }
  std::vector<float> scales;
  std::vector<uint32_t> refilled;

 private:
  Recorder* r_;
};

// Logs start and stop; reports no running thread, so frames render on the main
// thread (the threaded frame is tested with the real rendering thread).
class RecordingRenderingThread : public RenderingThreadHooks {
 public:
  explicit RecordingRenderingThread(Recorder* r) : r_(r) {}
  void Start() override { r_->Call("StartRenderingThread"); }
  void Stop() override { r_->Call("StopRenderingThread"); }
  bool running() const override { return false; }
  void PostTaskAndWait(qor::async::TaskHandle*, uint32_t, Pump, void*) override {}

 private:
  Recorder* r_;
};

class Extension : public EngineScheme::ExtensionForPlatform {
 public:
  explicit Extension(Recorder* r) : r_(r) {}
  uint32_t GetDisplayMode() override { return mode; }
  void ShowStartupError(uint32_t kind) override { r_->Call("ShowStartupError " + std::to_string(kind)); }
  uint32_t mode = 3;

 private:
  Recorder* r_;
};

// Logs the scheme operations the engine reads, as "scheme <operation>".
class RecordingScheme : public testing::TestScheme {
 public:
  RecordingScheme(ExtensionForPlatform* extension, Recorder* r) : TestScheme(extension), r_(r) {}
  uint32_t GetHeapCount() override {
    r_->log.push_back("scheme GetHeapCount");
    return 0;
  }
  void GetLoaderCounts(uint32_t* a, uint32_t* f, uint32_t* e) override {
    r_->log.push_back("scheme GetLoaderCounts");
    TestScheme::GetLoaderCounts(a, f, e);
  }
  float GetFrameRateCap() override {
    r_->log.push_back("scheme GetFrameRateCap");
    return TestScheme::GetFrameRateCap();
  }
  float GetBaseFrameRate() override {
    r_->log.push_back("scheme GetBaseFrameRate");
    return TestScheme::GetBaseFrameRate();
  }
  void GetClientSize(uint32_t* w, uint32_t* h) override {
    r_->log.push_back("scheme GetClientSize");
    TestScheme::GetClientSize(w, h);
  }
  void GetRenderSize(uint32_t* w, uint32_t* h) override {
    r_->log.push_back("scheme GetRenderSize");
    TestScheme::GetRenderSize(w, h);
  }
  uint32_t GetViewCount() override {
    r_->log.push_back("scheme GetViewCount");
    return 0;
  }
  const void* GetShaderArchive(uint32_t which, uint64_t* size) override {
    r_->log.push_back("scheme GetShaderArchive " + std::to_string(which));
    return TestScheme::GetShaderArchive(which, size);
  }
  const void* GetRendererResourceArchive() override {
    r_->log.push_back("scheme GetRendererResourceArchive");
    return nullptr;
  }

 private:
  Recorder* r_;
};

// Logs the engine's own start-up and tear-down operations around the base ones.
class RecordingEngine : public testing::TestEngine {
 public:
  RecordingEngine(EngineScheme* s, Recorder* r) : TestEngine(s), r_(r) {}
#define LOGGED(op) \
  void op() override { \
    r_->Call(#op); \
    TestEngine::op(); \
  }
  LOGGED(InitMemory)
  LOGGED(ShutdownMemory)
  LOGGED(InitPlatform)
  LOGGED(ShutdownPlatform)
  LOGGED(InitTasks)
  LOGGED(ShutdownTasks)
  LOGGED(InitAssets)
  LOGGED(ShutdownAssets)
  LOGGED(UnregisterAssetKinds)
  LOGGED(InitDisplay)
  LOGGED(ShutdownDisplay)
  LOGGED(InitInput)
  LOGGED(ShutdownInput)
  LOGGED(InitCustom)
  LOGGED(ShutdownCustom)
  LOGGED(InitViews)
  LOGGED(ShutdownViews)
  LOGGED(StartRuntime)
  LOGGED(StopRuntime)
  LOGGED(Render)
  LOGGED(Present)
#undef LOGGED
  void StartSystems(uint32_t) override { r_->Call("StartSystems"); }
  void StopSystems() override {
    r_->Call("StopSystems");
    // As a figure leaving the scene graph does: the command holds what it releases.
    if (post_on_stop) {
      mirra::PostRenderCommand(r_, [](Recorder*& r) { r->Call("tear-down command"); });
    }
  }
  void ExecuteFrame() override {
    r_->Call("ExecuteFrame");
    if (++frames >= quit_after) RequestQuit();
    TestEngine::ExecuteFrame();
  }
  void OnSuspend(uint32_t reason) override { r_->Call("OnSuspend " + std::to_string(reason)); }
  void OnResume(uint32_t reason) override { r_->Call("OnResume " + std::to_string(reason)); }
  int frames = 0;
  int quit_after = 1;
  bool post_on_stop = false;

 private:
  Recorder* r_;
};

class EngineRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineProxy::RegisterRendererHooks(&renderer_);
    EngineProxy::RegisterRenderingThread(&rendering_);
    engine_.set_platform(&platform_);
    engine_.set_services(&services_);
    engine_.set_display_services(&services_);
    engine_.set_frame_pacing_off(true);
  }
  void TearDown() override {
    EngineProxy::RegisterRendererHooks(nullptr);
    EngineProxy::RegisterRenderingThread(nullptr);
  }
  // The calls of start-up and tear-down, without the frame's.
  Log StartStop() {
    Log out;
    for (const std::string& s : rec_.log)
      if (s != "ExecuteFrame" && s != "Render" && s != "Present" && s.rfind("SubmitFrame", 0) != 0 &&
          s.rfind("scheme ", 0) != 0)
        out.push_back(s);
    return out;
  }

  Recorder rec_;
  Extension extension_{&rec_};
  RecordingScheme scheme_{&extension_, &rec_};
  RecordingPlatform platform_{&rec_};
  RecordingServices services_{&rec_};
  RecordingRenderer renderer_{&rec_};
  RecordingRenderingThread rendering_{&rec_};
  RecordingEngine engine_{&scheme_, &rec_};
};

const Log kStartup = {
    "InitMemory", "InitPlatform", "CreatePlatformClient", "CreateGameWindow", "InitTasks",
    "InitAssets", "InitAssets 33 8 41", "CreateGraphicsDevice", "InitDisplay", "InitDisplay", "InitInput",
    "CreateInputDevices", "InitCustom", "InitViews", "CreateRenderer 1280x720", "StartRuntime", "StartSystems",
    "StartRenderingThread", "RestoreWindow"};
const Log kTeardown = {"StopRuntime", "StopRenderingThread", "StopSystems", "ShutdownViews", "ReleaseRenderer",
                       "ShutdownCustom", "ShutdownInput", "DestroyInputDevices", "ShutdownDisplay",
                       "ShutdownDisplay", "ShutdownGraphicsDevice", "ShutdownAssets", "StopArchives", "UnregisterAssetKinds", "ShutdownAssets",
                       "ShutdownTasks", "ShutdownPlatform", "ShutdownPlatformClient", "ShutdownMemory"};

TEST_F(EngineRunTest, StartsRunsAndTearsDownInOrder) {
  EXPECT_EQ(engine_.RunEngine(), 0);
  Log expected = kStartup;
  expected.insert(expected.end(), kTeardown.begin(), kTeardown.end());
  EXPECT_EQ(StartStop(), expected);
  EXPECT_EQ(engine_.frames, 1);
  EXPECT_EQ(EngineLayer::Get(), nullptr);
  EXPECT_EQ(TickManager::Get(), nullptr);
  auto at = [&](const std::string& s) { return std::find(rec_.log.begin(), rec_.log.end(), s) - rec_.log.begin(); };
  EXPECT_LT(at("Render"), at("Present"));
  EXPECT_LT(at("Present"), at("SubmitFrame 1"));
}

TEST_F(EngineRunTest, RenderCommandsPostedByTheTearDownRunBeforeTheRendererAndDeviceGo) {
  engine_.post_on_stop = true;
  EXPECT_EQ(engine_.RunEngine(), 0);
  const Log log = StartStop();
  auto at = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
  ASSERT_LT(at("tear-down command"), static_cast<std::ptrdiff_t>(log.size()));
  EXPECT_LT(at("StopSystems"), at("tear-down command"));
  EXPECT_LT(at("tear-down command"), at("ShutdownViews"));
  EXPECT_LT(at("tear-down command"), at("ShutdownGraphicsDevice"));
}

TEST_F(EngineRunTest, SchemeIsReadByTheStepsThatNeedIt) {
  engine_.RunEngine();
  // Each scheme read, with the last engine step or platform call logged before it.
  Log reads;
  std::string last_step;
  for (const std::string& s : rec_.log) {
    if (s.rfind("scheme ", 0) == 0) {
      reads.push_back(s.substr(7) + " in " + last_step);
    } else {
      last_step = s;
    }
  }
  EXPECT_EQ(reads, (Log{"GetHeapCount in InitMemory", "GetClientSize in CreatePlatformClient",
                        "GetFrameRateCap in InitTasks", "GetBaseFrameRate in InitTasks",
                        "GetLoaderCounts in InitAssets", "GetClientSize in InitDisplay", "GetShaderArchive 0 in InitDisplay",
                        "GetShaderArchive 1 in InitDisplay", "GetShaderArchive 2 in InitDisplay",
                        "GetClientSize in InitInput", "GetClientSize in InitViews", "GetViewCount in InitViews",
                        "GetRenderSize in InitViews", "GetRendererResourceArchive in CreateRenderer 1280x720"}));
}

TEST_F(EngineRunTest, DisplayModeRequestedUnlessThree) {
  extension_.mode = 1;
  engine_.RunEngine();
  EXPECT_NE(std::find(rec_.log.begin(), rec_.log.end(), "RequestWindowMode 1"), rec_.log.end());
}

// The steps whose failure is tested, each with the tear-downs that must follow it.
struct FailureCase {
  const char* throw_at;
  Log teardown;
};

TEST_F(EngineRunTest, ErrorAfterEachStepTearsDownWhatCompleted) {
  const FailureCase cases[] = {
      {"InitMemory", {}},
      {"CreatePlatformClient", {"ShutdownMemory"}},
      {"CreateGameWindow", {"ShutdownPlatform", "ShutdownPlatformClient", "ShutdownMemory"}},
      {"CreateGraphicsDevice",
       {"ShutdownAssets", "StopArchives", "UnregisterAssetKinds", "ShutdownAssets", "ShutdownTasks", "ShutdownPlatform", "ShutdownPlatformClient",
        "ShutdownMemory"}},
      {"InitDisplay",  // the device exists, the display step did not complete
       {"ShutdownGraphicsDevice", "ShutdownAssets", "StopArchives", "UnregisterAssetKinds", "ShutdownAssets", "ShutdownTasks", "ShutdownPlatform",
        "ShutdownPlatformClient", "ShutdownMemory"}},
      {"CreateRenderer 1280x720",
       {"ShutdownCustom", "ShutdownInput", "DestroyInputDevices", "ShutdownDisplay", "ShutdownDisplay",
        "ShutdownGraphicsDevice", "ShutdownAssets", "StopArchives", "UnregisterAssetKinds", "ShutdownAssets", "ShutdownTasks", "ShutdownPlatform",
        "ShutdownPlatformClient", "ShutdownMemory"}},
      {"StartSystems",  // the engine layer exists, the runtime step did not complete
       {"ShutdownViews", "ReleaseRenderer", "ShutdownCustom", "ShutdownInput", "DestroyInputDevices",
        "ShutdownDisplay", "ShutdownDisplay", "ShutdownGraphicsDevice", "ShutdownAssets", "StopArchives", "UnregisterAssetKinds", "ShutdownAssets",
        "ShutdownTasks", "ShutdownPlatform", "ShutdownPlatformClient", "ShutdownMemory"}},
      {"RestoreWindow", kTeardown},  // after the last step: rendering thread stopped first
      {"SubmitFrame 1", kTeardown},  // during a frame
      // A tear-down that throws on the normal path: the error path runs only the rest.
      {"ShutdownDisplay",
       {"ShutdownGraphicsDevice", "ShutdownAssets", "StopArchives", "UnregisterAssetKinds", "ShutdownAssets",
        "ShutdownTasks", "ShutdownPlatform", "ShutdownPlatformClient", "ShutdownMemory"}},
      {"StopArchives", {"ShutdownTasks", "ShutdownPlatform", "ShutdownPlatformClient", "ShutdownMemory"}},
      {"StopSystems",
       {"ShutdownViews", "ReleaseRenderer", "ShutdownCustom", "ShutdownInput", "DestroyInputDevices",
        "ShutdownDisplay", "ShutdownDisplay", "ShutdownGraphicsDevice", "ShutdownAssets", "StopArchives",
        "UnregisterAssetKinds", "ShutdownAssets", "ShutdownTasks", "ShutdownPlatform", "ShutdownPlatformClient",
        "ShutdownMemory"}},
  };
  for (const FailureCase& c : cases) {
    Recorder rec;
    rec.throw_at = c.throw_at;
    rec.code = static_cast<int32_t>(0x887A0004u);
    Extension ext(&rec);
    testing::TestScheme scheme(&ext);
    RecordingPlatform platform(&rec);
    RecordingServices services(&rec);
    RecordingRenderer renderer(&rec);
    RecordingRenderingThread rendering(&rec);
    EngineProxy::RegisterRendererHooks(&renderer);
    EngineProxy::RegisterRenderingThread(&rendering);
    RecordingEngine engine(&scheme, &rec);
    engine.set_platform(&platform);
    engine.set_services(&services);
    engine.set_display_services(&services);
    engine.set_frame_pacing_off(true);
    EXPECT_EQ(engine.RunEngine(), 0);

    auto thrown = std::find(rec.log.begin(), rec.log.end(), std::string(c.throw_at));
    ASSERT_NE(thrown, rec.log.end()) << c.throw_at;
    ASSERT_NE(thrown + 1, rec.log.end()) << c.throw_at;
    EXPECT_EQ(*(thrown + 1), "ShowStartupError 1") << c.throw_at;
    Log after(thrown + 2, rec.log.end());
    Log teardown = c.teardown;
    if (std::string(c.throw_at) == "RestoreWindow" || std::string(c.throw_at) == "SubmitFrame 1") {
      // The rendering thread is stopped before any tear-down runs.
      teardown.insert(teardown.begin(), "StopRenderingThread");
      teardown.erase(std::find(teardown.begin() + 2, teardown.end(), "StopRenderingThread"));
    }
    EXPECT_EQ(after, teardown) << c.throw_at;
    EXPECT_EQ(EngineLayer::Get(), nullptr) << c.throw_at;
    EXPECT_EQ(TickManager::Get(), nullptr) << c.throw_at;
  }
}

TEST_F(EngineRunTest, ResultCodeZeroShowsNoMessage) {
  rec_.throw_at = "InitViews";
  rec_.code = 0;
  EXPECT_EQ(engine_.RunEngine(), 0);
  for (const std::string& s : rec_.log) EXPECT_EQ(s.rfind("ShowStartupError", 0), std::string::npos);
}

TEST(EngineErrorKinds, Table) {
  const std::pair<uint32_t, int32_t> cases[] = {
      {0x80004001u, 1}, {0x887A0004u, 1}, {0x887A0001u, 2}, {0x887A000Au, 2}, {0x887C0001u, 2},
      {0x887C0004u, 2}, {0x887C0005u, 0}, {0x887A0005u, 2}, {0x887A0006u, 2}, {0x887A0007u, 2},
      {0x887A0008u, 0}, {0x80004005u, 0}, {0u, -1}};
  for (auto [code, kind] : cases) EXPECT_EQ(EngineProxy::StartupErrorKind(static_cast<int32_t>(code)), kind) << std::hex << code;
}

TEST_F(EngineRunTest, FocusAndMinimiseSuspendResume) {
  using S = RecordingPlatform::WindowState;
  struct Case {
    const char* what;
    std::vector<S> states;
    Log hooks;
    int frames;
  };
  const Case cases[] = {
      {"background keeps running", {{true, true, false}, {true, false, false}, {true, false, false}, {true, true, false}},
       {"OnSuspend 1", "OnResume 1"}, 4},
      {"minimised stops frames", {{true, true, false}, {true, true, true}, {true, true, true}, {true, true, false}},
       {"OnSuspend 0", "OnResume 0"}, 2},
      {"background then minimised", {{true, false, false}, {true, false, true}, {true, true, false}},
       {"OnSuspend 1", "OnSuspend 0", "OnResume 1", "OnResume 0"}, 2},
      {"closed window ends the loop", {{true, true, false}, {false, true, false}}, {}, 1},
  };
  for (const Case& c : cases) {
    Recorder rec;
    testing::TestScheme scheme;
    RecordingPlatform platform(&rec);
    platform.states = c.states;
    RecordingEngine engine(&scheme, &rec);
    EngineProxy::RegisterRenderingThread(nullptr);
    engine.set_platform(&platform);
    engine.set_frame_pacing_off(true);
    engine.quit_after = static_cast<int>(c.frames);
    if (std::string(c.what) == "closed window ends the loop") engine.quit_after = 100;
    engine.RunEngine();
    Log hooks;
    for (const std::string& s : rec.log)
      if (s.rfind("OnSuspend", 0) == 0 || s.rfind("OnResume", 0) == 0) hooks.push_back(s);
    EXPECT_EQ(hooks, c.hooks) << c.what;
    EXPECT_EQ(engine.frames, c.frames) << c.what;
    EXPECT_EQ(engine.suspend_bits(), 0) << c.what;
  }
}

TEST(EngineTasks, CapAboveBaseIsLoweredAndTheDevicesGetRescaledRepeatTimings) {
  Recorder rec;
  testing::TestScheme scheme;
  scheme.cap = 120.0f;
  scheme.base = 30.0f;
  RecordingPlatform platform(&rec);
  testing::TestEngine engine(&scheme);
  engine.set_platform(&platform);
  engine.InitTasks();
  EXPECT_EQ(engine.frame_rate_cap(), 30.0f);
  EXPECT_FLOAT_EQ(engine.time_step(), 1.0f / 30.0f);
  engine.InitInput();
  // 16 and 4 frames at 60 per second; the mouse covers the screen.
  EXPECT_EQ(platform.input, (std::vector<uint32_t>{8, 2, 1280, 720}));
  engine.ShutdownInput();
  engine.ShutdownTasks();
}

TEST_F(EngineRunTest, ResumeAllowsTheAddonScanAndResizesReachTheViews) {
  platform_.states = {{true, true, false}, {true, false, false}, {true, true, false}};
  struct Resizing : RecordingEngine {
    using RecordingEngine::RecordingEngine;
    void OnViewsResized(float w, float h) override { sizes.push_back({w, h}); }
    std::vector<std::pair<float, float>> sizes;
  };
  Resizing engine(&scheme_, &rec_);
  engine.set_platform(&platform_);
  engine.set_services(&services_);
  engine.set_frame_pacing_off(true);
  engine.quit_after = 3;
  struct ResizeOnFrame : RendererHooks {
    RecordingPlatform* platform;
    void SyncFrame() override {
      if (platform->resize != nullptr) platform->resize(640, 360);
    }
  } renderer;
  renderer.platform = &platform_;
  EngineProxy::RegisterRendererHooks(&renderer);
  engine.RunEngine();
  EXPECT_EQ(std::count(rec_.log.begin(), rec_.log.end(), "AllowAddonScan"), 1);
  ASSERT_EQ(engine.sizes.size(), 3u);
  EXPECT_EQ(engine.sizes[0], std::make_pair(640.0f, 360.0f));
}

TEST_F(EngineRunTest, FailedControllerShutdownEndsWithExitCodeOne) {
  platform_.controller_fails = true;
  EXPECT_EQ(engine_.RunEngine(), 1);
  EXPECT_EQ(StartStop().back(), "ShutdownMemory") << "the tear-down still runs to the end";
  platform_.controller_fails = false;
  EXPECT_EQ(engine_.RunEngine(), 0);
}

TEST(EngineMemory, StartUpRoutesNavigationAllocationsThroughTheEngineHeap) {
  testing::TestScheme scheme;
  testing::TestEngine engine(&scheme);
  engine.InitMemory();
  // Blocks of the global allocator carry its page descriptors; malloc blocks do not.
  auto* global = static_cast<qor::memory::BinningAllocatorBase*>(qor::memory::GlobalAllocator());
  void* p = dtAlloc(300, DT_ALLOC_PERM);
  EXPECT_NE(global->UsableSize(p), 0u);
  dtFree(p);
  engine.ShutdownMemory();
  void* q = dtAlloc(300, DT_ALLOC_TEMP);
  EXPECT_EQ(global->UsableSize(q), 0u) << "the tear-down restores the library's own functions";
  dtFree(q);
}

class PacingTest : public ::testing::Test {
 protected:
  host::os::testing::ScopedManualClock clock_{0};
  testing::TestScheme scheme_;
  testing::TestEngine engine_{&scheme_};
};

TEST_F(PacingTest, LatenessCarriedIsCappedAt4000Microseconds) {
  scheme_.cap = scheme_.base = 30.0f;
  engine_.InitTasks();
  host::os::testing::AdvanceClockMs(1000);
  engine_.set_pacing_reference(EngineProxy::NowMicroseconds());
  host::os::testing::AdvanceClockMs(40);  // a 40 ms frame; the period is 33,333 us
  engine_.WaitForNextFrame();
  EXPECT_EQ(EngineProxy::NowMicroseconds() - engine_.pacing_reference(), 4000u);
  EXPECT_EQ(host::os::TimerPeriodBalance(), 0);
  engine_.ShutdownTasks();
}

TEST_F(PacingTest, ShortFrameWaitsOutThePeriod) {
  scheme_.cap = scheme_.base = 60.0f;
  engine_.InitTasks();
  host::os::testing::AdvanceClockMs(1000);
  const uint64_t start = EngineProxy::NowMicroseconds();
  engine_.set_pacing_reference(start);
  host::os::testing::AdvanceClockMs(5);
  engine_.WaitForNextFrame();
  const uint64_t now = EngineProxy::NowMicroseconds();
  EXPECT_GE(now - start, 16666u);
  EXPECT_LT(now - start, 16666u + 1000u);
  // The reference advances by whole periods plus the (small) lateness.
  EXPECT_EQ(engine_.pacing_reference(), now - (now - start - 16666u));
  engine_.ShutdownTasks();
}

TEST_F(PacingTest, PacingOffSkipsTheWait) {
  engine_.InitTasks();
  host::os::testing::AdvanceClockMs(1000);
  engine_.set_pacing_reference(EngineProxy::NowMicroseconds());
  engine_.set_frame_pacing_off(true);
  const uint64_t before = EngineProxy::NowMicroseconds();
  engine_.WaitForNextFrame();
  EXPECT_EQ(EngineProxy::NowMicroseconds(), before);
  EXPECT_EQ(engine_.pacing_reference(), before);
  engine_.ShutdownTasks();
}

TEST_F(PacingTest, FirstFrameNeverSleepsAndCarriesTheLatenessCap) {
  engine_.InitTasks();
  host::os::testing::AdvanceClockMs(1000);
  const uint64_t before = EngineProxy::NowMicroseconds();
  engine_.WaitForNextFrame();
  EXPECT_EQ(EngineProxy::NowMicroseconds(), before);
  EXPECT_EQ(engine_.pacing_reference(), before - 4000u);
  EXPECT_EQ(host::os::TimerPeriodBalance(), 0);
  engine_.ShutdownTasks();
}

TEST(EngineFrame, RenderScaleRequestIsClampedAndRefillsViewBuffers) {
  Recorder rec;
  RecordingRenderer renderer(&rec);
  EngineProxy::RegisterRendererHooks(&renderer);
  testing::TestScheme scheme;
  testing::TestEngine engine(&scheme);
  engine.set_frame_pacing_off(true);
  engine.InitTasks();
  engine.InitViews();
  engine.views()[1].has_constant_buffer = true;
  engine.RequestRenderScale(3.0f);
  engine.ExecuteFrame();
  EXPECT_EQ(engine.requested_render_scale(), 0.0f);
  engine.RequestRenderScale(0.05f);
  engine.ExecuteFrame();
  engine.ExecuteFrame();  // no request: nothing applied
  EXPECT_EQ(renderer.scales, (std::vector<float>{2.0f, 0.1f}));
  // The 2D view's buffer is filled when it is made, then at each applied scale.
  EXPECT_EQ(renderer.refilled, (std::vector<uint32_t>{1, 1, 1}));
  engine.ShutdownViews();
  engine.ShutdownTasks();
  EngineProxy::RegisterRendererHooks(nullptr);
}

// Input is read only while the window is focused and nothing suspends the engine;
// otherwise device states are cleared and the mouse does not move.
class InputPlatform : public EnginePlatform {
 public:
  bool IsWindowActive() override { return active; }
  void UpdateInputDevices() override { ++reads; }
  bool GetMousePosition(float* x, float* y) override {
    *x = mx;
    *y = my;
    return true;
  }
  // The window maps the point to its pixels and back: one pixel is lost on each axis.
  void PlaceCursor(int32_t x, int32_t y, int32_t* mouse_x, int32_t* mouse_y) override {
    placed.emplace_back(x, y);
    *mouse_x = x - 1;
    *mouse_y = y - 1;
  }
  bool active = true;
  int reads = 0;
  float mx = 0, my = 0;
  std::vector<std::pair<int32_t, int32_t>> placed;
};
class ClearCounter : public EngineServices {
 public:
  void ClearInputDeviceStates(EngineProxy&) override { ++clears; }
  int clears = 0;
};

TEST(EngineFrame, InputActiveSuspendedDisabledAndCursorLock) {
  testing::TestScheme scheme;
  testing::TestEngine engine(&scheme);
  InputPlatform platform;
  ClearCounter services;
  engine.set_platform(&platform);
  engine.set_services(&services);
  engine.set_display_services(&services);
  engine.InitViews();
  platform.mx = 10;
  platform.my = 20;
  engine.UpdateFrame(0.1f);
  platform.mx = 13.4f;
  platform.my = 18.6f;
  engine.UpdateFrame(0.1f);
  EXPECT_EQ(engine.mouse_delta_x(), 3);
  EXPECT_EQ(engine.mouse_delta_y(), -1);
  EXPECT_EQ(platform.reads, 2);

  struct Case {
    bool active;
    uint32_t disabled;
    bool suspended;
  };
  for (Case c : {Case{false, 0, false}, Case{true, 1, false}, Case{true, 0, true}}) {
    platform.active = c.active;
    engine.set_input_disabled(c.disabled);
    if (c.suspended) engine.Suspend(1);
    const int clears = services.clears, reads = platform.reads;
    platform.mx += 5;
    engine.UpdateFrame(0.1f);
    EXPECT_EQ(services.clears, clears + 1);
    EXPECT_EQ(platform.reads, reads);
    EXPECT_EQ(engine.mouse_delta_x(), 0);
    if (c.suspended) engine.Resume(1);
  }
  platform.active = true;
  engine.set_input_disabled(0);

  engine.CenterCursor();  // view 0 is 1280 x 720
  platform.mx = 700;
  engine.UpdateFrame(0.1f);
  EXPECT_EQ(engine.mouse_delta_x(), 0);  // the first locked frame reports no movement
  ASSERT_EQ(platform.placed.size(), 1u);
  EXPECT_EQ(platform.placed[0], std::make_pair(640, 360));
  platform.mx = 650;
  platform.my = 355;
  engine.UpdateFrame(0.1f);
  // Measured from where the mouse reports the placed cursor, not from the lock point.
  EXPECT_EQ(engine.mouse_delta_x(), 11);
  EXPECT_EQ(engine.mouse_delta_y(), -4);
  engine.ReleaseCursor();
  engine.UpdateFrame(0.1f);
  EXPECT_EQ(platform.placed.size(), 2u);
  EXPECT_NEAR(engine.elapsed_time(), 0.8f, 1e-5f);
  engine.ShutdownViews();
}

}  // namespace
}  // namespace zk
