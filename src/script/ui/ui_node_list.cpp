// "ui_node" methods of lists and scroll bars, and a new list's or scroll bar's set-up.
#include "script/ui/script_ui_node.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/list_control.h"
#include "ui/controls/scroll_bar_control.h"

namespace app::system {

using namespace AngelScript;
using ext::ui::ListControl;
using ext::ui::ScrollBarControl;

namespace {

ListControl* List(ScriptUINode* node) {
  if (node == nullptr || node->control() == nullptr || !node->control()->IsList()) return nullptr;
  return dynamic_cast<ListControl*>(node->control());
}
ScrollBarControl* Bar(ScriptUINode* node) {
  return node != nullptr ? dynamic_cast<ScrollBarControl*>(node->control()) : nullptr;
}

void SetItem(ScriptUINode* self, ScriptUINode* item, uint32_t index) {
  ListControl* list = List(self);
  if (list != nullptr && item != nullptr && item->control() != nullptr) list->SetItem(item->control(), index);
  ReleaseHandle(item);
}
void SetItemTrans(ScriptUINode* self) {
  if (ListControl* list = List(self)) list->LayoutItems();
}
void SetItemSize(ScriptUINode* self, float w, float h) {
  if (ListControl* list = List(self)) list->SetItemSize({w, h});
}
void SetItemNum(ScriptUINode* self, uint32_t columns, uint32_t rows) {
  if (ListControl* list = List(self)) list->SetItemCount(columns, rows);
}
void SetItemDispNum(ScriptUINode* self, uint32_t columns, uint32_t rows) {
  if (ListControl* list = List(self)) list->SetDisplayCount(columns, rows);
}
// 0xFFFFFFFF leaves that limit as it is.
void SetScrollLimitItemNum(ScriptUINode* self, uint32_t columns, uint32_t rows) {
  if (ListControl* list = List(self)) list->SetScrollLimit(columns, rows);
}
void SetScroll(ScriptUINode* self) {
  if (ListControl* list = List(self)) list->EnableScroll();
}
void SetPadScroll(ScriptUINode* self, bool on) {
  if (ListControl* list = List(self)) list->SetPadScroll(on);
}
// The item index of the first displayed cell; 0 for other controls.
uint32_t GetTopIndex(ScriptUINode* self) {
  ListControl* list = List(self);
  return list != nullptr ? list->top_row() * list->columns() + list->top_column() : 0;
}
void MoveInItem(ScriptUINode* self, uint32_t index) {
  if (ListControl* list = List(self)) list->MoveInItem(index);
}
void SetTargetList(ScriptUINode* self, ScriptUINode* target) {
  ScrollBarControl* bar = Bar(self);
  ListControl* list = List(target);
  if (bar != nullptr && list != nullptr) bar->SetTargetList(list);
  ReleaseHandle(target);
}
void SetLever(ScriptUINode* self, ScriptUINode* lever) {
  ScrollBarControl* bar = Bar(self);
  if (bar != nullptr && lever != nullptr && lever->control() != nullptr) bar->SetLever(lever->control());
  ReleaseHandle(lever);
}

}  // namespace

// A huge list (type 13) is set up as a list too: it is one, and its scripts drive it
// with the same methods.
void SetUpListNode(ext::ui::BaseControl* control) {
  if (auto* list = dynamic_cast<ListControl*>(control); list != nullptr && control->IsList()) {
    list->SetFlags(ListControl::kAutoDisplayCount, true);
    list->SetFlags(ListControl::kTouchInput, false);
    // A screen's list stacks its items from the top and steps in 2 frames.
    list->SetItemAlign(list->item_align(0), 1);
    list->SetDurations(list->duration(0), list->duration(1), 2, list->duration(3));
  } else if (auto* bar = dynamic_cast<ScrollBarControl*>(control)) {
    bar->SetBarFlags(ScrollBarControl::kHideWhenNotNeeded, true);
    bar->SetBarFlags(ScrollBarControl::kTouchInput, false);
  }
}

void AppendListMethods(std::vector<UiNodeMethod>& rows) {
  rows.insert(rows.end(), {
      {"void set_item(ui_node@,uint)", asFUNCTION(SetItem)},
      {"void set_item_trans()", asFUNCTION(SetItemTrans)},
      {"void set_item_size(float,float)", asFUNCTION(SetItemSize)},
      {"void set_item_num(uint,uint)", asFUNCTION(SetItemNum)},
      {"void set_item_disp_num(uint,uint)", asFUNCTION(SetItemDispNum)},
      {"void set_scroll_limit_item_num(uint,uint)", asFUNCTION(SetScrollLimitItemNum)},
      {"void set_scroll()", asFUNCTION(SetScroll)},
      {"void set_pad_scroll(bool)", asFUNCTION(SetPadScroll)},
      {"uint get_top_index()", asFUNCTION(GetTopIndex)},
      {"void move_in_item(uint)", asFUNCTION(MoveInItem)},
      {"void set_target_list(ui_node@)", asFUNCTION(SetTargetList)},
      {"void set_lever(ui_node@)", asFUNCTION(SetLever)},
  });
}

}  // namespace app::system
