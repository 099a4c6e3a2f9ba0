#include "formats/kit_pack_writer.h"

#include <cstdio>
#include <cstring>

#include "host/kit/fs/pack_format.h"

namespace formats {

namespace {

void Put32(std::vector<uint8_t>& out, uint64_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(std::vector<uint8_t>& out, uint64_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool KitPackWriter::Add(uint32_t id, std::string_view name, std::vector<uint8_t> data) {
  if (name.size() >= host::kit::fs::pack::kNameBytes) return false;
  items_.push_back(Item{id, std::string(name), std::move(data)});
  return true;
}

std::vector<uint8_t> KitPackWriter::Build() const {
  namespace pack = host::kit::fs::pack;
  uint64_t data_bytes = 0;
  for (const Item& item : items_) data_bytes += item.data.size();
  const uint64_t table_offset = pack::kHeaderBytes + data_bytes;
  std::vector<uint8_t> out(table_offset + items_.size() * pack::kEntryBytes, 0);
  Put32(out, 0, pack::kMagic);
  Put32(out, 4, pack::kVersion);
  Put32(out, kCountOffset, static_cast<uint32_t>(items_.size()));
  Put64(out, kTableOffsetOffset, table_offset);
  uint64_t at = pack::kHeaderBytes;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& item = items_[i];
    if (!item.data.empty()) std::memcpy(&out[at], item.data.data(), item.data.size());
    const uint64_t entry = table_offset + i * pack::kEntryBytes;
    Put32(out, entry, item.id);
    Put64(out, entry + offsetof(pack::Entry, offset), at);
    Put64(out, entry + offsetof(pack::Entry, size), item.data.size());
    std::memcpy(&out[entry + offsetof(pack::Entry, name)], item.name.data(), item.name.size());
    at += item.data.size();
  }
  return out;
}

bool KitPackWriter::WriteFile(const std::string& path) const {
  const std::vector<uint8_t> image = Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  return std::fclose(f) == 0 && ok;
}

uint64_t KitPackWriter::TableOffset(const std::vector<uint8_t>& image) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | image[kTableOffsetOffset + i];
  return v;
}

}  // namespace formats
