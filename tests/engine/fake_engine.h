#pragma once
// A small engine subclass and scheme for tests: the pure hooks log or count, and the
// platform and services stay headless unless a test installs fakes.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine_proxy.h"

namespace zk::testing {

class TestScheme : public EngineScheme {
 public:
  explicit TestScheme(ExtensionForPlatform* extension = nullptr) : EngineScheme(extension) {}
  float GetFrameRateCap() override { return cap; }
  float GetBaseFrameRate() override { return base; }
  float cap = 60.0f;
  float base = 60.0f;
};

class TestEngine : public EngineProxy {
 public:
  explicit TestEngine(EngineScheme* scheme) : EngineProxy(scheme) {}
  void StartSystems(uint32_t) override {
    if (log) log->push_back("StartSystems");
  }
  void StopSystems() override {
    if (log) log->push_back("StopSystems");
  }
  void OnAfterTickPhase(uint32_t phase) override {
    if (after_phase) after_phase(phase);
  }
  std::vector<std::string>* log = nullptr;
  std::function<void(uint32_t)> after_phase;
};

}  // namespace zk::testing
