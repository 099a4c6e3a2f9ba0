#pragma once
// The program's run: the process-wide hooks, the platform extension's scheme, the
// services, the movie slots and the scene graph around one engine object, then the
// engine's run function and the check that no device object outlived the device.
namespace app {

class Engine;
class EngineScheme;
class EngineSchemeExtension;

// Makes the engine object over the scheme (null: an app::Engine). The run deletes it.
using EngineFactory = Engine* (*)(EngineScheme* scheme, void* context);

// Answers the run function's answer, or 1 when a device object outlived the device.
int RunProgram(EngineSchemeExtension& extension, EngineFactory factory = nullptr, void* context = nullptr);

}  // namespace app
