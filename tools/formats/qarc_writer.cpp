#include "formats/qarc_writer.h"

#include <algorithm>
#include <stdexcept>

#include "formats/word_store.h"
#include "runtime/name_hash.h"

namespace formats {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 20;
constexpr size_t kDataAlignment = 16;

size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

}  // namespace

void QarcWriter::Add(uint32_t id, uint32_t key, std::span<const uint8_t> data, std::string name) {
  entries_.push_back({id, key, std::move(name), std::vector<uint8_t>(data.begin(), data.end())});
}

void QarcWriter::Add(std::string_view name, uint32_t key, std::span<const uint8_t> data) {
  Add(qor::util::NameHash(name), key, data, std::string(name));
}

void QarcWriter::AddArchive(uint32_t id, uint32_t key, const QarcWriter& archive, const QarcOptions& options,
                            std::string name) {
  Add(id, key, archive.Build(options), std::move(name));
}

void QarcWriter::AddText(std::string_view name, uint32_t key, std::string_view text) {
  Add(name, key, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> QarcWriter::Build(const QarcOptions& options) const {
  std::vector<const Entry*> order;
  for (const Entry& e : entries_) order.push_back(&e);
  if (options.sort_by_id || options.sort_by_key) {
    std::stable_sort(order.begin(), order.end(), [&](const Entry* a, const Entry* b) {
      if (options.sort_by_id && a->id != b->id) return a->id < b->id;
      return options.sort_by_key && a->key < b->key;
    });
    if (options.sort_by_id && options.sort_by_key &&
        !std::is_sorted(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->key < b->key; })) {
      throw std::invalid_argument("entries cannot be sorted by both id and key");
    }
  }

  const size_t count = order.size();
  std::vector<uint8_t> out(kHeaderSize + kEntrySize * count);
  out[0] = 'q';
  out[1] = 'A';
  out[2] = 'R';
  out[3] = 'C';
  uint8_t flags = 0;
  if (options.big_endian) flags |= 0x01;
  if (options.sort_by_id) flags |= 0x20;
  if (options.sort_by_key) flags |= 0x40;
  out[10] = flags;
  const bool be = options.big_endian;
  PutU32(out, 12, static_cast<uint32_t>(count), be);

  std::vector<size_t> name_at(count, 0);
  if (options.names) {
    for (size_t i = 0; i < count; ++i) {
      name_at[i] = out.size();
      out.insert(out.end(), order[i]->name.begin(), order[i]->name.end());
      out.push_back(0);
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = *order[i];
    out.resize(AlignUp(out.size(), kDataAlignment));
    const size_t data_at = out.size();
    out.insert(out.end(), e.data.begin(), e.data.end());
    if (out.size() > UINT32_MAX) throw std::length_error("qARC image too large");
    const size_t at = kHeaderSize + kEntrySize * i;
    PutU32(out, at + 0, static_cast<uint32_t>(data_at), be);
    PutU32(out, at + 4, static_cast<uint32_t>(e.data.size()), be);
    PutU32(out, at + 8, static_cast<uint32_t>(name_at[i]), be);
    PutU32(out, at + 12, e.id, be);
    PutU32(out, at + 16, e.key, be);
  }
  return out;
}

}  // namespace formats
