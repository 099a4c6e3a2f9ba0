#include "script/ui/script_ui_node.h"

#include <cstring>

#include "engine/core/engine_heaps.h"
#include "script/ui/ui_manager.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_tree.h"

namespace app::system {

ScriptUINode::ScriptUINode(UIPlayer* screen, uint32_t type, const char* name, ScriptUINode* parent) {
  if (screen == nullptr) return;
  control_ = ext::ui::CreateControl(type, 0, screen->manager()->renderer(), screen->input_words(), zk::AllocatorAt(6));
  if (control_ == nullptr) return;
  // The control keeps at most 63 characters: a display id, not a path.
  char cut[64] = {};
  if (name != nullptr) std::strncpy(cut, name, sizeof(cut) - 1);
  control_->SetName(cut);
  control_->SetParent(parent != nullptr ? parent->control() : nullptr);
  // With the bit clear, a motion's alpha multiplies the control's alpha.
  control_->SetOverwriteAlphaMotion(false);
  SetUpTextNode(control_);
  SetUpListNode(control_);
}

void ScriptUINode::Release() {
  if (count_ > 0 && --count_ == 0) delete this;
}

}  // namespace app::system
