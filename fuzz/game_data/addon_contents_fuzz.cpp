// Add-on contents tables as the selectable lists read them: every record handed to a
// list is of the list's sort and holds the sort's words, at most the per-add-on limit,
// and an image that does not open as an archive gives no records.
#include "support/fuzz_check.h"
#include "game_data/addon_table_list.h"
#include "runtime/archive/archive_reader.h"

namespace {

using app::system::AddonTableList;
using app::system::ParamView;

struct Visit {
  uint32_t sort;
  uint32_t seen = 0;
  uint64_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ExactCopy check_image(data, size);
  qor::util::ArchiveReader check;
  const bool opens = check.Open(check_image.get(), check_image.size());
  for (uint32_t sort = AddonTableList::kCostume; sort <= AddonTableList::kInformation; ++sort) {
    fuzz::ExactCopy image(data, size);
    Visit visit{sort};
    const uint32_t words = AddonTableList::RowWords(sort);
    const uint32_t count = AddonTableList::VisitRows(
        image.get(), image.size(), sort, words,
        [](void* context, const ParamView& row) {
          auto* v = static_cast<Visit*>(context);
          FUZZ_CHECK(row.U32(0) == v->sort && row.Covers(0, uint64_t{AddonTableList::RowWords(v->sort)} * 4));
          for (uint32_t w = 0; w < AddonTableList::RowWords(v->sort); ++w) v->sum += row.U32(4 * w);
          ++v->seen;
        },
        &visit);
    FUZZ_CHECK(count == visit.seen && count <= AddonTableList::kMaxRowsPerAddon);
    FUZZ_CHECK(opens || count == 0);
  }
  return 0;
}
