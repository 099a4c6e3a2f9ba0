#include "game_data/debug_text_item.h"

#include "game_data/database.h"

namespace app::system {

zk::GraphicsItem* Database::MakeDebugTextItem(zk::Engine* engine) {
  return g_debug_text_item_factory != nullptr ? g_debug_text_item_factory(engine) : nullptr;
}

}  // namespace app::system
