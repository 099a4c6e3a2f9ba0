#include "mkdisc/archive_table_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/name_hash.h"

namespace mkdisc {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

void ArchiveTableWriter::Add(std::string_view path, uint32_t flags, uint8_t language_offset) {
  AddHash(qor::util::NameHash(path), flags, language_offset);
}

void ArchiveTableWriter::AddHash(uint32_t hash, uint32_t flags, uint8_t language_offset) {
  for (Entry& e : entries_) {
    if (e.hash == hash) {
      e = {hash, flags, language_offset};
      return;
    }
  }
  entries_.push_back({hash, flags, language_offset});
}

void ArchiveTableWriter::AddKey(uint32_t key, std::vector<uint32_t> values) {
  keys_.push_back({key, std::move(values)});
}

std::vector<uint8_t> ArchiveTableWriter::Build() const {
  std::vector<Entry> sorted = entries_;
  std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(sorted.size()));
  PutU32(out, static_cast<uint32_t>(keys_.size()));
  out.push_back(static_cast<uint8_t>(number_));
  out.push_back(static_cast<uint8_t>(number_ >> 8));
  out.push_back(kind_);
  out.resize(16, 0);
  for (const Entry& e : sorted) {
    PutU32(out, e.hash);
    PutU32(out, e.flags);
    out.push_back(e.language_offset);
    out.resize(out.size() + 7, 0);
  }
  for (const Key& k : keys_) PutU32(out, k.key);
  for (const Key& k : keys_) PutU32(out, static_cast<uint32_t>(k.values.size()));
  for (const Key& k : keys_) {
    for (uint32_t value : k.values) {
      PutU32(out, k.key);
      PutU32(out, value);
    }
  }
  return out;
}

}  // namespace mkdisc
