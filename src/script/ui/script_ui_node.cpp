#include "script/ui/script_ui_node.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/engine_heaps.h"
#include "script/ui/ui_manager.h"
#include "script/ui/ui_node_methods.h"
#include "ui/controls/base_control.h"
#include "ui/controls/control_tree.h"

namespace app::system {

namespace {

// Every live node by its control, so that a destroyed control's node forgets it.
struct NodeRegistry {
  std::mutex lock;
  std::unordered_map<ext::ui::BaseControl*, ScriptUINode*> nodes;
};

NodeRegistry& registry() {
  static NodeRegistry* r = new NodeRegistry;  // controls may be destroyed during exit
  return *r;
}

void OnControlDestroyed(ext::ui::BaseControl* control) { ForgetControl(control); }

void Track(ext::ui::BaseControl* control, ScriptUINode* node) {
  static std::once_flag once;
  std::call_once(once, [] { ext::ui::BaseControl::SetDestroyObserver(&OnControlDestroyed); });
  NodeRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.nodes[control] = node;
}

// Forgets the node's entry; answers whether the entry was the node's.
bool Untrack(ext::ui::BaseControl* control, const ScriptUINode* node) {
  NodeRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.nodes.find(control);
  if (it == r.nodes.end() || it->second != node) return false;
  r.nodes.erase(it);
  return true;
}

bool InNoTree(const ext::ui::BaseControl* control) { return control->Up() == nullptr; }

}  // namespace

void ForgetControl(ext::ui::BaseControl* control) {
  NodeRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.nodes.find(control);
  if (it == r.nodes.end()) return;
  it->second->control_ = nullptr;
  r.nodes.erase(it);
}

ScriptUINode::ScriptUINode(ext::ui::BaseControl* control) : control_(control), owns_control_(false) {
  if (control_ != nullptr) Track(control_, this);
}

ScriptUINode::ScriptUINode(UIPlayer* screen, uint32_t type, const char* name, ScriptUINode* parent)
    : screen_(screen) {
  if (screen == nullptr) return;
  control_ = ext::ui::CreateControl(type, 0, screen->manager()->renderer(), screen->input_words(), zk::AllocatorAt(6));
  if (control_ == nullptr) return;
  Track(control_, this);
  // The control keeps at most 63 characters: a display id, not a path.
  char cut[64] = {};
  if (name != nullptr) std::strncpy(cut, name, sizeof(cut) - 1);
  control_->SetName(cut);
  control_->SetParent(parent != nullptr ? parent->control() : nullptr);
  // With the bit clear, a motion's alpha multiplies the control's alpha.
  control_->SetOverwriteAlphaMotion(false);
  SetUpButtonNode(control_, screen);
  SetUpTextNode(control_);
  SetUpListNode(control_);
  SetUpPadMoveNode(control_, screen->mode());
}

ScriptUINode::~ScriptUINode() {
  if (control_ != nullptr) Untrack(control_, this);
}

void ScriptUINode::Release() {
  if (count_ == 0 || --count_ != 0) return;
  ext::ui::BaseControl* control = control_;
  if (control != nullptr && Untrack(control, this)) {
    control_ = nullptr;
    if (owns_control_ && InNoTree(control)) ext::ui::DestroyChildren(control);
  }
  delete this;
}

void DestroyUnattachedControls(UIPlayer* screen) {
  std::vector<ext::ui::BaseControl*> loose;
  {
    NodeRegistry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& [control, node] : r.nodes) {
      if (node->screen() == screen && node->owns_control_ && InNoTree(control)) loose.push_back(control);
    }
  }
  // Destroying one may destroy another listed one below it: each is looked up again.
  for (ext::ui::BaseControl* control : loose) {
    bool alive = false;
    {
      NodeRegistry& r = registry();
      std::lock_guard<std::mutex> guard(r.lock);
      alive = r.nodes.count(control) != 0;
    }
    if (alive && InNoTree(control)) ext::ui::DestroyChildren(control);
  }
}

}  // namespace app::system
