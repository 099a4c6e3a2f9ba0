#pragma once
// The creation hook behind Database::MakeDebugTextItem: the text system installs a factory
// of text graphics items for the engine font (qor::gfxt::InstallDebugTextItemFactory in
// ui/text/debug_text_item.h). Until it does, the hook is null and no item is made.
namespace zk {
class Engine;
class GraphicsItem;
}  // namespace zk

namespace app::system {

using DebugTextItemFactory = zk::GraphicsItem* (*)(zk::Engine* engine);

// Header-only so that the installing folder needs no link to this one.
inline DebugTextItemFactory g_debug_text_item_factory = nullptr;

inline void SetDebugTextItemFactory(DebugTextItemFactory factory) { g_debug_text_item_factory = factory; }

}  // namespace app::system
