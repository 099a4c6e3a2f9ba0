#include "ui/controls/huge_list_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/input_capture.h"

namespace ext::ui {
namespace {

constexpr uint64_t kFree = UINT64_MAX;

}  // namespace

HugeListControl::HugeListControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words)
    : ListControl(allocator, input_words, 13) {}

HugeListControl::HugeListControl(const HugeListControl& other)
    : ListControl(other), bind_callback_(other.bind_callback_), last_scroll_(other.last_scroll_) {
  last_top_[0] = other.last_top_[0], last_top_[1] = other.last_top_[1];
  if (other.pool_count_ != 0 && AllocateTables(other.pool_count_)) {
    pool_columns_ = other.pool_columns_, pool_rows_ = other.pool_rows_;
    std::memcpy(data_index_of_, other.data_index_of_, sizeof(uint32_t) * pool_count_);
  }
}

HugeListControl::~HugeListControl() { FreeTables(); }

BaseControl* HugeListControl::Clone() const {
  void* m = allocator()->Allocate(sizeof(HugeListControl), qor::util::AllocationAlignment<HugeListControl>());
  return m != nullptr ? new (m) HugeListControl(*this) : nullptr;
}

bool HugeListControl::AllocateTables(uint32_t count) {
  FreeTables();
  qor::memory::AllocatorBase* a = allocator();
  items_ = static_cast<BaseControl**>(a->Allocate(sizeof(BaseControl*) * count, alignof(BaseControl*)));
  cells_ = static_cast<uint64_t*>(a->Allocate(sizeof(uint64_t) * count, alignof(uint64_t)));
  data_index_of_ = static_cast<uint32_t*>(a->Allocate(sizeof(uint32_t) * count, alignof(uint32_t)));
  if (items_ == nullptr || cells_ == nullptr || data_index_of_ == nullptr) {
    FreeTables();
    return false;
  }
  pool_count_ = count;
  return true;
}

void HugeListControl::FreeTables() {
  qor::memory::AllocatorBase* a = allocator();
  if (items_ != nullptr) a->Free(items_);
  if (cells_ != nullptr) a->Free(cells_);
  if (data_index_of_ != nullptr) a->Free(data_index_of_);
  items_ = nullptr, cells_ = nullptr, data_index_of_ = nullptr;
  pool_count_ = pool_columns_ = pool_rows_ = 0;
}

void HugeListControl::Clear() {
  ListControl::Clear();
  FreeTables();
}

void HugeListControl::Bind(BaseControl* item, HugeListBind kind, uint32_t data_index) {
  if (bind_callback_) bind_callback_(this, item, kind, data_index);
}

void HugeListControl::Setup() {
  Clear();
  if (item_template_ == nullptr) return;
  const uint32_t pc = std::min(columns_, display_columns_ + 1), pr = std::min(rows_, display_rows_ + 1);
  if (!AllocateTables(pc * pr)) return;
  pool_columns_ = pc, pool_rows_ = pr;
  item_alpha_ = item_template_->alpha();
  item_trans_ = item_template_->trans();
  for (uint32_t n = pool_count_; n-- > 0;) {
    BaseControl* item = CloneTree(item_template_, int32_t(n));
    if (item == nullptr) {
      Clear();
      return;
    }
    AddChildFront(item);
  }
  last_scroll_ = {0, 0};
  last_top_[0] = last_top_[1] = 0;
  const Vec2 p = item_size_;
  uint32_t k = 0;
  for (BaseControl* c = first_child(); c != nullptr && k < pool_count_; c = c->next_sibling(), ++k) {
    const uint32_t col = k % pc, row = k / pc;
    c->SetTrans({float(col) * p.x + item_trans_.x - float(display_columns_ - 1) * p.x / 2,
                 float(row) * p.y + item_trans_.y - float(display_rows_ - 1) * p.y / 2});
    data_index_of_[k] = row * columns_ + col;
    Bind(c, HugeListBind::kBind, row * columns_ + col);
  }
}

void HugeListControl::ResetScroll() {
  ListControl::ResetScroll();
  if (pool_count_ == 0) return;
  uint32_t n = 0;
  for (BaseControl* c = first_child(); c != nullptr && n < pool_count_;) {
    BaseControl* next = c->next_sibling();
    if (c->id() >= 0 && uint32_t(c->id()) < pool_count_) items_[n++] = c;
    c = next;
  }
  std::sort(items_, items_ + n, [](const BaseControl* a, const BaseControl* b) { return a->id() < b->id(); });
  for (uint32_t k = 0; k < n; ++k) items_[k]->Unlink();
  for (uint32_t k = n; k-- > 0;) AddChildFront(items_[k]);
  last_scroll_ = {0, 0};
  last_top_[0] = last_top_[1] = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t slot = uint32_t(items_[k]->id());
    Place(items_[k], slot % pool_columns_, slot / pool_columns_, false);
  }
}

void HugeListControl::Place(BaseControl* item, uint64_t c, uint64_t r, bool check_cursor) {
  const Vec2 p = item_size_;
  item->SetTrans({float(c) * p.x - float(display_columns_ - 1) * p.x / 2, float(r) * p.y - float(display_rows_ - 1) * p.y / 2});
  const bool inside = c < columns_ && r < rows_;
  const uint32_t di = inside ? uint32_t(r * columns_ + c) : UINT32_MAX;
  if (item->id() >= 0 && uint32_t(item->id()) < pool_count_) data_index_of_[item->id()] = di;
  if (!inside) return;
  if (check_cursor) CursorCheck(item, di);
  Bind(item, HugeListBind::kBind, di);
}

void HugeListControl::CursorCheck(BaseControl* item, uint32_t di) {
  if (remembered_index_ >= 0 && cursor_request_.index < 0 && di == uint32_t(remembered_index_)) {
    if (auto* b = dynamic_cast<ButtonControl*>(FindButtonByLabel(item, remembered_label_, item->id()))) {
      b->RequestFocus(ButtonInput::kInternal);
    }
    return;
  }
  auto* current = dynamic_cast<ButtonControl*>(s_currentButton);
  if (current != nullptr && current->id() == item->id() && current->GetOwnerList() == this) {
    current->RequestUnfocus(ButtonInput::kInternal);
  }
}

void HugeListControl::Top(Vec2 offset, int64_t& c, int64_t& r) const {
  c = item_size_.x > 0 ? int64_t(std::max(0.0f, std::trunc(-offset.x / item_size_.x))) : 0;
  r = item_size_.y > 0 ? int64_t(std::max(0.0f, std::trunc(-offset.y / item_size_.y))) : 0;
}

void HugeListControl::RecycleItems() {
  if (pool_count_ == 0) return;
  int64_t nc, nr;
  Top(scroll_offset_, nc, nr);
  const int64_t pc0 = last_top_[0], pr0 = last_top_[1];
  if (pc0 == nc && pr0 == nr) return;
  const int64_t pc = pool_columns_, pr = pool_rows_;
  uint32_t n = 0;
  for (BaseControl* c = first_child(); c != nullptr && n < pool_count_; c = c->next_sibling()) {
    if (c->id() != -1) items_[n++] = c;
  }
  const bool near = std::llabs(pc0 - nc) < pc && std::llabs(pr0 - nr) < pr;
  if (near) {
    // cells_ holds, per window slot of the new window, the pool slot of the item kept
    // there (kFree when the slot needs an item); items that left are released and listed
    // after the kept ones as free.
    for (uint32_t w = 0; w < n; ++w) cells_[w] = kFree;
    uint32_t free_count = 0;
    BaseControl* free_items[64];
    BaseControl** spare = n <= 64 ? free_items : nullptr;
    int64_t c = pc0, r = pr0;
    for (uint32_t k = 0; k < n; ++k, ++c == pc0 + pc ? (c = pc0, ++r) : 0) {
      BaseControl* item = items_[k];
      item->Unlink();
      if (c >= nc && c < nc + pc && r >= nr && r < nr + pr) {
        cells_[uint64_t((r - nr) * pc + (c - nc))] = k;
      } else {
        if (c < columns_ && r < rows_) Bind(item, HugeListBind::kRelease, uint32_t(r * columns_ + c));
        if (spare != nullptr) spare[free_count++] = item;
      }
    }
    // Large pools keep their free items in the scratch table's tail order instead.
    uint32_t next_free = 0;
    auto take_free = [&]() -> BaseControl* {
      if (spare != nullptr) return next_free < free_count ? spare[next_free++] : nullptr;
      for (uint32_t k = next_free; k < n; ++k) {
        bool kept = false;
        for (uint32_t w = 0; w < n && !kept; ++w) kept = cells_[w] == k;
        if (!kept) {
          next_free = k + 1;
          return items_[k];
        }
      }
      return nullptr;
    };
    int64_t wc = pc - 1, wr = pr - 1;
    for (uint32_t w = uint32_t(pr * pc); w-- > 0; wc == 0 ? (wc = pc - 1, --wr) : --wc) {
      BaseControl* item = cells_[w] != kFree ? items_[cells_[w]] : nullptr;
      if (item == nullptr) {
        item = take_free();
        if (item == nullptr) continue;
        Place(item, uint64_t(nc + wc), uint64_t(nr + wr), true);
      }
      AddChildFront(item);
    }
  } else {
    for (uint32_t k = 0; k < n; ++k) {
      const int64_t c = pc0 + k % pc, r = pr0 + k / pc;
      if (c < columns_ && r < rows_) Bind(items_[k], HugeListBind::kRelease, uint32_t(r * columns_ + c));
    }
    for (uint32_t k = 0; k < n; ++k) Place(items_[k], uint64_t(nc + k % pc), uint64_t(nr + k / pc), true);
  }
  last_scroll_ = scroll_offset_;
  last_top_[0] = nc, last_top_[1] = nr;
}

void HugeListControl::Update(float t) {
  BaseControl::Update(t);
  UpdateScroll(t);
  if (s_currentButton != nullptr && s_currentButton->GetOwnerList() != this && remembered_index_ >= 0) {
    remembered_index_ = -1;
    std::memset(remembered_label_, 0, sizeof(remembered_label_));
  }
  RecycleItems();
  if (cursor_request_.index >= 0 && !scroll_in_motion() && !BarDragging()) {
    auto* b = dynamic_cast<ButtonControl*>(
        FindButtonByLabelHash(this, cursor_request_.label_hash, GetItemId(cursor_request_.index)));
    if (b != nullptr) b->RequestFocus(ButtonInput(cursor_request_.value));
    cursor_request_.index = -1;
  }
}

void HugeListControl::MoveInItem(uint32_t index) {
  ListControl::MoveInItem(index);
  RecycleItems();
}

int32_t HugeListControl::GetDataIndex(int32_t item_id) const {
  if (item_id < 0 || uint32_t(item_id) >= pool_count_) return -1;
  const uint32_t d = data_index_of_[item_id];
  return d == UINT32_MAX ? -1 : int32_t(d);
}

int32_t HugeListControl::GetItemId(int32_t data_index) const {
  if (data_index < 0) return -1;
  for (uint32_t k = 0; k < pool_count_; ++k) {
    if (data_index_of_[k] == uint32_t(data_index)) return int32_t(k);
  }
  return -1;
}

void HugeListControl::NoteCursor(int32_t item_id, const char* label) {
  remembered_index_ = GetDataIndex(item_id);
  std::memset(remembered_label_, 0, sizeof(remembered_label_));
  if (label != nullptr) std::strncpy(remembered_label_, label, sizeof(remembered_label_) - 1);
}

void HugeListControl::KeepCursorInView() {
  if (remembered_index_ < 0 || cursor_request_.index >= 0) return;
  uint32_t r = uint32_t(remembered_index_) / columns_, c = uint32_t(remembered_index_) % columns_;
  if (IsCellVisible(c, r)) return;
  ClampToView(c, r);
  const int32_t id = GetItemId(int32_t(uint64_t(r) * columns_ + c));
  if (id < 0) return;
  if (auto* b = dynamic_cast<ButtonControl*>(FindButtonByLabel(this, remembered_label_, id))) {
    b->RequestFocus(ButtonInput::kInternal);
  }
}

}  // namespace ext::ui
