// Control factory, searches, clone and destroy, the update and input walks, draw
// priorities, button callbacks and the input captures.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/control_classes.h"
#include "ui/controls/input_capture.h"
#include "ui/controls_test_support.h"

namespace {

using namespace ext::ui;
using namespace ui_test;

class ControlTree : public ::testing::Test {
 protected:
  void TearDown() override {
    for (BaseControl* c : roots_) DestroyChildren(c);
    EXPECT_EQ(alloc_.live(), 0);
    ReleaseInputCapture(true);
  }
  template <typename T = NullControl>
  T* Add(BaseControl* parent, const char* name, int32_t id = -1) {
    T* c = Make<T>(&alloc_);
    c->SetName(name);
    c->SetId(id);
    if (parent != nullptr) {
      ScriptUIAppendChild(parent, c);
    } else {
      roots_.push_back(c);
    }
    return c;
  }
  CountingAllocator alloc_;
  std::vector<BaseControl*> roots_;
};

TEST_F(ControlTree, CreateControlMakesTheBuiltClasses) {
  BaseControl* c = CreateControl(0, 7, nullptr, nullptr, &alloc_);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type(), 0u);
  EXPECT_NE(dynamic_cast<NullControl*>(c), nullptr);
  roots_.push_back(c);
  // Every type up to 22 is built.
  const std::vector<uint32_t> built = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
  for (uint32_t type = 1; type <= 23; ++type) {
    BaseControl* made = CreateControl(type, 9, nullptr, nullptr, &alloc_);
    if (std::find(built.begin(), built.end(), type) == built.end()) {
      EXPECT_EQ(made, nullptr) << type;
      continue;
    }
    ASSERT_NE(made, nullptr) << type;
    EXPECT_EQ(made->type(), type);
    if (auto* parts = dynamic_cast<ControlParts*>(made); parts != nullptr && (made->IsDrawControl() || made->IsPictureList())) {
      EXPECT_EQ(parts->GetDrawPriorityValue(), 9u) << type;
    }
    roots_.push_back(made);
  }
  EXPECT_EQ(CreateControl(0, 0, nullptr, nullptr, nullptr), nullptr);
  alloc_.set_budget(0);
  EXPECT_EQ(CreateControl(0, 0, nullptr, nullptr, &alloc_), nullptr);
  EXPECT_STREQ(ControlClass(13).base, "ListControl");
  EXPECT_EQ(ControlClass(22).args, ControlArgs::kDrawPriority);
}

TEST_F(ControlTree, SearchesAreFencedByIds) {
  BaseControl* root = Add(nullptr, "root");
  BaseControl* box = Add(root, "box");
  BaseControl* item = Add(box, "item", 3);
  BaseControl* inner = Add(item, "inner", 3);
  auto* button = Add<ButtonLike>(inner, "button", 3);
  button->label = "ok";
  auto* outside = Add<ButtonLike>(root, "other");
  outside->label = "back";
  EXPECT_EQ(FindButtonByLabel(root, "ok", -1), nullptr);
  EXPECT_EQ(FindButtonByLabel(root, "ok", 3), button);
  EXPECT_EQ(FindButtonByLabel(root, "back", 3), nullptr);  // numbered search: only item 3 and the containers
  EXPECT_EQ(FindButtonByLabel(root, "back", -1), outside);
  EXPECT_EQ(FindButtonByLabelHash(root, qor::util::NameHash("ok"), 3), button);
  EXPECT_EQ(FindByType(root, 1, -1), outside);
  EXPECT_EQ(FindByType(root, 9, -1), nullptr);
  EXPECT_EQ(GetRoot(button), root);
  EXPECT_EQ(GetRoot(nullptr), nullptr);
  BaseControl* lever = Add(nullptr, "lever");
  lever->SetOwner(inner);
  EXPECT_EQ(GetRoot(lever), root);
}

TEST_F(ControlTree, CloneTreeCopiesIdsAndOrder) {
  BaseControl* tmpl = Add(nullptr, "tmpl");
  Add(tmpl, "a");
  BaseControl* b = Add(tmpl, "b", 8);
  Add(b, "c");
  for (int32_t id : {4, -1}) {
    BaseControl* copy = CloneTree(tmpl, id);
    ASSERT_NE(copy, nullptr);
    roots_.push_back(copy);
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    ForEach(copy, [&](BaseControl* c) {
      names.push_back(c->name());
      ids.push_back(c->id());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"tmpl", "a", "b", "c"}));
    EXPECT_EQ(ids, id == 4 ? (std::vector<int32_t>{4, 4, 4, 4}) : (std::vector<int32_t>{-1, -1, 8, -1}));
    EXPECT_EQ(copy->parent(), nullptr);
  }
}

TEST_F(ControlTree, FailedCloneLeavesNothingBehind) {
  BaseControl* tmpl = Add(nullptr, "tmpl");
  BaseControl* a = Add(tmpl, "a");
  Add(a, "a1");
  Add<NoClone>(tmpl, "broken");
  const int live = alloc_.live();
  EXPECT_EQ(CloneTree(tmpl, -1), nullptr);
  EXPECT_EQ(alloc_.live(), live);
  // Running out of memory part way is the same.
  Add(tmpl, "z");
  alloc_.set_budget(1);
  EXPECT_EQ(CloneTree(a, -1), nullptr);
  alloc_.set_budget(-1);
  EXPECT_EQ(alloc_.live(), live + 1);
}

TEST_F(ControlTree, DestroyChildrenUnlinksAndFrees) {
  BaseControl* root = Add(nullptr, "root");
  BaseControl* a = Add(root, "a");
  BaseControl* b = Add(root, "b");
  Add(Add(a, "a1"), "a2");
  const int live = alloc_.live();
  DestroyChildren(a);
  EXPECT_EQ(alloc_.live(), live - 3);
  EXPECT_EQ(root->first_child(), b);
  EXPECT_EQ(b->next_sibling(), nullptr);
}

TEST_F(ControlTree, InputGoesToLaterSiblingsFirst) {
  std::vector<std::string> log;
  auto* parent = Add<LogControl>(nullptr, "P");
  auto* a = Add<LogControl>(parent, "A");
  auto* a1 = Add<LogControl>(a, "A1");
  auto* b = Add<LogControl>(parent, "B");
  for (LogControl* c : {parent, a, a1, b}) c->log = &log;
  DispatchInputTree(parent, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"i:B", "i:A1", "i:A", "i:P"}));
  log.clear();
  a->DisableInput(true);
  DispatchInputTree(parent, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"i:B", "i:P"}));
  // A long run of siblings keeps the order.
  log.clear();
  a->DisableInput(false);
  std::vector<LogControl*> many;
  for (int i = 0; i < 150; ++i) {
    many.push_back(Add<LogControl>(parent, ("S" + std::to_string(i)).c_str()));
    many.back()->log = &log;
  }
  DispatchInputTree(parent->first_child(), 1.0f);
  ASSERT_EQ(log.size(), 153u);
  EXPECT_EQ(log.front(), "i:S149");
  EXPECT_EQ(log[149], "i:S0");
  EXPECT_EQ(log.back(), "i:A");
}

TEST_F(ControlTree, InvisibleChildGetsOneMoreUpdate) {
  std::vector<std::string> log;
  auto* root = Add<LogControl>(nullptr, "R");
  auto* parent = Add<LogControl>(root, "P");
  auto* child = Add<LogControl>(parent, "C");
  for (LogControl* c : {root, parent, child}) c->log = &log;
  UpdateTree(root, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"u:R", "u:P", "u:C"}));
  EXPECT_TRUE(child->visible());
  parent->SetDraw(false);
  log.clear();
  UpdateTree(root, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"u:R", "u:P", "u:C"}));
  EXPECT_FALSE(child->visible());
  log.clear();
  UpdateTree(root, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"u:R", "u:P"}));
}

TEST_F(ControlTree, DrawPrioritiesInTreeOrder) {
  BaseControl* root = Add(nullptr, "root");
  auto* first = Add<DrawnControl>(root, "pic");
  auto* button = Add<ButtonLike>(root, "button");
  auto* list = Add<ListLike>(root, "list");
  list->item_template = Make<DrawnControl>(&alloc_);
  auto* tmpl_text = Make<DrawnControl>(&alloc_);
  ScriptUIAppendChild(list->item_template, tmpl_text);
  auto* in_list = Add<DrawnControl>(list, "in_list");
  auto* lever = Make<DrawnControl>(&alloc_);
  list->lever = lever;
  auto* last = Add<DrawnControl>(root, "last");
  EXPECT_EQ(GetDrawPriority(root, true), 0u);

  EXPECT_EQ(AssignDrawPriorities(root, 100, true, false), 108u);
  auto* tmpl = static_cast<DrawnControl*>(list->item_template);
  EXPECT_EQ(first->priority, 100u);
  EXPECT_EQ(button->priority, 101u);
  EXPECT_EQ(tmpl->priority, 101u);
  EXPECT_EQ(tmpl_text->priority, 102u);
  EXPECT_EQ(in_list->priority, 103u);
  EXPECT_EQ(lever->priority, 104u);
  EXPECT_EQ(list->block_first, 105u);
  EXPECT_EQ(list->block_count, 2u);
  EXPECT_EQ(last->priority, 107u);
  EXPECT_EQ(GetDrawPriority(root, true), 100u);
  first->priority = 500;
  EXPECT_EQ(GetDrawPriority(root, true), 500u);
  EXPECT_EQ(GetDrawPriority(root, false), 103u);
  AssignDrawPriorities(list, 10, false, true);
  EXPECT_EQ(in_list->priority, 103u + 12u);
  EXPECT_EQ(GetDrawPriority(Add(nullptr, "bare"), false), UINT32_MAX);
  EXPECT_EQ(GetDrawPriority(button, true), UINT32_MAX);
  list->lever = nullptr;
  DestroyChildren(lever);
}

TEST_F(ControlTree, ButtonCallbacksReachListTemplates) {
  BaseControl* root = Add(nullptr, "root");
  auto* a = Add<ButtonLike>(root, "a");
  auto* list = Add<ListLike>(root, "list");
  auto* item_button = Make<ButtonLike>(&alloc_);
  list->item_template = item_button;
  SetButtonCallbackRecursive(root, ButtonCallback([](ButtonControl*, ButtonEvent, ButtonInput) {}, &alloc_));
  EXPECT_TRUE(a->has_callback);
  EXPECT_TRUE(item_button->has_callback);
}

TEST_F(ControlTree, InputCaptures) {
  BaseControl* root = Add(nullptr, "root");
  BaseControl* panel = Add(root, "panel");
  BaseControl* deep = Add(Add(panel, "box"), "deep");
  BaseControl* side = Add(root, "side");
  BaseControl* lever = Add(nullptr, "lever");
  lever->SetOwner(deep);
  EXPECT_FALSE(IsInputCaptured(true));
  s_currentButton = side;
  EXPECT_FALSE(IsInputCaptured(false));
  EXPECT_TRUE(IsInputCaptured(true));
  ReleaseInputCapture(false);
  EXPECT_EQ(s_currentButton, side);
  s_captureControl = lever;
  s_touchCapture = side;
  s_padMoveCapture = deep;
  EXPECT_TRUE(IsInputCaptured(false));
  panel->DisableInput(true);
  EXPECT_EQ(s_captureControl, nullptr);  // below the panel through its owner
  EXPECT_EQ(s_touchCapture, side);
  EXPECT_EQ(s_padMoveCapture, deep);  // the pad capture is not dropped
  ReleaseInputCapture(true);
  EXPECT_FALSE(IsInputCaptured(true));
}

}  // namespace
