#include "engine/assets/asset_new_manager.h"

#include <cstdio>
#include <cstring>

#include "engine/assets/archive_record.h"
#include "engine/assets/file_location.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/message/language.h"
#include "runtime/name_hash.h"

namespace zk {

namespace {

bool EndsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

}  // namespace

const char* NewAssetManager::FindFile(uint32_t* id, uint32_t* reserved, const char* name,
                                      qor::memory::LinearAllocator* scratch) {
  if (reserved != nullptr) *reserved = 0;
  *id = 0;
  const uint32_t hash = qor::util::NameHash(name);
  ArchiveFileEntry entry{};
  bool found = false;
  uint32_t letter = 1;
  uint32_t digit = 1;
  {
    ReaderWriterLock::ReadScope read(archive_lock_);
    letter = variant_letter;
    digit = variant_digit;
    // Compiled scripts come from the game's own archives before any add-on's, so an
    // add-on can add byte code but not replace it; data files go newest first.
    const bool byte_code = EndsWith(name, ".asb");
    for (int round = byte_code ? 0 : 1; round < 2 && !found; ++round) {
      for (uint32_t i = archive_count_; i-- > 0;) {
        const Archive* archive = archives_[i];
        if (round == 0 && archive->kind == Archive::kAddonKind) continue;
        if (!archive->ready() || archive->table.entry_count() == 0) continue;
        if (archive->table.FindEntry(hash, &entry)) {
          found = true;
          break;
        }
      }
    }
  }
  if (!found) return name;
  if (scratch == nullptr) return nullptr;
  auto* path = static_cast<char*>(scratch->Allocate(256, 8));
  if (path == nullptr) return nullptr;
  const char* root = (entry.flags & kArchiveEntryRootWin) ? "win" : (entry.flags & kArchiveEntryRootEmpty) ? "" : "common";
  const char letter_char = (entry.flags & kArchiveEntryVariantLetter) ? "anmo"[letter & 3] : 'a';
  const char digit_char = (entry.flags & kArchiveEntryVariantDigit) ? "057"[digit % 3] : '0';
  const int prefix = std::snprintf(path, 256, "%s/%c%c/", root, letter_char, digit_char);
  const int n = std::snprintf(path + prefix, 256 - static_cast<size_t>(prefix), "%s", name);
  if (n < 0 || n >= 256 - prefix) return nullptr;
  *id = hash;
  if (entry.language_offset != kArchiveNoLanguage) {
    // The code replaces a placeholder of its length inside the name; an offset that
    // would write past the name's end is ignored.
    const char* code = qor::util::GetLanguageCode();
    const size_t code_length = std::strlen(code);
    if (code_length > 0 && size_t{entry.language_offset} + code_length <= static_cast<size_t>(n)) {
      std::memcpy(path + prefix + entry.language_offset, code, code_length);
      *id = qor::util::NameHash(path + prefix);
    }
  }
  return path;
}

bool NewAssetManager::HasPackedFile(char* name, uint64_t size, uint32_t id, uint32_t reserved) {
  return FindFileById(name, size, id, reserved) != 0;
}

}  // namespace zk
