// Archive images through the calls a loader makes: attach or open (packed images are
// unpacked first), look-ups by id and key with and without the nested search, entry
// data and names, and the byte-order conversion. Everything handed out must lie in
// the image the reader holds.
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/archive/archive_reader.h"
#include "runtime/archive/packed_data.h"
#include "support/fuzz_check.h"

namespace {

using qor::util::ArchiveReader;

constexpr uint8_t kSorted = qor::util::kArchiveSortedById | qor::util::kArchiveSortedByKey;

void CheckFound(const ArchiveReader& r, const void* p, uint32_t size) {
  if (p != nullptr) FUZZ_CHECK(fuzz::Inside(p, size, r.GetImage(), r.GetImageSize()));
}

void Explore(const ArchiveReader& r, uint32_t probe) {
  const auto* image = static_cast<const uint8_t*>(r.GetImage());
  FUZZ_CHECK(image != nullptr && r.GetImageSize() >= qor::util::kArchiveHeaderSize);
  const bool sorted = (image[qor::util::kArchiveFlagsOffset] & kSorted) != 0;
  const uint32_t count = r.GetEntryCount();
  FUZZ_CHECK(qor::util::kArchiveHeaderSize + uint64_t{count} * qor::util::kArchiveEntrySize <= r.GetImageSize());
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const qor::util::ArchiveEntry e = r.GetEntry(i);
    uint32_t size = 0;
    const void* data = r.GetEntryData(i, &size);
    FUZZ_CHECK(size == e.size && (data == nullptr) == (size == 0));
    CheckFound(r, data, size);
    if (const char* name = r.GetEntryName(i)) FUZZ_CHECK(fuzz::TerminatedInside(name, image, r.GetImageSize()));

    const void* by_id = r.FindById(e.id, &size);
    CheckFound(r, by_id, size);
    const void* by_key = r.FindByKey(e.key, &size, true);
    CheckFound(r, by_key, size);
    if (!sorted) FUZZ_CHECK(by_id != nullptr && by_key != nullptr);
    const int32_t index = r.FindIndexByKey(e.key);
    FUZZ_CHECK(index >= 0 && static_cast<uint32_t>(index) <= i && r.GetEntryKey(index) == e.key);
    FUZZ_CHECK(r.ContainsKey(e.key, true) == (by_key != nullptr));
  }
  uint32_t size = 0;
  CheckFound(r, r.FindById(probe, &size), size);
  CheckFound(r, r.FindByKey(probe, &size, false), size);
  CheckFound(r, r.FindByKey(probe, &size, true), size);
  FUZZ_CHECK(r.GetEntryData(count) == nullptr && r.GetEntryName(count) == nullptr && r.GetEntrySize(count) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Controls c(data, size);
  const uint8_t mode = c.Byte();
  const uint32_t probe = c.Word();
  const size_t n = c.rest_size();
  fuzz::ExactCopy image(c.rest(), n);

  ArchiveReader reader;
  bool ok = false;
  switch (mode % 4) {
    case 0:
      ok = reader.Attach(image.get(), n);
      if (ok) FUZZ_CHECK(reader.GetImage() == image.get() && reader.GetImageSize() == n && !reader.OwnsImage());
      break;
    case 1:
      ok = reader.Open(image.get(), n);
      break;
    case 2: {
      const uint64_t capacity = qor::util::GetUnpackedSize(image.get(), n) + (mode >> 2);
      void* buffer = qor::memory::AllocateFrom(nullptr, capacity == 0 ? 1 : capacity);
      ok = reader.OpenInto(image.get(), n, buffer, capacity);
      FUZZ_CHECK(reader.OwnsImage() || !ok);
      break;
    }
    default: {
      if (!qor::util::SwapArchiveByteOrder(image.get(), n)) break;
      // A converted image is in host order: converting again changes nothing.
      std::vector<uint8_t> once(image.get(), image.get() + n);
      FUZZ_CHECK(qor::util::SwapArchiveByteOrder(image.get(), n));
      FUZZ_CHECK(n == 0 || std::memcmp(once.data(), image.get(), n) == 0);
      ok = reader.Attach(image.get(), n);
      break;
    }
  }
  if (!ok) {
    FUZZ_CHECK(reader.GetImage() == nullptr && reader.GetEntryCount() == 0);
    FUZZ_CHECK(reader.FindById(probe) == nullptr && reader.FindByKey(probe, nullptr, true) == nullptr);
    return 0;
  }
  Explore(reader, probe);
  // Moving keeps the image and empties the source.
  ArchiveReader moved(std::move(reader));
  FUZZ_CHECK(reader.GetImage() == nullptr);
  Explore(moved, probe);
  return 0;
}
