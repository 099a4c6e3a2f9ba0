#pragma once
// The engine's debug text item: a text graphics item for the engine font (the font manager's
// font 0x4106D938, the default font), registered, in every view group.
#include <cstdint>

namespace zk {
class Engine;
class GraphicsItem;
}  // namespace zk

namespace qor::gfxt {

constexpr uint32_t kEngineFontId = 0x4106D938u;

// Null while the engine font is not loaded.
zk::GraphicsItem* MakeEngineDebugTextItem(zk::Engine* engine);
// Installs MakeEngineDebugTextItem as the database's debug text item hook.
void InstallDebugTextItemFactory();

}  // namespace qor::gfxt
