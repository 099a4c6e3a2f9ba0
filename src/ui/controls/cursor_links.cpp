#include "ui/controls/cursor_links.h"

#include <algorithm>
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

// The collected centres and bands in flat arrays, with the entries ordered by y and by x:
// the down (right) search starts at the first entry below (right of) the button and stops
// once the distance passes the best one found, instead of testing all pairs.
struct Geometry {
  float x[kMaxCursorLinkButtons], y[kMaxCursorLinkButtons];
  float band_x0[kMaxCursorLinkButtons], band_x1[kMaxCursorLinkButtons];
  float band_y0[kMaxCursorLinkButtons], band_y1[kMaxCursorLinkButtons];
  bool linkable[kMaxCursorLinkButtons];
  uint8_t by_y[kMaxCursorLinkButtons], by_x[kMaxCursorLinkButtons];
};

void BuildGeometry(const Collection& col, Geometry& g) {
  for (uint32_t k = 0; k < col.count; ++k) {
    const Entry& e = col.entries[k];
    const float* hit = e.button->hit_rect();
    g.x[k] = e.centre.x, g.y[k] = e.centre.y;
    const float ax = e.centre.x + hit[0] * e.scale.x, bx = e.centre.x + (hit[0] + hit[2]) * e.scale.x;
    const float ay = e.centre.y + hit[1] * e.scale.y, by = e.centre.y + (hit[1] + hit[3]) * e.scale.y;
    g.band_x0[k] = std::fmin(ax, bx), g.band_x1[k] = std::fmax(ax, bx);
    g.band_y0[k] = std::fmin(ay, by), g.band_y1[k] = std::fmax(ay, by);
    g.linkable[k] = e.button->GetOwnerList() == nullptr;
    g.by_y[k] = g.by_x[k] = uint8_t(k);
  }
  std::sort(g.by_y, g.by_y + col.count, [&g](uint8_t a, uint8_t b) { return g.y[a] < g.y[b] || (g.y[a] == g.y[b] && a < b); });
  std::sort(g.by_x, g.by_x + col.count, [&g](uint8_t a, uint8_t b) { return g.x[a] < g.x[b] || (g.x[a] == g.x[b] && a < b); });
}

// Down (vertical) or right (horizontal) neighbour of entry i, or -1: the smallest distance
// along the axis with the centre inside i's band, then the smaller offset across it, then
// the earlier collected.
int32_t Nearest(const Geometry& g, uint32_t count, uint32_t i, bool vertical) {
  const float* main = vertical ? g.y : g.x;
  const float* across = vertical ? g.x : g.y;
  const float lo = vertical ? g.band_x0[i] : g.band_y0[i], hi = vertical ? g.band_x1[i] : g.band_y1[i];
  const uint8_t* order = vertical ? g.by_y : g.by_x;
  const float m = main[i], c = across[i];
  const uint8_t* first = std::upper_bound(order, order + count, m, [main](float v, uint8_t k) { return v < main[k]; });
  int32_t best = -1;
  float best_main = 0, best_side = 0;
  for (const uint8_t* p = first; p != order + count; ++p) {
    const uint32_t j = *p;
    const float d = main[j] - m;
    if (best >= 0 && d > best_main) break;
    if (!g.linkable[j] || across[j] < lo || across[j] > hi) continue;
    const float side = std::fabs(across[j] - c);
    if (best < 0 || d < best_main || side < best_side || (side == best_side && int32_t(j) < best)) {
      best = int32_t(j), best_main = d, best_side = side;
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
  Geometry g;
  BuildGeometry(col, g);
  for (uint32_t i = 0; i < col.count; ++i) {
    ButtonControl* a = col.entries[i].button;
    if (!g.linkable[i]) continue;
    const int32_t down = Nearest(g, col.count, i, true);
    if (down >= 0) {
      a->SetNeighbour(ButtonControl::kDown, col.entries[down].button);
      col.entries[down].button->SetNeighbour(ButtonControl::kUp, a);
    }
    const int32_t right = Nearest(g, col.count, i, false);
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
