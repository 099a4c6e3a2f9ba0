#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/engine_proxy.h"
#include "scene/display/rendering_thread.h"

namespace qor::gfxt {
namespace {

using Log = std::vector<std::string>;

// A headless platform whose present fails with a device code from the second frame on.
class FailingPresentPlatform : public zk::EnginePlatform {
 public:
  void SubmitFrame(uint32_t) override {
    if (++presents >= 2) throw code;
  }
  void ShutdownGraphicsDevice() override { log->push_back("ShutdownGraphicsDevice"); }
  void DestroyInputDevices() override { log->push_back("DestroyInputDevices"); }
  bool ShutdownPlatformClient() override {
    log->push_back("ShutdownPlatformClient");
    return true;
  }
  int32_t code = 0;
  int presents = 0;
  Log* log = nullptr;
};

class Extension : public zk::EngineScheme::ExtensionForPlatform {
 public:
  void ShowStartupError(uint32_t kind) override { kinds.push_back(kind); }
  std::vector<uint32_t> kinds;
};

class Engine : public zk::EngineProxy {
 public:
  using EngineProxy::EngineProxy;
  void StartSystems(uint32_t) override {}
  void StopSystems() override { log->push_back("StopSystems"); }
  void OnAfterTickPhase(uint32_t) override {}
  void ExecuteFrame() override {
    if (++frames > 10) RequestQuit();  // the error must end the run long before this
    EngineProxy::ExecuteFrame();
  }
#define LOGGED(op)       \
  void op() override {   \
    log->push_back(#op); \
    EngineProxy::op();   \
  }
  LOGGED(StopRuntime)
  LOGGED(ShutdownViews)
  LOGGED(ShutdownInput)
  LOGGED(ShutdownDisplay)
  LOGGED(ShutdownAssets)
  LOGGED(ShutdownTasks)
  LOGGED(ShutdownPlatform)
  LOGGED(ShutdownMemory)
#undef LOGGED
  int frames = 0;
  Log* log = nullptr;
};

// A device removed, hung or reset while presenting on the rendering thread ends the run
// with the device-error report; the rendering thread is stopped and every step is torn
// down exactly once.
TEST(EngineRenderingError, PresentDeviceErrorReachesTheRunFunctionsReport) {
  RenderingThreadEngineHooks::RegisterWithEngine();
  for (uint32_t code : {0x887A0005u, 0x887A0006u, 0x887A0007u}) {
    Log log;
    Extension extension;
    zk::EngineScheme scheme(&extension);
    FailingPresentPlatform platform;
    platform.code = static_cast<int32_t>(code);
    platform.log = &log;
    Engine engine(&scheme);
    engine.log = &log;
    engine.set_platform(&platform);
    engine.set_frame_pacing_off(true);
    EXPECT_EQ(engine.RunEngine(), 0);
    EXPECT_EQ(extension.kinds, (std::vector<uint32_t>{2})) << std::hex << code;
    EXPECT_EQ(engine.frames, 2) << std::hex << code;
    EXPECT_FALSE(RenderingThread::IsRunning());
    EXPECT_EQ(log, (Log{"StopRuntime", "StopSystems", "ShutdownViews", "ShutdownInput", "DestroyInputDevices",
                        "ShutdownDisplay", "ShutdownGraphicsDevice", "ShutdownAssets", "ShutdownTasks",
                        "ShutdownPlatform", "ShutdownPlatformClient", "ShutdownMemory"}))
        << std::hex << code;
  }
  zk::EngineProxy::RegisterRenderingThread(nullptr);
}

}  // namespace
}  // namespace qor::gfxt
