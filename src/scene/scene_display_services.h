#pragma once
// The engine's display concern: at the display step the shader sets and compute shaders
// are built from the scheme's three shader archives (base sets, material sets, compute
// shaders), which also gives the device its present-copy shaders; at shut-down they are
// released. The user-interface scale and the graphics-item registry are not built here.
#include "engine/engine_scheme.h"
#include "engine/engine_services.h"

namespace zk {

class SceneDisplayServices : public EngineServices {
 public:
  explicit SceneDisplayServices(EngineScheme* scheme) : scheme_(scheme) {}
  ~SceneDisplayServices() override;

  // Copies each archive into the global allocator (the shader stages keep pointers into
  // it until shut-down), loads the three kinds and builds the look-up tables. A shader
  // the device rejects throws its result code, with nothing left behind.
  void InitDisplay() override;
  void ShutdownDisplay() override;

 private:
  EngineScheme* scheme_;
  bool built_ = false;
};

}  // namespace zk
