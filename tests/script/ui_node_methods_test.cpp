// Screen script objects on a live screen: the node factory's set-up per control type,
// textures of the screen's records, script text values that natives must check, key tags
// in shown texts, the popup option, and controls that scripts leave outside the tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fake_script_engine_link.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/asset_texture_kind.h"
#include "formats/qmsg_writer.h"
#include "game_data/database.h"
#include "graphics_device/pixel_buffer.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_manager.h"
#include "runtime/name_hash.h"
#include "script/ui/key_tags.h"
#include "script/ui/script_popup_option.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/script_ui_text.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/button_control.h"
#include "ui/controls/list_control.h"
#include "ui/controls/pad_move_control.h"
#include "ui/controls/scroll_bar_control.h"
#include "ui/drawn/picture_control.h"
#include "ui/drawn/picture_list_control.h"
#include "ui/drawn/text_control.h"
#include "ui/text/text_icon_table.h"
#include "ui_screen_fixture.h"
#include "world/action/preload_set.h"

namespace {

using AngelScript::asIScriptContext;
using AngelScript::asIScriptFunction;
using app::system::ScriptUINode;
using app::system::UIPlayer;

constexpr uint32_t kTexture = 0xABCD;  // 4 x 4 on the disc

class UiNodeMethodsTest : public script_test::UIManagerTest {
 protected:
  AngelScript::asIScriptEngine* engine() { return scripts_->engine(); }
  asIScriptFunction* Method(const char* type, const char* declaration) {
    asIScriptFunction* f = engine()->GetTypeInfoByName(type)->GetMethodByDecl(declaration);
    EXPECT_NE(f, nullptr) << declaration;
    return f;
  }
  asIScriptFunction* Global(const char* declaration) {
    asIScriptFunction* f = engine()->GetGlobalFunctionByDecl(declaration);
    EXPECT_NE(f, nullptr) << declaration;
    return f;
  }
  // Runs a registered native the way `screen`'s script would call it.
  void Call(UIPlayer* screen, asIScriptFunction* f, const std::function<void(asIScriptContext*)>& args,
            const std::function<void(asIScriptContext*)>& result = nullptr) {
    ASSERT_NE(f, nullptr);
    asIScriptContext* c = engine()->CreateContext();
    ASSERT_GE(c->Prepare(f), 0);
    if (screen != nullptr) c->SetUserData(screen->module_ref(), 0);
    args(c);
    EXPECT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED);
    if (result) result(c);
    c->Release();
  }
  // A node of `screen` made by the script factory; the caller holds one reference.
  ScriptUINode* Node(UIPlayer* screen, uint32_t type, const char* name, ScriptUINode* parent) {
    ScriptUINode* node = nullptr;
    std::string text(name);
    Call(screen, engine()->GetTypeInfoByName("ui_node")->GetFactoryByIndex(0),
         [&](asIScriptContext* c) {
           c->SetArgDWord(0, type);
           c->SetArgAddress(1, &text);
           c->SetArgObject(2, parent);
         },
         [&](asIScriptContext* c) {
           node = static_cast<ScriptUINode*>(c->GetReturnObject());
           if (node != nullptr) node->AddRef();
         });
    return node;
  }
  void On(UIPlayer* s, ScriptUINode* node, const char* declaration,
          const std::function<void(asIScriptContext*)>& args = [](asIScriptContext*) {}) {
    Call(s, Method("ui_node", declaration), [&](asIScriptContext* c) {
      c->SetObject(node);
      args(c);
    });
  }
  UIPlayer* OpenWithTexture(uint32_t mode = 0) {
    Make();
    UIPlayer* screen = OpenMenu("TestMenu", mode);
    screen->LoadTexture(kTexture);
    EXPECT_TRUE(TickUntil([screen] { return screen->IsTextureLoaded(kTexture); }));
    return screen;
  }
};

// The set-up each control type gets from the factory, in a menu and in a screen with its
// own pad (mode 2).
TEST_F(UiNodeMethodsTest, FactorySetUpPerTypeAndMode) {
  using ext::ui::ButtonControl;
  using ext::ui::PadMoveControl;
  Make();
  for (uint32_t mode : {0u, 2u}) {
    UIPlayer* screen = OpenMenu("TestMenu", mode);
    ASSERT_TRUE(screen->created());
    const bool own = mode == 2;
    ScriptUINode* button = Node(screen, 1, "button", screen->root_node());
    auto* b = dynamic_cast<ButtonControl*>(button->control());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((b->flags_a() & ButtonControl::kPointerInput) != 0, !own) << mode;
    EXPECT_EQ((b->flags_b() & ButtonControl::kSecondDirections) != 0, !own) << mode;
    EXPECT_EQ((b->flags_b() & ButtonControl::kHitFollowsSize) != 0, !own) << mode;
    EXPECT_TRUE(static_cast<bool>(b->callback())) << "a button made after creation still reports";

    ScriptUINode* pad = Node(screen, 21, "pad", screen->root_node());
    auto* p = dynamic_cast<PadMoveControl*>(pad->control());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((p->flags_a() & PadMoveControl::kPointerInput) != 0, !own) << mode;
    EXPECT_EQ(p->flags_a() & PadMoveControl::kDivideByScale, 0) << mode;

    ScriptUINode* list = Node(screen, 12, "list", screen->root_node());
    auto* l = dynamic_cast<ext::ui::ListControl*>(list->control());
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->flags() & ext::ui::ListControl::kAutoDisplayCount, 0);
    EXPECT_EQ(l->flags() & ext::ui::ListControl::kTouchInput, 0);
    EXPECT_EQ(l->item_align(1), 1u) << "items from the top";
    EXPECT_EQ(l->duration(2), 2u) << "step scrolls take 2 frames";
    ScriptUINode* bar = Node(screen, 17, "bar", screen->root_node());
    auto* sb = dynamic_cast<ext::ui::ScrollBarControl*>(bar->control());
    ASSERT_NE(sb, nullptr);
    ScriptUINode* text = Node(screen, 14, "text", screen->root_node());
    auto* t = dynamic_cast<ext::ui::TextControl*>(text->control());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->alignment(), 0x100u) << "left, middle";
    EXPECT_EQ(t->flags_a() & 0x3F, 0x3F) << "fit, scroll and sizing bits";
    On(screen, text, "void set_reference(uint8)", [](asIScriptContext* c) { c->SetArgByte(0, 4); });
    EXPECT_EQ(t->reference(0) + t->reference(1) + t->align(0) + t->align(1), 0u) << "index 4 centres both pairs";
    On(screen, text, "void set_reference(uint8,uint8)", [](asIScriptContext* c) {
      c->SetArgByte(0, 9);  // outside the table: ignored
      c->SetArgByte(1, 0);
    });
    EXPECT_EQ(t->reference(0), 0u);
    ScriptUINode* none = Node(screen, 99, "none", screen->root_node());
    EXPECT_EQ(none->control(), nullptr) << "no class for the type";
    On(screen, none, "void set_alpha(float)", [](asIScriptContext* c) { c->SetArgFloat(0, 0.5f); });
    for (ScriptUINode* n : {button, pad, list, bar, text, none}) n->Release();
    screen->RequestExit();
    ASSERT_TRUE(TickUntil([this] { return ui_->screens().empty(); }));
  }
}

// Texture ids name the screen's records; an id without one clears the picture's texture
// and leaves its size; the bars take their texture with their own take-size flags.
TEST_F(UiNodeMethodsTest, TexturesComeFromTheScreensRecords) {
  UIPlayer* s = OpenWithTexture();
  ScriptUINode* picture = Node(s, 5, "picture", s->root_node());
  auto* p = dynamic_cast<ext::ui::PictureControl*>(picture->control());
  ASSERT_NE(p, nullptr);
  On(s, picture, "void set_texture(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, kTexture); });
  ASSERT_NE(p->texture(), nullptr);
  EXPECT_FLOAT_EQ(p->size().x, 4.0f);
  On(s, picture, "void set_size(float,float)", [](asIScriptContext* c) {
    c->SetArgFloat(0, 30);
    c->SetArgFloat(1, 20);
  });
  On(s, picture, "void set_texture(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, 0x1234); });
  EXPECT_EQ(p->texture(), nullptr);
  EXPECT_FLOAT_EQ(p->size().x, 30.0f);
  EXPECT_FLOAT_EQ(p->size().y, 20.0f);

  // A texture pointer is taken only when it is one of the screen's textures (or a texture
  // asset's handle, below).
  const uint64_t real = uint64_t(reinterpret_cast<uintptr_t>(
      static_cast<const qor::gfx::PixelBuffer*>(s->FindTexture(kTexture))));
  for (uint64_t forged : {uint64_t{0x1234}, real + 8}) {
    On(s, picture, "void set_texture(vptr)", [&](asIScriptContext* c) { c->SetArgObject(0, &forged); });
    EXPECT_EQ(p->texture(), nullptr) << forged;
  }
  On(s, picture, "void set_texture(vptr)", [&](asIScriptContext* c) { c->SetArgObject(0, const_cast<uint64_t*>(&real)); });
  EXPECT_NE(p->texture(), nullptr);
  // A loaded texture asset's handle, as the costume and photo-frame lists give it.
  zk::NewAssetManager* assets = zk::NewAssetManager::Instance();
  ASSERT_NE(assets, nullptr);
  const zk::AssetHandle handle = assets->Request(&zk::AssetOfTexture::kTypeTag, "textures/ui/0000abcd.qtex", 0);
  ASSERT_TRUE(TickUntil([handle] { return zk::FindTexture(handle) != nullptr; }));
  On(s, picture, "void set_texture(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, 0x1234); });
  uint64_t asset = handle;
  On(s, picture, "void set_texture(vptr)", [&](asIScriptContext* c) { c->SetArgObject(0, &asset); });
  EXPECT_EQ(p->texture(), zk::FindTexture(handle));
  EXPECT_FLOAT_EQ(p->size().x, 4.0f);
  On(s, picture, "void set_texture(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, 0x1234); });
  EXPECT_TRUE(assets->Release(&zk::AssetOfTexture::kTypeTag, handle));

  // Horizontal bars take the texture's height, vertical ones its width.
  for (uint32_t type : {6u, 8u}) {
    ScriptUINode* bar = Node(s, type, "bar", s->root_node());
    auto* list = dynamic_cast<ext::ui::PictureListControl*>(bar->control());
    ASSERT_NE(list, nullptr);
    list->SetSize({50, 60});
    On(s, bar, "void set_texture(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, kTexture); });
    EXPECT_EQ(list->texture(), s->FindTexture(kTexture));
    EXPECT_FLOAT_EQ(list->size().x, type == 8 ? 4.0f : 50.0f) << type;
    EXPECT_FLOAT_EQ(list->size().y, type == 6 ? 4.0f : 60.0f) << type;
    bar->Release();
  }
  picture->Release();
}

// set_uv_from_pos shows a window of the texture around a point, never more than the
// texture, each edge clamped to [0, 1].
TEST_F(UiNodeMethodsTest, UvFromPositionClampsTheWindow) {
  UIPlayer* s = OpenWithTexture();
  ScriptUINode* picture = Node(s, 5, "picture", s->root_node());
  auto* p = dynamic_cast<ext::ui::PictureControl*>(picture->control());
  ASSERT_NE(p, nullptr);
  struct Row {
    float w, h, x, y, z;
    float rect[4];
  };
  const Row rows[] = {
      {2, 2, 0, 0, 1, {0.25f, 0.25f, 0.75f, 0.75f}},   // centred, half the texture
      {2, 2, 1, -1, 1, {0.5f, 0.0f, 1.0f, 0.5f}},      // offset to a corner
      {2, 2, 5, 0, 1, {0.5f, 0.25f, 1.0f, 0.75f}},     // past the edge: pulled back
      {8, 2, 0, 0, 1, {0.0f, 0.375f, 1.0f, 0.625f}},   // wider than the texture: zoom raised
      {2, 2, 0, 0, 2, {0.375f, 0.375f, 0.625f, 0.625f}},
  };
  for (const Row& r : rows) {
    p->SetTexture(s->FindTexture(kTexture), false, false);
    p->SetSize({r.w, r.h});
    app::system::SetUvFromPos(picture, r.x, r.y, r.z);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(p->texture_rect()[k], r.rect[k], 1e-6) << r.x << "," << r.w << " " << k;
  }
  p->SetTextureRect(0.1f, 0.1f, 0.2f, 0.2f);
  app::system::SetUvFromPos(picture, 0, 0, 0);  // no zoom: nothing
  p->SetTexture(nullptr, false, false);
  app::system::SetUvFromPos(picture, 0, 0, 1);  // no texture: nothing
  EXPECT_FLOAT_EQ(p->texture_rect()[0], 0.1f);
  picture->Release();
}

// A "vptr" text is read only when it lies in a live text of the interface: forged
// values, a released "ui_text" and an address past a text's store are ignored.
TEST_F(UiNodeMethodsTest, ForgedTextValuesAreIgnored) {
  UIPlayer* s = OpenWithTexture();
  ScriptUINode* node = Node(s, 14, "text", s->root_node());
  auto* t = dynamic_cast<ext::ui::TextControl*>(node->control());
  ASSERT_NE(t, nullptr);
  const auto show = [&](uint64_t value) {
    On(s, node, "void set_text(vptr,bool=false)", [&](asIScriptContext* c) {
      c->SetArgObject(0, &value);
      c->SetArgByte(1, 1);
    });
    return std::u16string(t->stored_text());
  };
  app::system::ScriptUIText::Value v;
  v.number = 12;
  auto* live = new app::system::ScriptUIText(u"live %1%", &v, 1);
  const uint64_t live_address = uint64_t(reinterpret_cast<uintptr_t>(live->text()));
  EXPECT_EQ(show(live_address + 2), u"ive 12");
  auto* gone = new app::system::ScriptUIText(u"gone", nullptr, 0);
  const uint64_t gone_address = uint64_t(reinterpret_cast<uintptr_t>(gone->text()));
  gone->Release();
  app::system::ScriptUIPopupOption* option = s->CreatePopupOption(0, 0, 1);
  const uint64_t past = uint64_t(reinterpret_cast<uintptr_t>(option->GetText(0))) + 2 * app::system::kScriptTextUnits;
  for (uint64_t forged : {uint64_t{0x1234}, gone_address, past, live_address + 1}) {
    EXPECT_EQ(show(forged), u"ive 12") << std::hex << forged;
  }
  // A text handed out by find_message stays readable until the screen's table goes.
  uint64_t found = 0;
  std::string name = "x";
  uint32_t index = 0;
  Call(s, Global("vptr find_message(const string &in,uint=0)"),
       [&](asIScriptContext* c) {
         c->SetArgAddress(0, &name);
         c->SetArgDWord(1, index);
       },
       [&](asIScriptContext* c) { found = *static_cast<uint64_t*>(c->GetAddressOfReturnValue()); });
  EXPECT_EQ(show(found), u"Not Found");
  EXPECT_EQ(show(live_address), u"live 12");
  EXPECT_EQ(show(found + 2), u"live 12") << "only the text's own start";
  s->ReleaseMessageTable();
  EXPECT_EQ(show(live_address), u"live 12");
  EXPECT_EQ(show(found), u"live 12") << "its table went";
  live->Release();
  node->Release();
}

// Pairs and colours from arrays and dictionary values (held by value or by handle); other
// sizes are ignored.
TEST_F(UiNodeMethodsTest, ArrayAndDictionaryForms) {
  UIPlayer* s = OpenWithTexture();
  const char source[] = R"(
    void run(ui_node@ picture, ui_node@ text) {
      array<float> size = {30, 20};
      array<float> three = {1, 2, 3};
      array<uint8> red = {255, 0, 0, 255};
      array<uint8> green = {0, 255, 0, 51};
      dictionary d;
      d["size"] = size;
      @d["handle"] = three;
      d["red"] = red;
      d["number"] = 5;
      picture.set_size(d["size"]);
      picture.set_trans(d["handle"]);  // three elements: nothing
      picture.set_scale(d["number"]);  // no array: nothing
      picture.set_color(d["red"]);
      picture.set_status_color(2, green);
      picture.set_status_color(18, green);  // no such status: nothing
      text.set_color(green);
      @d["handle"] = size;
      picture.set_trans(d["handle"]);
    })";
  AngelScript::asIScriptModule* module = engine()->GetModule("forms", AngelScript::asGM_ALWAYS_CREATE);
  module->AddScriptSection("forms", source, sizeof(source) - 1);
  ASSERT_GE(module->Build(), 0);
  ScriptUINode* picture = Node(s, 5, "picture", s->root_node());
  ScriptUINode* text = Node(s, 14, "text", s->root_node());
  auto* p = dynamic_cast<ext::ui::PictureControl*>(picture->control());
  auto* t = dynamic_cast<ext::ui::TextControl*>(text->control());
  ASSERT_NE(p, nullptr);
  ASSERT_NE(t, nullptr);
  Call(s, module->GetFunctionByName("run"), [&](asIScriptContext* c) {
    c->SetArgObject(0, picture);
    c->SetArgObject(1, text);
  });
  EXPECT_FLOAT_EQ(p->size().x, 30.0f);
  EXPECT_FLOAT_EQ(p->size().y, 20.0f);
  EXPECT_FLOAT_EQ(p->scale().x, 1.0f);
  EXPECT_FLOAT_EQ(p->trans().x, 30.0f) << "the handle form";
  EXPECT_FLOAT_EQ(p->colour(0).r, 1.0f);
  EXPECT_FLOAT_EQ(p->colour(2).g, 0.0f);
  ASSERT_NE(p->state_look(2), nullptr);
  EXPECT_FLOAT_EQ(p->state_look(2)->colours[0].a, 0.2f);
  EXPECT_FLOAT_EQ(t->colour().g, 1.0f);
  picture->Release();
  text->Release();
  module->Discard();
}

// Option texts are kept only once the text control is set and the count made; an index at
// or past the count, or one given before the store exists, is ignored, and so is a count
// the store cannot hold.
TEST_F(UiNodeMethodsTest, OptionTextsFollowTheStoreOrder) {
  Make();
  UIPlayer* s = OpenMenu();
  ScriptUINode* option = Node(s, 19, "option", s->root_node());
  ScriptUINode* text = Node(s, 14, "shown", nullptr);
  auto* o = dynamic_cast<ext::ui::OptionButtonControl*>(option->control());
  ASSERT_NE(o, nullptr);
  const auto item_text = [&](uint32_t index, const char16_t* value) {
    auto* made = new app::system::ScriptUIText(value, nullptr, 0);
    On(s, option, "void set_option_item_text(uint,ui_text@)", [&](asIScriptContext* c) {
      c->SetArgDWord(0, index);
      c->SetArgObject(1, made);
    });
    made->Release();
  };
  item_text(0, u"early");  // no store yet
  On(s, option, "void set_option_text(ui_node@)", [&](asIScriptContext* c) { c->SetArgObject(0, text); });
  On(s, option, "void set_option_item_num(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, 2); });
  item_text(1, u"second");
  item_text(2, u"past the count");
  On(s, option, "void set_option_item_index(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, 1); });
  EXPECT_EQ(std::u16string(o->option_text(0)), u"");
  EXPECT_EQ(std::u16string(o->option_text(1)), u"second");
  EXPECT_EQ(o->option_text(2), nullptr);
  ASSERT_NE(o->text_control(), nullptr);
  EXPECT_EQ(std::u16string(o->text_control()->stored_text()), u"second");
  uint32_t index = 0;
  Call(s, Method("ui_node", "uint get_option_item_index()"), [&](asIScriptContext* c) { c->SetObject(option); },
       [&](asIScriptContext* c) { index = c->GetReturnDWord(); });
  EXPECT_EQ(index, 1u);
  // A count the store cannot hold is refused at once; the options stay.
  On(s, option, "void set_option_item_num(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, 0xFFFFFFFFu); });
  EXPECT_EQ(o->option_count(), 2u);
  EXPECT_EQ(std::u16string(o->option_text(1)), u"second");
  EXPECT_EQ(text->control(), o->text_control()) << "adopted by the option button, not freed";
  text->Release();
  EXPECT_NE(o->text_control(), nullptr);
  option->Release();
}

class ScreenTypesTest : public UiNodeMethodsTest {
 protected:
  void SetUp() override {
    UiNodeMethodsTest::SetUp();
    formats::QmsgWriter table(1);
    table.Set(qor::util::NameHash("prompt_message"), 0, {u"Press <7=jump> to jump"});
    table.Set(qor::util::NameHash("count_message"), 0, {u"%1% of %1%"});
    table.Set(kJumpLabel, 0, {u"[J]"});
    table.Set(kRunLabel, 0, {u"[R]"});
    image_ = table.Build();
    ASSERT_TRUE(messages_.AddTable(image_.data(), image_.size()));
    link_.tables.system = &messages_;
    // The key configuration binds "jump" and "run" to keys whose labels the table holds.
    const app::system::ButtonIconRow rows[] = {{qor::util::NameHash("jump"), 0}, {qor::util::NameHash("run"), 1}};
    const uint32_t words[] = {1, 2, 11, 12};
    app::system::PreloadSet::KeyConfiguration keys{
        words, 4, [](void*, uint32_t kind, uint32_t word) { return kind == 2 ? (word == 11 ? kJumpLabel : kRunLabel) : 0u; },
        nullptr};
    ext_icons_.BindButtonGroup(rows, 2, 0, 2, keys, icons_);
    link_.key_icons = {&ext_icons_, groups_, 1};
    app::system::UIManager::SetDatabase(&database_);
  }
  static constexpr uint32_t kJumpLabel = 0x6C000001, kRunLabel = 0x6C000002;
  app::system::testing::FakeScriptEngineLink link_;
  qor::util::MessageManager messages_{0, qor::memory::GlobalAllocator()};
  std::vector<uint8_t> image_;
  qor::gfxt::TextIconTable icons_;
  app::system::PreloadSet ext_icons_;
  const app::system::CompositeIconRow groups_[1] = {{0x4A57BCD9, {qor::util::NameHash("jump"), 0, qor::util::NameHash("run"), 0}}};
  app::system::Database database_{qor::memory::StaticAllocator()};
};

const ext::ui::TextControl* TextNamed(const ext::ui::BaseControl* root, const char* name) {
  for (const ext::ui::BaseControl* c = root->first_child(); c != nullptr; c = c->next_sibling()) {
    if (std::string(c->name()) == name) return dynamic_cast<const ext::ui::TextControl*>(c);
  }
  return nullptr;
}

// Texts shown by text nodes carry the icon texts of the bound keys while an input device
// word is set, and are shown as written while it is 0.
TEST_F(ScreenTypesTest, KeyTagsShowTheBoundKeysIcons) {
  database_.SetInputKind(1, 1);
  Make();
  UIPlayer* s = OpenMenu("TestTypes");
  ASSERT_TRUE(s->created());
  const ext::ui::TextControl* prompt = TextNamed(s->root(), "prompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(std::u16string(prompt->current_text()), u"Press [J] to jump");
  EXPECT_EQ(std::u16string(TextNamed(s->root(), "counter")->stored_text()), u"4 of 4");
  EXPECT_EQ(std::u16string(TextNamed(s->root(), "copy")->stored_text()), u"4 of 4") << "from get_text";
  database_.SetInputKind(0, 1);
  Tick();  // the manager sees the word change: every text is set again
  EXPECT_EQ(std::u16string(prompt->current_text()), u"Press <7=jump> to jump");
  EXPECT_EQ(Trace(s), "popup:3,0,0;same;");
}

// A bound "ui_motion" drives its control's slot frame by frame: alpha from 0 to 1 over
// 10 frames, then the motion ends.
TEST_F(ScreenTypesTest, BoundMotionDrivesItsControl) {
  Make();
  UIPlayer* s = OpenMenu("TestTypes");
  auto* prompt = const_cast<ext::ui::TextControl*>(TextNamed(s->root(), "prompt"));
  ASSERT_NE(prompt, nullptr);
  Tick();
  Tick();  // the opening motion is over
  prompt->PlayMotion(3, 0);
  std::vector<float> alphas;
  for (int frame = 0; frame < 12; ++frame) {
    Tick();
    alphas.push_back(prompt->motion_result().alpha);
  }
  EXPECT_NEAR(alphas[4], 0.4f, 0.11f);
  EXPECT_LT(alphas[2], alphas[6]);
  EXPECT_FLOAT_EQ(alphas.back(), 1.0f);
  EXPECT_TRUE(prompt->IsMotionFinished(true, true));
}

// The popup option holds zeroed values by count; its release empties and detaches it,
// and a script that kept it (a popup from get_parent_popup_option) calls it harmlessly.
TEST_F(ScreenTypesTest, PopupOptionLivesPastItsRelease) {
  Make();
  UIPlayer* s = OpenMenu("TestTypes");
  app::system::ScriptUIPopupOption* option = s->popup_option();
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->int_count(), 2u);
  EXPECT_EQ(option->float_count(), 1u);
  EXPECT_EQ(option->text_count(), 3u);
  EXPECT_EQ(option->GetText(2)[0], u'\0');
  EXPECT_EQ(option->GetText(3), nullptr);
  Call(s, Global("void release_popup_option()"), [](asIScriptContext*) {});
  EXPECT_EQ(s->popup_option(), nullptr);
  option->SetInt(0, 5);
  EXPECT_EQ(option->GetInt(0), 0);
  EXPECT_EQ(option->GetText(0), nullptr);
  EXPECT_NE(s->CreatePopupOption(1, 1, 1), option) << "a new one after the release";
}

// Controls that scripts leave outside the tree are freed: with their last node, or with
// the screen when a node on them outlives it; a node on a destroyed control does nothing.
TEST_F(ScreenTypesTest, ControlsOutsideTheTreeAreFreed) {
  Make();
  UIPlayer* s = OpenMenu("TestTypes");
  AngelScript::asIScriptModule* m = s->module_ref()->module;
  auto global = [m](const char* name) {
    return *static_cast<ScriptUINode**>(m->GetAddressOfGlobalVar(m->GetGlobalVarIndexByName(name)));
  };
  ScriptUINode* loose = global("g_loose");
  ASSERT_NE(loose, nullptr);
  ASSERT_NE(loose->control(), nullptr);
  loose->AddRef();
  ScriptUINode* root = global("g_root");
  root->AddRef();
  ScriptUINode* parent = Node(s, 0, "parent", nullptr);
  ScriptUINode* child = Node(s, 5, "child", parent);
  parent->Release();
  EXPECT_EQ(child->control(), nullptr) << "its parent went with the parent's last node";
  On(s, child, "void set_texture(uint)", [](asIScriptContext* c) { c->SetArgDWord(0, kTexture); });
  child->Release();
  // The bound motion's control goes with the tree; releasing the motion after is safe.
  s->Destroy();
  EXPECT_EQ(loose->control(), nullptr);
  EXPECT_EQ(root->control(), nullptr);
  loose->Release();
  root->Release();
  ui_.reset();  // the module and its globals go
}

}  // namespace
