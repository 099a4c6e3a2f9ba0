// The huge list's per-frame rebind against a plain pool-rebind loop (the same pool, the same
// text written per bound row), and the cursor-link build against a plain all-pairs
// nearest-neighbour loop over the same centres and bands.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "runtime/memory/allocator.h"
#include "ui/controls/button_control.h"
#include "ui/controls/control_tree.h"
#include "ui/controls/cursor_links.h"
#include "ui/controls/huge_list_control.h"

namespace {

using ext::ui::BaseControl;
using ext::ui::ButtonControl;
using ext::ui::HugeListControl;

constexpr uint32_t kShown = 5;
constexpr float kPitch = 20;

// Rows scrolled per frame: down to the end and back, one row each frame.
int64_t NextRow(int64_t frame, int64_t last) {
  const int64_t period = 2 * last;
  const int64_t p = frame % period;
  return p <= last ? p : period - p;
}

void BM_HugeListScroll(benchmark::State& state) {
  qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
  const uint32_t rows = uint32_t(state.range(0));
  char texts[8][32] = {};
  auto* list = static_cast<HugeListControl*>(ext::ui::CreateControl(13, 0, nullptr, nullptr, a));
  BaseControl* item = ext::ui::CreateControl(0, 0, nullptr, nullptr, a);
  list->SetItemTemplate(item);
  list->SetItemCount(1, rows);
  list->SetItemAlign(0, 1);
  list->SetItemSize({100, kPitch});
  list->SetDisplayCount(1, kShown);
  list->SetSize({100, kPitch * kShown});
  list->SetBindCallback(ext::ui::HugeListBindCallback(
      [&texts](HugeListControl*, BaseControl* b, ext::ui::HugeListBind kind, uint32_t index) {
        if (kind == ext::ui::HugeListBind::kBind) std::snprintf(texts[b->id() & 7], 32, "row %u", index);
      }));
  list->Setup();
  list->EnableScroll();
  const int64_t last = int64_t(rows - kShown);
  int64_t frame = 1;
  for (auto _ : state) {
    list->SetScrollCommand(2, -kPitch * float(NextRow(frame++, last)));
    list->Update(1.0f);
    benchmark::DoNotOptimize(texts);
  }
  ext::ui::DestroyChildren(list);
}
BENCHMARK(BM_HugeListScroll)->Arg(1000)->Arg(100000);

void BM_HugeListRebindOnly(benchmark::State& state) {
  qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
  const uint32_t rows = uint32_t(state.range(0));
  char texts[8][32] = {};
  auto* list = static_cast<HugeListControl*>(ext::ui::CreateControl(13, 0, nullptr, nullptr, a));
  list->SetItemTemplate(ext::ui::CreateControl(0, 0, nullptr, nullptr, a));
  list->SetItemCount(1, rows);
  list->SetItemAlign(0, 1);
  list->SetItemSize({100, kPitch});
  list->SetDisplayCount(1, kShown);
  list->SetSize({100, kPitch * kShown});
  list->SetBindCallback(ext::ui::HugeListBindCallback(
      [&texts](HugeListControl*, BaseControl* b, ext::ui::HugeListBind kind, uint32_t index) {
        if (kind == ext::ui::HugeListBind::kBind) std::snprintf(texts[b->id() & 7], 32, "row %u", index);
      }));
  list->Setup();
  list->EnableScroll();
  const int64_t last = int64_t(rows - kShown);
  int64_t frame = 1;
  for (auto _ : state) {
    list->MoveInItem(uint32_t(NextRow(frame++, last) + kShown / 2));
    benchmark::DoNotOptimize(texts);
  }
  ext::ui::DestroyChildren(list);
}
BENCHMARK(BM_HugeListRebindOnly)->Arg(1000)->Arg(100000);

// The peer: six slots, the slot of the row that left takes the row that came in.
void BM_PlainPoolRebind(benchmark::State& state) {
  const int64_t rows = state.range(0);
  struct Slot {
    int64_t row;
    float y;
    char text[32];
  };
  Slot pool[kShown + 1];
  for (int64_t k = 0; k <= kShown; ++k) {
    pool[k].row = k;
    std::snprintf(pool[k].text, 32, "row %u", unsigned(k));
  }
  const int64_t last = rows - kShown;
  int64_t frame = 1, top = 0;
  for (auto _ : state) {
    const float offset = -kPitch * float(NextRow(frame++, last));
    const int64_t new_top = int64_t(std::trunc(-offset / kPitch));
    if (new_top != top) {
      for (Slot& s : pool) {
        if (s.row < new_top || s.row > new_top + kShown) {
          s.row = s.row < new_top ? s.row + kShown + 1 : s.row - kShown - 1;
          s.y = float(s.row) * kPitch;
          if (s.row < rows) std::snprintf(s.text, 32, "row %u", unsigned(s.row));
        }
      }
      top = new_top;
    }
    benchmark::DoNotOptimize(pool);
  }
}
BENCHMARK(BM_PlainPoolRebind)->Arg(1000)->Arg(100000);

void BM_BuildCursorLinks(benchmark::State& state) {
  qor::memory::AllocatorBase* a = qor::memory::GlobalAllocator();
  const int n = int(state.range(0));
  BaseControl* root = ext::ui::CreateControl(0, 0, nullptr, nullptr, a);
  for (int k = 0; k < n; ++k) {
    auto* b = static_cast<ButtonControl*>(ext::ui::CreateControl(1, 0, nullptr, nullptr, a));
    b->SetFlagsB(ButtonControl::kHitFollowsSize, true);
    b->SetSize({100, 40});
    b->SetTrans({float(k % 10) * 120.0f, float(k / 10) * 60.0f});
    ext::ui::ScriptUIAppendChild(root, b);
  }
  for (auto _ : state) {
    ext::ui::BuildCursorLinks(root, true);
    benchmark::ClobberMemory();
  }
  ext::ui::DestroyChildren(root);
}
BENCHMARK(BM_BuildCursorLinks)->Arg(100);

// The peer: the same centres and bands in flat arrays, all pairs for down and right.
void BM_AllPairsNearest(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<float> x(n), y(n);
  std::vector<int> down(n), right(n), up(n), left(n);
  for (int k = 0; k < n; ++k) x[k] = float(k % 10) * 120.0f, y[k] = float(k / 10) * 60.0f;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      int bd = -1, br = -1;
      float dd = 0, sd = 0, dr = 0, sr = 0;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const float dy = y[j] - y[i], dx = x[j] - x[i];
        if (dy > 0 && x[j] >= x[i] - 50 && x[j] <= x[i] + 50 &&
            (bd < 0 || dy < dd || (dy == dd && std::fabs(dx) < sd))) {
          bd = j, dd = dy, sd = std::fabs(dx);
        }
        if (dx > 0 && y[j] >= y[i] - 20 && y[j] <= y[i] + 20 &&
            (br < 0 || dx < dr || (dx == dr && std::fabs(dy) < sr))) {
          br = j, dr = dx, sr = std::fabs(dy);
        }
      }
      down[i] = bd, right[i] = br;
      if (bd >= 0) up[bd] = i;
      if (br >= 0) left[br] = i;
    }
    benchmark::DoNotOptimize(down.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::DoNotOptimize(up.data());
    benchmark::DoNotOptimize(left.data());
  }
}
BENCHMARK(BM_AllPairsNearest)->Arg(100);

}  // namespace
