// Huge lists: the pool size, one rebind per scrolled row, far moves inside the grid and
// the remembered cursor.
#include <string>
#include <vector>

#include "interactive_test_support.h"
#include "ui/controls/huge_list_control.h"

namespace ui_test {
namespace {

using ext::ui::ButtonControl;
using ext::ui::ButtonInput;
using ext::ui::HugeListBind;
using ext::ui::HugeListControl;

class HugeListTest : public InteractiveTest {
 protected:
  void SetUp() override {
    InteractiveTest::SetUp();
    list_ = Add<HugeListControl>(13, Root());
    list_->SetTrans({300, 300});
    ext::ui::BaseControl* item = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
    auto* b = dynamic_cast<ButtonControl*>(ext::ui::CreateControl(1, 0, nullptr, &words_, &alloc_));
    b->SetLabel("row");
    b->SetFlagsB(ButtonControl::kHitFollowsSize, true);
    b->SetSize({100, 20});
    ext::ui::ScriptUIAppendChild(item, b);
    list_->SetItemTemplate(item);
    list_->SetItemCount(1, 1000);
    list_->SetItemAlign(0, 1);
    list_->SetItemSize({100, 20});
    list_->SetDisplayCount(1, 5);
    list_->SetSize({100, 100});
    list_->SetBindCallback(ext::ui::HugeListBindCallback([this](HugeListControl*, ext::ui::BaseControl* item,
                                                                HugeListBind kind, uint32_t index) {
      binds_.push_back((kind == HugeListBind::kBind ? "+" : "-") + std::to_string(index) + "@" + std::to_string(item->id()));
    }));
    list_->Setup();
    setup_binds_ = Take();
    list_->EnableScroll();  // back to the start: every item is bound again
    Take();
  }
  int Children() const {
    int n = 0;
    for (auto* c = list_->first_child(); c != nullptr; c = c->next_sibling()) ++n;
    return n;
  }
  std::string Take() {
    std::string out;
    for (auto& s : binds_) out += (out.empty() ? "" : " ") + s;
    binds_.clear();
    return out;
  }
  HugeListControl* list_ = nullptr;
  std::vector<std::string> binds_;
  std::string setup_binds_;
};

TEST_F(HugeListTest, PoolIsOneRowLargerThanTheWindow) {
  EXPECT_EQ(list_->pool_count(), 6u);
  EXPECT_EQ(Children(), 6);
  EXPECT_EQ(setup_binds_, "+0@0 +1@1 +2@2 +3@3 +4@4 +5@5");
  EXPECT_EQ(list_->GetDataIndex(3), 3);
  EXPECT_EQ(list_->GetDataIndex(6), -1);
  ext::ui::BaseControl* extra = ext::ui::CreateControl(0, 0, nullptr, nullptr, &alloc_);
  list_->SetItem(extra, 0);  // ignored
  EXPECT_EQ(Children(), 6);
  EXPECT_EQ(extra->parent(), nullptr);
  ext::ui::DestroyChildren(extra);
}

TEST_F(HugeListTest, OneRowScrolledRebindsOneItem) {
  list_->SetScrollCommand(2, -20);
  Frame();
  EXPECT_EQ(Take(), "-0@0 +6@0");
  EXPECT_EQ(list_->GetItemId(6), 0);
  EXPECT_EQ(list_->GetItemId(0), -1);
  // Children stay in window order: the rebound item is last and sits one row below row 5.
  ext::ui::BaseControl* last = list_->first_child();
  while (last->next_sibling() != nullptr) last = last->next_sibling();
  EXPECT_EQ(last->id(), 0);
  EXPECT_FLOAT_EQ(last->trans().y, 6 * 20.0f - 2 * 20.0f);
  for (int k = 0; k < 50; ++k) {
    list_->SetScrollCommand(2, -20.0f * float(k + 2));
    Frame();
    ASSERT_EQ(binds_.size(), 2u) << k;
    binds_.clear();
  }
}

TEST_F(HugeListTest, FarMoveRebindsAllAndBindsNothingPastTheGrid) {
  Take();
  list_->MoveInItem(999);
  EXPECT_EQ(list_->top_row(), 995u);
  EXPECT_EQ(Take(), "-0@0 -1@1 -2@2 -3@3 -4@4 -5@5 +995@0 +996@1 +997@2 +998@3 +999@4");
  EXPECT_EQ(list_->GetDataIndex(5), -1);
  list_->ResetScroll();
  EXPECT_EQ(Take(), "+0@0 +1@1 +2@2 +3@3 +4@4 +5@5");
}

TEST_F(HugeListTest, CursorComesBackWithItsRow) {
  auto* row1 = dynamic_cast<ButtonControl*>(ext::ui::FindButtonByLabel(list_, "row", 1));
  row1->RequestFocus(ButtonInput::kInternal);
  Frame();
  EXPECT_EQ(list_->remembered_index(), 1);
  EXPECT_STREQ(list_->remembered_label(), "row");
  // A scroll that carries row 1 out of the pool and back without stopping in between.
  list_->SetScrollCommand(2, -20);
  Frame();
  list_->SetScrollCommand(2, -40);
  Frame();
  EXPECT_NE(ext::ui::s_currentButton, row1);
  EXPECT_EQ(list_->GetItemId(1), -1);
  list_->SetScrollCommand(2, -20);
  Frame(3);
  auto* now = dynamic_cast<ButtonControl*>(ext::ui::s_currentButton);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(list_->GetDataIndex(now->id()), 1);
}

}  // namespace
}  // namespace ui_test
