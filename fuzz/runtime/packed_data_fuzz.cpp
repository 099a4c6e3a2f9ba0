// gzip and "qCMP" images through the unpacking calls, checked against zlib decoding
// the same stream on its own: whatever unpacks must be exactly what zlib gives.
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "runtime/archive/byte_order.h"
#include "runtime/archive/packed_data.h"
#include "support/fuzz_check.h"

namespace {

namespace util = qor::util;

// zlib's own decode of the image's stream into `declared` bytes; false unless the
// stream ends having produced exactly that many.
bool ReferenceDecode(const uint8_t* p, uint64_t size, uint32_t declared, std::vector<uint8_t>* out) {
  int window_bits = 15;
  uint64_t begin = 0, length = size;
  if (size >= 2 && p[0] == 0x1F && p[1] == 0x8B) {
    window_bits = 31;
  } else {
    const bool big = p[util::kPackedBlockOrderValidOffset] != 0 && (p[util::kPackedBlockFlagsOffset] & 1u) != 0;
    begin = util::kPackedBlockHeaderSize;
    length = util::LoadU32(p + util::kPackedBlockPackedSizeOffset, big);
    if (length > size - begin) return false;
  }
  out->assign(uint64_t{declared} + 1, 0);
  z_stream zs{};
  if (inflateInit2(&zs, window_bits) != Z_OK) return false;
  zs.next_in = const_cast<Bytef*>(p + begin);
  zs.avail_in = static_cast<uInt>(length);
  zs.next_out = out->data();
  zs.avail_out = static_cast<uInt>(out->size());
  const int ret = inflate(&zs, Z_FINISH);
  const uint64_t produced = zs.total_out;
  inflateEnd(&zs);
  out->resize(produced);
  return ret == Z_STREAM_END && produced == declared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzz::ExactCopy image(data, size);
  const std::vector<uint8_t> before(image.get(), image.get() + size);

  const bool packed = util::IsPackedImage(image.get(), size);
  const uint32_t declared = util::GetUnpackedSize(image.get(), size);
  if (!packed) FUZZ_CHECK(declared == 0);
  FUZZ_CHECK(uint64_t{declared} <= uint64_t{size} * 1032);

  void* whole = util::DecompressData(image.get(), size, nullptr);
  std::vector<uint8_t> into(uint64_t{declared} + 1);
  uint64_t written = 0;
  const bool into_ok = util::DecompressInto(image.get(), size, into.data(), into.size(), &written);
  if (whole != nullptr || into_ok) {
    FUZZ_CHECK(packed);
    std::vector<uint8_t> reference;
    FUZZ_CHECK(ReferenceDecode(image.get(), size, declared, &reference));
    if (whole != nullptr) FUZZ_CHECK(declared == 0 || std::memcmp(whole, reference.data(), declared) == 0);
    if (into_ok) FUZZ_CHECK(written == declared && std::memcmp(into.data(), reference.data(), declared) == 0);
  }
  FUZZ_CHECK((whole != nullptr) == into_ok);
  qor::memory::FreeTo(nullptr, whole);
  // A buffer one byte short of the declared size is refused.
  if (declared != 0) FUZZ_CHECK(!util::DecompressInto(image.get(), size, into.data(), declared - 1));
  // The image is read, never changed.
  FUZZ_CHECK(size == 0 || std::memcmp(before.data(), image.get(), size) == 0);
  return 0;
}
