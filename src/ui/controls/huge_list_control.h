#pragma once
// Type 13: a list for grids far larger than the screen. It keeps a pool of item controls
// one column and one row larger than the shown window and, as the window moves by whole
// cells, moves the items that scrolled out to the cells that scrolled in and tells its
// owner through the bind callback which data index each item now shows. Item ids are pool
// slots. Game thread only.
#include <cstdint>

#include "runtime/util/function.h"
#include "ui/controls/list_control.h"

namespace ext::ui {

class HugeListControl;

enum class HugeListBind : uint32_t { kBind = 0, kRelease = 1 };
// (list, item control, kind, data index).
using HugeListBindCallback = qor::util::Function<void(HugeListControl*, BaseControl*, HugeListBind, uint32_t)>;

class HugeListControl : public ListControl {
 public:
  HugeListControl(qor::memory::AllocatorBase* allocator, const UIInputWords* input_words);
  HugeListControl(const HugeListControl& other);
  ~HugeListControl() override;
  BaseControl* Clone() const override;
  void Update(float frame_time) override;

  void Setup() override;
  void Clear() override;
  void SetItem(BaseControl* control, uint32_t n) override { (void)control, (void)n; }
  void MoveInItem(uint32_t index) override;
  void ResetScroll() override;
  int32_t GetDataIndex(int32_t item_id) const override;
  int32_t GetItemId(int32_t data_index) const override;
  void NotifyScroll() override {}
  void KeepCursorInView() override;
  void NoteCursor(int32_t item_id, const char* label) override;

  // No running program sets one: the screens' scripts have no method for it, so a list
  // they build fills its items itself and binds nothing per scroll.
  void SetBindCallback(const HugeListBindCallback& cb) { bind_callback_ = cb; }
  void RecycleItems();

  uint32_t pool_count() const { return pool_count_; }
  uint32_t pool_columns() const { return pool_columns_; }
  uint32_t pool_rows() const { return pool_rows_; }
  int32_t remembered_index() const { return remembered_index_; }
  const char* remembered_label() const { return remembered_label_; }

 private:
  bool AllocateTables(uint32_t count);
  void FreeTables();
  void Bind(BaseControl* item, HugeListBind kind, uint32_t data_index);
  // Places an item on grid cell (c, r), records its data index and binds it when the cell
  // lies in the grid.
  void Place(BaseControl* item, uint64_t c, uint64_t r, bool check_cursor);
  void CursorCheck(BaseControl* item, uint32_t data_index);
  void Top(Vec2 offset, int64_t& c, int64_t& r) const;

  HugeListBindCallback bind_callback_;
  uint32_t pool_count_ = 0;
  uint32_t pool_columns_ = 0, pool_rows_ = 0;
  BaseControl** items_ = nullptr;
  uint64_t* cells_ = nullptr;      // scratch per window slot of a near move: the pool slot kept there, or UINT64_MAX
  uint32_t* data_index_of_ = nullptr;  // by item id; UINT32_MAX for a cell beyond the grid
  Vec2 last_scroll_;
  int64_t last_top_[2] = {0, 0};  // the top cell of last_scroll_
  int32_t remembered_index_ = -1;
  char remembered_label_[32] = {};
};

}  // namespace ext::ui
