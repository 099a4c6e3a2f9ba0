#include "ui/controls/cursor_links.h"

#include <cmath>

#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"
#include "ui/controls/list_control.h"

namespace ext::ui {
namespace {

struct Entry {
  ButtonControl* button;
  Vec2 centre;
  Vec2 scale;
};

struct Collection {
  Entry entries[kMaxCursorLinkButtons];
  uint32_t count = 0;
  bool any_request = false;
};

void Collect(BaseControl* c, const BaseControl::Layout& layout, bool mx, bool my, Collection& out) {
  if (c->IsButton()) {
    auto* b = dynamic_cast<ButtonControl*>(c);
    if (b != nullptr && !b->touch_style() && out.count < kMaxCursorLinkButtons) {
      out.entries[out.count++] = {b, layout.centre, layout.scale};
      if (b->pending_press() != 0) out.any_request = true;
    }
  }
  const bool cmx = mx != ((c->flags() & BaseControl::kFlipX) != 0);
  const bool cmy = my != ((c->flags() & BaseControl::kFlipY) != 0);
  for (BaseControl* child = c->first_child(); child != nullptr; child = child->next_sibling()) {
    if (child->id() != -1 && child->id() != 0) continue;
    Collect(child, child->ComputeLayoutRect(layout.centre, c->size(), layout.scale, cmx, cmy), cmx, cmy, out);
  }
}

void ChooseFirstFocus(const Collection& col) {
  ButtonControl* best = nullptr;
  float best_v = 0;
  for (uint32_t k = 0; k < col.count; ++k) {
    const Entry& e = col.entries[k];
    const float v = e.centre.x + e.centre.y;
    if (best != nullptr && !(v < best_v)) continue;
    if (!e.button->disable_focus()) {
      best = e.button, best_v = v;
      continue;
    }
    if (e.button->id() == -1) continue;
    BaseControl* list = e.button->GetOwnerList();
    if (list == nullptr) continue;
    const auto* l = dynamic_cast<const ListControl*>(list);
    const uint64_t items = l != nullptr ? uint64_t(l->columns()) * l->rows() : 0;
    for (uint64_t n = 1; n < items; ++n) {
      auto* other = dynamic_cast<ButtonControl*>(FindButtonByLabel(list, e.button->GetLabel(), int32_t(n)));
      if (other == nullptr) break;
      if (!other->disable_focus()) {
        best = other, best_v = v;
        break;
      }
    }
  }
  if (best != nullptr) best->RequestFocus(ButtonInput::kInternal);
}

// Down (vertical) or right (horizontal) neighbour of entry i, or -1.
int32_t Nearest(const Collection& col, uint32_t i, bool vertical) {
  const Entry& a = col.entries[i];
  const float* hit = a.button->hit_rect();
  const float lo = vertical ? a.centre.x + hit[0] * a.scale.x : a.centre.y + hit[1] * a.scale.y;
  const float hi = vertical ? a.centre.x + (hit[0] + hit[2]) * a.scale.x : a.centre.y + (hit[1] + hit[3]) * a.scale.y;
  int32_t best = -1;
  float best_main = 0, best_side = 0;
  for (uint32_t j = 0; j < col.count; ++j) {
    if (j == i || col.entries[j].button->GetOwnerList() != nullptr) continue;
    const Entry& b = col.entries[j];
    const float main = vertical ? b.centre.y - a.centre.y : b.centre.x - a.centre.x;
    const float across = vertical ? b.centre.x : b.centre.y;
    if (!(main > 0) || across < std::fmin(lo, hi) || across > std::fmax(lo, hi)) continue;
    const float side = std::fabs(vertical ? b.centre.x - a.centre.x : b.centre.y - a.centre.y);
    if (best < 0 || main < best_main || (main == best_main && side < best_side)) {
      best = int32_t(j), best_main = main, best_side = side;
    }
  }
  return best;
}

void Wrap(const Collection& col, ButtonControl* b) {
  static constexpr uint32_t kPairs[4][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
  for (const auto& pair : kPairs) {
    const uint32_t first = pair[0], second = pair[1];
    if (b->neighbour(first) != nullptr || b->neighbour(second) == nullptr) continue;
    // Follow the links to the last button; merged columns can make them circle, so the
    // walk visits each button at most once.
    ButtonControl* visited[kMaxCursorLinkButtons + 1];
    uint32_t n = 0;
    visited[n++] = b;
    ButtonControl* last = b;
    while (n <= col.count) {
      ButtonControl* next = last->neighbour(second);
      if (next == nullptr) break;
      bool seen = false;
      for (uint32_t k = 0; k < n && !seen; ++k) seen = visited[k] == next;
      if (seen) break;
      visited[n++] = next;
      last = next;
    }
    if (last == b) continue;
    b->SetNeighbour(first, last);
    if (last->neighbour(second) == nullptr) last->SetNeighbour(second, b);
  }
}

}  // namespace

void BuildCursorLinks(BaseControl* root, bool keep_focus) {
  if (root == nullptr || (root->id() != -1 && root->id() != 0)) return;
  Collection col;
  Collect(root, root->ComputeLayoutRect({0, 0}, {0, 0}, {1, 1}, false, false), false, false, col);
  if (!keep_focus && s_currentButton == nullptr && !col.any_request) ChooseFirstFocus(col);
  for (uint32_t i = 0; i < col.count; ++i) {
    ButtonControl* a = col.entries[i].button;
    if (a->GetOwnerList() != nullptr) continue;
    const int32_t down = Nearest(col, i, true);
    if (down >= 0) {
      a->SetNeighbour(ButtonControl::kDown, col.entries[down].button);
      col.entries[down].button->SetNeighbour(ButtonControl::kUp, a);
    }
    const int32_t right = Nearest(col, i, false);
    if (right >= 0) {
      a->SetNeighbour(ButtonControl::kRight, col.entries[right].button);
      col.entries[right].button->SetNeighbour(ButtonControl::kLeft, a);
    }
  }
  for (uint32_t i = 0; i < col.count; ++i) {
    if (col.entries[i].button->id() == -1) Wrap(col, col.entries[i].button);
  }
}

}  // namespace ext::ui
