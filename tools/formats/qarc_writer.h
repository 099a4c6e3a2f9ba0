#pragma once
// Builds "qARC" archive images: header, 20-byte entries, names, then each entry's data
// at a 16-byte aligned offset. A nested archive is an entry whose data is another
// built image; its offsets count from its own start.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

struct QarcOptions {
  bool sort_by_id = false;   // sort entries by ascending id and set the flag 0x20
  bool sort_by_key = false;  // sort by ascending key (after ids when both) and set 0x40
  bool names = true;         // store entry names; without them every name offset is 0
  bool big_endian = false;   // header words and entries big-endian, flag 0x01 set
};

class QarcWriter {
 public:
  struct Entry {
    uint32_t id;
    uint32_t key;
    std::string name;
    std::vector<uint8_t> data;
  };

  // Adds an entry; entries keep the order they were added in unless sorted.
  void Add(uint32_t id, uint32_t key, std::span<const uint8_t> data, std::string name = {});
  // Adds an entry named `name` with id NameHash(name).
  void Add(std::string_view name, uint32_t key, std::span<const uint8_t> data);
  // Adds a nested archive: the image `archive` builds with `options`.
  void AddArchive(uint32_t id, uint32_t key, const QarcWriter& archive, const QarcOptions& options,
                  std::string name = {});
  // Adds a text entry with id NameHash(name).
  void AddText(std::string_view name, uint32_t key, std::string_view text);

  std::vector<uint8_t> Build(const QarcOptions& options = {}) const;

  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace formats
