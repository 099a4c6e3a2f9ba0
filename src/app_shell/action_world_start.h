#pragma once
// The one way the application starts the running game: the root layer (a start request
// in its update) and the title (its start-game byte at its end) both call it.
namespace zk {
class Layer;
}

namespace app {

class Engine;

// Applies the scenario start to the database, makes the action world for its scenario
// under `parent`, records it as the engine's action world, hands it the game scene
// manager and builds its layers. Answers false without a database.
bool StartActionWorld(Engine& engine, zk::Layer* parent);

}  // namespace app
