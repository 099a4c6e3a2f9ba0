// The user-interface script interface without a screen: every declaration registers, the
// motion evaluator's curves and rules, made texts, key-tag expansion, script text values,
// the popup option's setters and the effect position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "fake_script_engine_link.h"
#include "formats/qmsg_writer.h"
#include "game_data/database.h"
#include "runtime/memory/allocator.h"
#include "runtime/message/message_manager.h"
#include "runtime/name_hash.h"
#include "script/script_interfaces.h"
#include "script/script_manager.h"
#include "script/ui/key_tags.h"
#include "script/ui/script_popup_option.h"
#include "script/ui/script_text_pointers.h"
#include "script/ui/script_ui_effect.h"
#include "script/ui/script_ui_motion.h"
#include "script/ui/script_ui_node.h"
#include "script/ui/script_ui_text.h"
#include "script/ui/ui_manager.h"
#include "ui/controls/control_tree.h"
#include "ui/text/text_icon_table.h"
#include "world/action/game_data_manager.h"
#include "world/action/preload_set.h"

namespace {

using app::system::ScriptUIMotion;
using MotionResult = ext::ui::BaseControl::MotionResult;

// The declarations screen scripts are compiled against.
const char* const kNodeMethods[] = {
    "void set_parent(ui_node@)", "void set_reference(uint8)", "void set_reference(uint8,uint8)",
    "void set_size(float,float)", "void set_size(dictionaryValue &in)", "void get_size(float &out,float &out)",
    "void set_trans(float,float)", "void set_trans(dictionaryValue &in)", "void set_trans(float,float,float)",
    "void get_trans(float &out,float &out)", "bool get_root_relative_trans(float &out,float &out)",
    "void get_motion_trans(float &out,float &out)", "void set_scale(float,float)", "void set_scale(dictionaryValue &in)",
    "void get_scale(float &out,float &out)", "void set_scale_anchor(float,float)", "void set_succeed_size(bool,bool)",
    "void set_succeed_size_scale(float,float)", "void set_succeed_size_offset(float,float)",
    "void set_succeed_size_keep_ratio(bool)", "void set_alpha(float)", "float get_alpha()",
    "void set_ignore_parent_alpha(bool)", "void set_draw(bool)", "bool is_draw()", "void set_rotate(float)",
    "void set_rotate_anchor(float,float)", "void set_flip(bool,bool)", "void set_color(uint8,uint8,uint8,uint8)",
    "void set_color(const array<uint8> &in)", "void set_color(dictionaryValue &in)",
    "void set_status_color(uint,uint8,uint8,uint8,uint8,bool=false)",
    "void set_status_color(uint,const array<uint8> &in,bool=false)",
    "void set_status_color(uint,dictionaryValue &in,bool=false)", "void set_draw_prio(uint,bool)",
    "uint get_draw_prio(bool)", "void play_motion(uint,bool=true)", "void stop_motion(bool=true)",
    "bool is_motion_end(bool=true)", "void request_hide_motion_end(bool=true)", "void set_overwrite_scale_motion(bool)",
    "void disable_input(bool)", "void set_event_status(uint)", "void set_texture(uint)",
    "void set_texture(uint,bool,bool)", "void set_texture(uint,float,float)", "void set_texture(vptr)",
    "void set_texture_info(uint)", "void set_texture(const string &in)", "void set_texture(const string &in,bool,bool)",
    "void set_texture(const string &in,float,float)", "void set_texture_info(const string &in)",
    "void set_mask_texture(const string &in)", "void set_mask_texture(uint)",
    "void set_status_texture(uint,const string &in)", "void set_status_texture(uint,uint)", "void set_pie_rate(float)",
    "void set_uv(float,float,float,float)", "void set_mask_uv(float,float,float,float)", "void set_mask_rotate(float)",
    "void set_uv_from_pos(float,float,float)", "void set_text(const string &in,bool=false)",
    "void set_text(vptr,bool=false)", "void set_text(ui_text@,bool=false)", "void set_number_text(int,bool=false)",
    "void set_font_size(int)", "void set_text_style(const string &in)", "void set_status_text_style(uint,const string &in)",
    "void set_align(int,int)", "void set_x_limit_size(float)", "void set_item(ui_node@,uint)", "void set_item_trans()",
    "void set_item_size(float,float)", "void set_item_num(uint,uint)", "void set_item_disp_num(uint,uint)",
    "void set_scroll_limit_item_num(uint,uint)", "void set_scroll()", "void set_pad_scroll(bool)", "uint get_top_index()",
    "void move_in_item(uint)", "void set_target_list(ui_node@)", "void set_lever(ui_node@)",
    "void set_label(const string &in)", "void set_one_touch(bool)", "void set_shortcut(uint,bool=false,bool=false)",
    "void set_pointing_shortcut(uint)", "void set_decide_button(uint)", "void focus_request()", "void unfocus_request()",
    "void set_enable(bool)", "void set_disable_focus(bool)", "void set_next_cursor(uint,ui_node@)",
    "void set_option_prev_button(ui_node@)", "void set_option_next_button(ui_node@)", "void set_option_text(ui_node@)",
    "void set_option_button(ui_node@)", "void set_option_item_num(uint)", "void set_option_item_index(uint)",
    "uint get_option_item_index()", "void set_option_item_text(uint,const string &in)",
    "void set_option_item_text(uint,vptr)", "void set_option_item_text(uint,ui_text@)",
    "void set_move(float,float,bool=false)", "void get_move(float &out,float &out)", "void set_move_adsorb_speed(float)",
    "void move_adsorb_request(float,float)", "void set_pad_move_speed(float,float)",
    "void set_pad_move_fast_speed(float,float)", "void set_pad_move_fast_button(uint)", "void set_pad_move_rev(bool,bool)",
    "void set_pad_move_min(float,float)", "void set_pad_move_max(float,float)",
    "void set_click_move_for_click_point(bool)", "void play_movie(uint,bool)", "void stop_movie()", "void set_loop(bool)",
};
const char* const kTextFactories[] = {
    "ui_text@ f(const string &in)", "ui_text@ f(const string &in,int)", "ui_text@ f(const string &in,vptr)",
    "ui_text@ f(const string &in,int,int)", "ui_text@ f(const string &in,int,vptr)",
    "ui_text@ f(const string &in,vptr,int)", "ui_text@ f(const string &in,vptr,vptr)",
    "ui_text@ f(const string &in,int,int,int)", "ui_text@ f(const string &in,int,int,vptr)",
    "ui_text@ f(const string &in,int,vptr,int)", "ui_text@ f(const string &in,int,vptr,vptr)",
    "ui_text@ f(const string &in,vptr,int,int)", "ui_text@ f(const string &in,vptr,int,vptr)",
    "ui_text@ f(const string &in,vptr,vptr,int)", "ui_text@ f(const string &in,vptr,vptr,vptr)",
    "ui_text@ f(const string &in,vptr,vptr,vptr,vptr,vptr)", "ui_text@ f(int,int)",
};
const struct {
  const char* type;
  const char* declaration;
} kTypeMethods[] = {
    {"ui_text", "vptr get_text()"},
    {"ui_motion", "void set_param(uint,float,float,uint,uint,uint,uint,uint)"},
    {"ui_motion", "void clear_param()"},
    {"ui_motion", "void bind(ui_node@,uint)"},
    {"ui_motion", "void unbind()"},
    {"ui_motion", "void set_start_se(string &in,bool=true)"},
    {"ui_effect", "void set_effect(string &in,bool=false)"},
    {"ui_effect", "void set_trans(ui_node@,float,float)"},
    {"ui_effect", "void set_trans(ui_node@,dictionaryValue &in)"},
    {"ui_effect", "void set_scale(float,float)"},
    {"ui_effect", "void set_scale(dictionaryValue &in)"},
    {"ui_effect", "void set_rotate(float)"},
    {"ui_effect", "void play(bool=false)"},
    {"ui_effect", "void stop()"},
    {"ui_popup_option", "void set_text(uint,ui_text@)"},
    {"ui_popup_option", "void set_text(uint,vptr)"},
    {"ui_popup_option", "vptr get_text(uint)"},
    {"ui_popup_option", "void set_int(uint,int)"},
    {"ui_popup_option", "int get_int(uint)"},
    {"ui_popup_option", "void set_float(uint,int)"},
    {"ui_popup_option", "float get_float(uint)"},
};
const char* const kGlobals[] = {
    "void exit_request()", "void popup_request(const string &in,bool =true)", "void change_request(const string &in)",
    "void set_update_function(const string &in)", "void load_texture(uint)", "void load_texture(const string &in)",
    "void release_texture(uint)", "void release_texture(const string &in)", "bool is_loaded_texture(uint)",
    "bool is_loaded_texture(const string &in)", "ui_popup_option@ create_popup_option(uint,uint,uint)",
    "ui_popup_option@ get_popup_option()", "ui_popup_option@ get_parent_popup_option()", "void release_popup_option()",
    "void world_shutdown_request()", "void photomode_transition_request()",
    "void get_system_message_data(vptr &out,bool &out,uint &out)", "void set_system_message_result(int)",
    "void request_user_data_slot_index(uint)", "void apply_key_configuration()",
    "void load_message(const string &in,uint=0)", "bool is_load_message_end()",
    "vptr find_message(const string &in,uint=0)", "uint get_multi_message_num(const string &in)",
    "void activate_language_font(uint)", "bool is_motion_end()", "void set_default_focus(bool)", "void set_input(bool)",
    "void preload_texture(uint)", "void preload_texture(const string &in)",
};

TEST(UiScriptApiTest, EveryDeclarationRegisters) {
  app::system::ScriptManager manager(nullptr);
  AngelScript::asIScriptEngine* engine = manager.engine();
  ASSERT_NE(engine, nullptr);
  ASSERT_GE(app::system::RegisterScriptInterfaces(engine), 0);
  AngelScript::asITypeInfo* node = engine->GetTypeInfoByName("ui_node");
  ASSERT_NE(node, nullptr);
  for (const char* d : kNodeMethods) EXPECT_NE(node->GetMethodByDecl(d), nullptr) << d;
  EXPECT_EQ(node->GetMethodCount(), std::size(kNodeMethods));
  AngelScript::asITypeInfo* text = engine->GetTypeInfoByName("ui_text");
  ASSERT_NE(text, nullptr);
  for (const char* d : kTextFactories) {
    // Factories are declared "ui_text@ f(...)" and listed under the type's name.
    const std::string named = std::string("ui_text@ ui_text") + std::strchr(d, '(');
    EXPECT_NE(text->GetFactoryByDecl(named.c_str()), nullptr) << d;
  }
  EXPECT_EQ(text->GetFactoryCount(), std::size(kTextFactories));
  for (const auto& m : kTypeMethods) {
    AngelScript::asITypeInfo* type = engine->GetTypeInfoByName(m.type);
    ASSERT_NE(type, nullptr) << m.type;
    EXPECT_NE(type->GetMethodByDecl(m.declaration), nullptr) << m.type << " " << m.declaration;
  }
  EXPECT_EQ(engine->GetTypeInfoByName("ui_popup_option")->GetFactoryCount(), 0u);
  for (const char* d : kGlobals) EXPECT_NE(engine->GetGlobalFunctionByDecl(d), nullptr) << d;
}

// One track from 10 to 30 over 20 frames at u = 5: each curve's value.
TEST(UiMotionTest, CurvesGiveTheirTerms) {
  constexpr float kPi = std::numbers::pi_v<float>;
  const float d = 20, u = 5, r = u / d, delta = 20;
  const float a = u * kPi / 2 / (d * 0.5f) + 3 * kPi / 2, k = std::sin(a) * 0.5f + 0.5f;
  const float expected[9] = {
      10 + delta * u / d,
      10 + delta * std::sin(r * kPi / 2),
      10 + delta * (std::sin(r * kPi / 2) * (1 - r) + r),
      10 + delta * (std::sin(r * kPi / 2 + 3 * kPi / 2) + 1),
      10 + delta * (std::sin(r * kPi / 2 + 3 * kPi / 2) + 1) * r,
      10 + delta * (std::sin(a) * 0.5f + 0.5f),
      10 + delta * k * 2 * r,
      10 + 30,  // curve 7, period 2: amplitude 1 times `to`
      0,        // curve 8: random amplitude, checked for its range
  };
  for (uint32_t curve = 0; curve <= 8; ++curve) {
    ScriptUIMotion* m = new ScriptUIMotion();
    m->SetParam(0, 10, 30, curve, 2, 20, 0, 0);
    float t = u;
    MotionResult result;
    EXPECT_FALSE(m->Evaluate(t, result, 1.0f)) << curve;
    EXPECT_FLOAT_EQ(t, u + 1);
    EXPECT_NE(result.flags & MotionResult::kTransSet, 0);
    if (curve == 8) {
      EXPECT_GE(result.trans_x, 10.0f);
      EXPECT_LT(result.trans_x, 40.0f);
    } else {
      EXPECT_NEAR(result.trans_x, expected[curve], 1e-4) << curve;
    }
    m->Release();
  }
}

TEST(UiMotionTest, RepeatsDelaysAndDegenerateTracks) {
  struct Row {
    const char* what;
    uint32_t channel, curve, period, duration, delay, repeat;
    float t;
    float value;
    bool finished;
  };
  const Row rows[] = {
      {"back and forth: u 30 is u 10", 0, 0, 0, 20, 0, 2, 30, 10, true},
      {"loop: u 25 is u 5", 0, 0, 0, 20, 0, 1, 25, 5, true},
      {"once, at the end", 0, 0, 0, 20, 0, 0, 20, 20, true},
      {"curve 7 before its end: from + to", 0, 7, 2, 20, 0, 0, 19, 20, false},
      {"curve 7 at its end: from", 0, 7, 2, 20, 0, 0, 20, 0, true},
      {"duration 0: to at once", 0, 0, 0, 0, 0, 1, 3, 20, true},
      {"duration 0, curve 7: at its end, from", 0, 7, 2, 0, 0, 0, 3, 0, true},
      {"period 0: short-period branch", 0, 7, 0, 20, 0, 0, 3, 20, false},
      {"in its delay: from", 0, 0, 0, 20, 10, 0, 4, 0, false},
  };
  for (const Row& r : rows) {
    ScriptUIMotion* m = new ScriptUIMotion();
    m->SetParam(r.channel, 0, 20, r.curve, r.period, r.duration, r.delay, r.repeat);
    float t = r.t;
    MotionResult result;
    EXPECT_EQ(m->Evaluate(t, result, 1.0f), r.finished) << r.what;
    EXPECT_NEAR(result.trans_x, r.value, 1e-4) << r.what;
    m->Release();
  }

  // A delayed alpha track writes its `from` only where no earlier track wrote alpha.
  ScriptUIMotion* m = new ScriptUIMotion();
  m->SetParam(5, 0.25f, 0.5f, 0, 0, 10, 0, 0);
  m->SetParam(5, 0.75f, 1.0f, 0, 0, 10, 10, 0);
  float t = 5;
  MotionResult result;
  m->Evaluate(t, result, 1.0f);
  EXPECT_NEAR(result.alpha, 0.375f, 1e-6) << "the first track's value stays";
  ScriptUIMotion* alone = new ScriptUIMotion();
  alone->SetParam(5, 0.75f, 1.0f, 0, 0, 10, 10, 0);
  t = 5;
  MotionResult own;
  alone->Evaluate(t, own, 1.0f);
  EXPECT_FLOAT_EQ(own.alpha, 0.75f);
  EXPECT_NE(own.flags & MotionResult::kAlphaSet, 0);
  // Eight tracks at most; a motion without tracks finishes at once.
  for (int i = 0; i < 9; ++i) alone->SetParam(0, 0, 1, 0, 0, 1, 0, 0);
  EXPECT_EQ(alone->track_count(), 8u);
  alone->ClearParam();
  MotionResult untouched;
  t = 0;
  EXPECT_TRUE(alone->Evaluate(t, untouched, 1.0f));
  EXPECT_EQ(untouched.flags, MotionResult::kDraw);
  m->Release();
  alone->Release();
}

std::vector<uint32_t> g_sounds;
void RecordSound(uint32_t id) { g_sounds.push_back(id); }

// The start sound plays in the first call, or with the first track whose delay has passed.
TEST(UiMotionTest, StartSoundTiming) {
  ScriptUIMotion::SetSoundPlayer(&RecordSound);
  for (bool with_first_track : {false, true}) {
    g_sounds.clear();
    ScriptUIMotion* m = new ScriptUIMotion();
    m->SetParam(0, 0, 1, 0, 0, 10, 3, 0);
    m->SetStartSound(77, with_first_track);
    float t = 0;
    MotionResult result;
    std::vector<size_t> heard;
    for (int frame = 0; frame < 6; ++frame) {
      m->Evaluate(t, result, 1.0f);
      heard.push_back(g_sounds.size());
    }
    const std::vector<size_t> expected =
        with_first_track ? std::vector<size_t>{0, 0, 0, 1, 1, 1} : std::vector<size_t>{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(heard, expected) << with_first_track;
    m->Release();
  }
  ScriptUIMotion::SetSoundPlayer(nullptr);
}

// A bound motion never outlives its use: releasing it clears its slot, and destroying the
// control unbinds it.
TEST(UiMotionTest, BindingFollowsItsControl) {
  qor::memory::AllocatorBase* heap = qor::memory::GlobalAllocator();
  ext::ui::BaseControl* control = ext::ui::CreateControl(0, 0, nullptr, nullptr, heap);
  ASSERT_NE(control, nullptr);
  ScriptUIMotion* m = new ScriptUIMotion();
  m->SetParam(5, 0, 1, 0, 0, 10, 0, 0);
  m->Bind(control, 2);
  EXPECT_EQ(m->control(), control);
  m->Release();  // unbinds: the control's slot holds nothing that calls it
  ext::ui::DestroyChildren(control);

  control = ext::ui::CreateControl(0, 0, nullptr, nullptr, heap);
  m = new ScriptUIMotion();
  m->SetParam(5, 0, 1, 0, 0, 10, 0, 0);
  m->Bind(control, 2);
  m->Bind(control, 4);  // moves: slot 2 is cleared
  EXPECT_EQ(m->slot(), 4u);
  ext::ui::DestroyChildren(control);
  EXPECT_EQ(m->control(), nullptr) << "destroying the control unbinds";
  EXPECT_EQ(m->slot(), ScriptUIMotion::kUnbound);
  m->Release();
}

TEST(UiTextTest, NumbersAndPlaceholders) {
  const struct {
    int32_t value, width;
    const char16_t* text;
  } numbers[] = {{7, 3, u"007"}, {1234, 2, u"1234"}, {-5, 3, u"-05"}, {0, 0, u"0"}};
  for (const auto& n : numbers) {
    auto* text = new app::system::ScriptUIText(n.value, n.width);
    EXPECT_EQ(std::u16string(text->text()), n.text) << n.value << "," << n.width;
    text->Release();
  }
  using Value = app::system::ScriptUIText::Value;
  const Value four{false, 4, nullptr};
  auto* twice = new app::system::ScriptUIText(u"%1% and %1%", &four, 1);
  EXPECT_EQ(std::u16string(twice->text()), u"4 and 4");
  twice->Release();
  // Placeholders are replaced in turn, so a value holding %2% is replaced again.
  const Value chained[] = {{true, 0, u"<%2%>"}, {false, -3, nullptr}};
  auto* text = new app::system::ScriptUIText(u"%1%|%3%", chained, 2);
  EXPECT_EQ(std::u16string(text->text()), u"<-3>|%3%");
  text->Release();
  // A result longer than 511 characters is cut, terminated.
  std::u16string long_value(400, u'x');
  const Value values[] = {{true, 0, long_value.c_str()}};
  auto* cut = new app::system::ScriptUIText(u"%1%%1%", values, 1);
  EXPECT_EQ(std::u16string(cut->text()).size(), 511u);
  cut->Release();
}

// Key tags against a set binding "jump" (label message 1) and "run" (none), with group
// 0x4A57BCD9 naming jump, 0 and run.
TEST(KeyTagTest, TagsBecomeIconTexts) {
  formats::QmsgWriter writer(1);
  writer.Set(1, 0, {u"[J]"});
  writer.Set(12, 0, {u"[12]"});
  writer.Set(0, 0, {u"[none]"});
  const std::vector<uint8_t> image = writer.Build();
  qor::util::MessageManager messages(0, qor::memory::GlobalAllocator());
  ASSERT_TRUE(messages.AddTable(image.data(), image.size()));
  zk::MessageTables tables;
  tables.system = &messages;
  app::system::PreloadSet set;
  qor::gfxt::TextIconTable icons;
  const uint32_t jump = qor::util::NameHash("jump"), run = qor::util::NameHash("run");
  const app::system::ButtonIconRow rows[] = {{jump, 0}, {run, 1}, {12, 2}};
  const uint32_t words[] = {1, 0, 12};
  app::system::PreloadSet::KeyConfiguration keys{words, 3, [](void*, uint32_t kind, uint32_t word) {
                                                   return kind == 2 ? word : 0u;
                                                 },
                                                 nullptr};
  set.BindButtonGroup(rows, 3, 0, 0, keys, icons);
  const app::system::CompositeIconRow groups[] = {{0x4A57BCD9, {jump, 0, run, 0}}, {0x12345678, {jump, 0, 0, 0}}};
  const app::system::KeyIconSet key_icons{&set, groups, 2};
  const struct {
    const char16_t* in;
    const char16_t* out;
  } rows_[] = {
      {u"Press <7=jump> to jump", u"Press [J] to jump"},
      {u"<7 = jump >!", u"[J]!"},
      {u"a<7>b", u"ab"},
      {u"<7=12>", u"[12]"},
      {u"<7=walk>", u"<7=walk>"},
      {u"<7=0x4A57BCD9>", u"[J][none]"},  // the group: jump, then run without an icon message
      {u"<7=0x12345678>", u"<7=0x12345678>"},  // in the table but no key-tag group id
      {u"<8=jump><7", u"<8=jump>"},
      {u"x<7=jump", u"x[J]"},
      {u"<7=jumpjumpjumpjumpjumpjumpjumpjump>", u"<7=jumpjumpjumpjumpjumpjumpjumpjump>"},
  };
  for (const auto& r : rows_) {
    char16_t out[512];
    app::system::ExpandKeyTags(r.in, out, 512, key_icons, tables);
    EXPECT_EQ(std::u16string(out), r.out) << std::string(r.in, r.in + std::char_traits<char16_t>::length(r.in));
  }
  // The output is cut to its buffer, terminated.
  char16_t small[4];
  app::system::ExpandKeyTags(u"ab<7=jump>", small, 4, key_icons, tables);
  EXPECT_EQ(std::u16string(small), u"ab[");
}

TEST(KeyTagTest, CallbackLeavesTextsWhileTheDeviceWordIsZero) {
  app::system::Database database(qor::memory::StaticAllocator());
  app::system::UIManager::SetDatabase(&database);
  char16_t out[512] = {u'?'};
  EXPECT_FALSE(app::system::TextCallback(nullptr, out, u"<7=jump>"));
  database.SetInputKind(1, 1);
  EXPECT_TRUE(app::system::TextCallback(nullptr, out, u"<7=jump>"));
  EXPECT_EQ(std::u16string(out), u"<7=jump>") << "no key-icon set: the tag as written";
  app::system::UIManager::SetDatabase(nullptr);
}

// Script text values are read only inside live texts, never past them.
TEST(ScriptTextTest, OnlyLiveTextsAreRead) {
  char16_t out[app::system::kScriptTextUnits];
  auto* text = new app::system::ScriptUIText(u"abc", nullptr, 0);
  const uint64_t at = uint64_t(reinterpret_cast<uintptr_t>(text->text()));
  EXPECT_TRUE(app::system::ReadScriptText(at, out));
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_TRUE(app::system::ReadScriptText(at + 4, out));
  EXPECT_EQ(std::u16string(out), u"c");
  for (uint64_t forged : {uint64_t{0}, uint64_t{0x1234}, at + 1, at + 2 * app::system::kScriptTextUnits}) {
    EXPECT_FALSE(app::system::ReadScriptText(forged, out)) << forged;
    EXPECT_EQ(out[0], u'\0');
  }
  text->Release();
  EXPECT_FALSE(app::system::ReadScriptText(at, out)) << "released";
  // A store filled to its end without a terminator is read up to its end only.
  char16_t store[8];
  std::fill(std::begin(store), std::end(store), u'z');
  app::system::RegisterTextOwner(store, 8);
  EXPECT_TRUE(app::system::ReadScriptText(uint64_t(reinterpret_cast<uintptr_t>(store + 5)), out));
  EXPECT_EQ(std::u16string(out), u"zzz");
  app::system::UnregisterTextOwner(store);
}

// A talk line's text the game data publishes is readable while it is published, and only
// at its exact address.
TEST(ScriptTextTest, AGameDataTextIsReadWhileItIsPublished) {
  static constexpr const char16_t* kLine = u"a line";
  class LineSource : public app::system::GameDataSource {
   public:
    bool MainCameraAxis(float*) override { return false; }
    bool TalkHidesHud() override { return false; }
    uint32_t StageId() override { return 0; }
    uint32_t PlaceNameId() override { return 0; }
    bool ReadPlayer(app::system::GameDataPlayer*) override { return false; }
    const app::system::GameDataCharacterSlot* CharacterSlots(uint32_t* count) override {
      *count = 0;
      return nullptr;
    }
    const char16_t* MessageText(uint32_t) override { return nullptr; }
    bool ReadTalkLine(app::game::action::TalkLineView* line) override {
      if (!shown) return false;
      line->line_id = 7;
      line->text = kLine;
      return true;
    }
    bool shown = true;
  } source;
  app::system::GameDataManager* game_data = app::system::GameDataManager::CreateInstance();
  game_data->set_source(&source);
  game_data->Refresh(1.0f / 60.0f);
  char16_t out[app::system::kScriptTextUnits];
  const uint64_t at = uint64_t(reinterpret_cast<uintptr_t>(kLine));
  EXPECT_TRUE(app::system::ReadScriptText(at, out));
  EXPECT_EQ(std::u16string(out), u"a line");
  EXPECT_FALSE(app::system::ReadScriptText(at + 2, out)) << "inside the text";
  source.shown = false;
  game_data->Refresh(1.0f / 60.0f);
  EXPECT_FALSE(app::system::ReadScriptText(at, out)) << "no longer published";
  game_data->set_source(nullptr);
  app::system::GameDataManager::DestroyInstance();
}

TEST(PopupOptionTest, SettersByCountAndTheIntegerFloat) {
  app::system::ScriptManager manager(nullptr);
  AngelScript::asIScriptEngine* engine = manager.engine();
  ASSERT_GE(app::system::RegisterScriptInterfaces(engine), 0);
  app::system::ScriptUIPopupOption option(2, 1, 3);
  AngelScript::asIScriptFunction* set_float =
      engine->GetTypeInfoByName("ui_popup_option")->GetMethodByDecl("void set_float(uint,int)");
  ASSERT_NE(set_float, nullptr);
  AngelScript::asIScriptContext* c = engine->CreateContext();
  ASSERT_GE(c->Prepare(set_float), 0);
  c->SetObject(&option);
  c->SetArgDWord(0, 0);
  c->SetArgDWord(1, 3);
  EXPECT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED);
  c->Release();
  EXPECT_EQ(option.GetFloat(0), 3.0f);
  EXPECT_EQ(option.GetInt(1), 0);
  option.SetInt(2, 9);  // past the count
  EXPECT_EQ(option.GetInt(2), 0);
  std::u16string long_text(600, u'q');
  option.SetText(2, long_text.c_str());
  EXPECT_EQ(std::u16string(option.GetText(2)).size(), 511u);
  EXPECT_EQ(option.GetText(3), nullptr);
}

// Effects follow a control's render position plus the offset scaled with it, in the
// 1920 x 1080 effect space; without a control the offset is the position.
TEST(UiEffectTest, PositionMapsToTheEffectSpace) {
  static uint32_t w = 1280, h = 720;
  app::system::UIManager::SetRenderSizeSource([](uint32_t* width, uint32_t* height) { *width = w, *height = h; });
  ext::ui::BaseControl* control = ext::ui::CreateControl(0, 0, nullptr, nullptr, qor::memory::GlobalAllocator());
  ASSERT_NE(control, nullptr);
  control->SetTrans({100, 50});
  control->SetScale({2, 2});
  ext::ui::UpdateTree(control, 1.0f);
  auto* node = new app::system::ScriptUINodeRoot(control);
  auto* effect = new app::system::ScriptUIEffect(1);
  float at[2];
  effect->SetTrans(nullptr, 30, 40);
  effect->Position(at);
  EXPECT_FLOAT_EQ(at[0], 30);
  EXPECT_FLOAT_EQ(at[1], 40);
  effect->SetTrans(node, 10, 5);
  effect->Position(at);
  EXPECT_FLOAT_EQ(at[0], (control->world_trans().x + 10 * control->world_scale().x) * 1920 / 1280);
  EXPECT_FLOAT_EQ(at[1], (control->world_trans().y + 5 * control->world_scale().y) * 1080 / 720);
  ext::ui::DestroyChildren(control);
  effect->Position(at);  // the node forgot its control: the offset alone
  EXPECT_FLOAT_EQ(at[0], 10);
  node->Release();  // the effect still holds it
  effect->Release();
  app::system::UIManager::SetRenderSizeSource(nullptr);
}

}  // namespace
