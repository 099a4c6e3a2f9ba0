#pragma once
// The engine's display concern: at the display step the shader sets and compute shaders
// are built from the scheme's three shader archives (base sets, material sets, compute
// shaders), which also gives the device its present-copy shaders; at shut-down they are
// released. The user-interface scale and the graphics-item registry are not built here.
#include "engine/engine_services.h"

namespace zk {

class SceneDisplayServices : public EngineServices {
 public:
  SceneDisplayServices() = default;
  ~SceneDisplayServices() override;
  SceneDisplayServices(const SceneDisplayServices&) = delete;
  SceneDisplayServices& operator=(const SceneDisplayServices&) = delete;

  // Copies each archive into the global allocator (the shader stages keep pointers into
  // it until shut-down), loads the three kinds and builds the look-up tables. A shader
  // the device rejects throws its result code, with nothing left behind.
  void InitDisplay(const ShaderArchives& archives) override;
  void ShutdownDisplay() override;

 private:
  bool built_ = false;
};

}  // namespace zk
