#include "ui/text/debug_text_item.h"

#include "game_data/debug_text_item.h"
#include "ui/text/font_manager.h"
#include "ui/text/graphics_item_type_text.h"

namespace qor::gfxt {

zk::GraphicsItem* MakeEngineDebugTextItem(zk::Engine* engine) {
  (void)engine;
  FontManager* fonts = FontManager::Get();
  Font* font = fonts != nullptr ? fonts->Find(kEngineFontId) : nullptr;
  if (font == nullptr) return nullptr;
  return new zk::GraphicsItemTypeText(font, ~0ull, true, nullptr);
}

void InstallDebugTextItemFactory() { app::system::SetDebugTextItemFactory(&MakeEngineDebugTextItem); }

}  // namespace qor::gfxt
