#include "game_data/debug_text_item.h"

#include <gtest/gtest.h>

#include "game_data/database.h"

namespace {

zk::GraphicsItem* g_made = reinterpret_cast<zk::GraphicsItem*>(uintptr_t(0x40));
zk::Engine* g_asked = nullptr;

zk::GraphicsItem* Factory(zk::Engine* engine) {
  g_asked = engine;
  return g_made;
}

TEST(DebugTextItem, MadeThroughTheInstalledHookOnly) {
  app::system::SetDebugTextItemFactory(nullptr);
  EXPECT_EQ(app::system::Database::MakeDebugTextItem(nullptr), nullptr);
  app::system::SetDebugTextItemFactory(&Factory);
  auto* engine = reinterpret_cast<zk::Engine*>(uintptr_t(0x80));
  EXPECT_EQ(app::system::Database::MakeDebugTextItem(engine), g_made);
  EXPECT_EQ(g_asked, engine);
  app::system::SetDebugTextItemFactory(nullptr);
}

}  // namespace
