#include "runtime/archive/packed_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/gzip_writer.h"
#include "formats/qcmp_writer.h"
#include "runtime/memory/allocator.h"
#include "runtime/archive/run_length.h"
#include "runtime/archive_test_support.h"

namespace qor::util {
namespace {

using testing_images::ExactImage;
using testing_images::PatchU32;
using testing_images::Patched;
using testing_images::ReadU32;

std::vector<uint8_t> Corpus(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  return v;
}

// Unpacks through both entry points and checks they agree with the original.
void ExpectUnpacks(const std::vector<uint8_t>& packed, const std::vector<uint8_t>& original) {
  ExactImage copy(packed);
  ASSERT_TRUE(IsPackedImage(copy.data(), copy.size()));
  ASSERT_EQ(GetUnpackedSize(copy.data(), copy.size()), original.size());
  void* data = DecompressData(copy.data(), copy.size(), nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), static_cast<const uint8_t*>(data)));
  qor::memory::FreeTo(nullptr, data);
  std::vector<uint8_t> into(original.size() + 3, 0xEE);
  uint64_t written = 0;
  ASSERT_TRUE(DecompressInto(copy.data(), copy.size(), into.data(), into.size(), &written));
  EXPECT_EQ(written, original.size());
  EXPECT_TRUE(std::equal(original.begin(), original.end(), into.begin()));
}

TEST(PackedData, RoundTripsQcmpAndGzip) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{4096}, size_t{300000}}) {
    SCOPED_TRACE(n);
    const std::vector<uint8_t> data = Corpus(n);
    ExpectUnpacks(formats::WriteQcmp(data), data);
    ExpectUnpacks(formats::WriteQcmp(data, {.big_endian = true}), data);
    ExpectUnpacks(formats::WriteGzip(data), data);
  }
}

TEST(PackedData, QcmpHeaderByteOrder) {
  const std::vector<uint8_t> data = Corpus(1000);
  std::vector<uint8_t> image = formats::WriteQcmp(data, {.big_endian = true});
  EXPECT_EQ(image[12], 0);  // big-endian packed size: high byte first
  // The order flag counts only while byte 10 enables it; the image is left as it was.
  const std::vector<uint8_t> before = image;
  EXPECT_EQ(GetUnpackedSize(image.data(), image.size()), 1000u);
  EXPECT_EQ(image, before);
  image[10] = 0;
  EXPECT_EQ(GetUnpackedSize(image.data(), image.size()), 0u);  // packed size now read as huge
}

TEST(PackedData, RecognisesPackedImages) {
  const uint8_t gzip[18] = {0x1F, 0x8B};
  const uint8_t qcmp[20] = {'q', 'C', 'M', 'P'};
  const uint8_t qarc[20] = {'q', 'A', 'R', 'C'};
  EXPECT_TRUE(IsPackedImage(gzip, sizeof gzip));
  EXPECT_FALSE(IsPackedImage(gzip, 17));
  EXPECT_TRUE(IsPackedImage(qcmp, sizeof qcmp));
  EXPECT_FALSE(IsPackedImage(qcmp, 19));
  EXPECT_FALSE(IsPackedImage(qarc, sizeof qarc));
  EXPECT_FALSE(IsPackedImage(nullptr, 100));
  EXPECT_EQ(GetUnpackedSize(qarc, sizeof qarc), 0u);
  EXPECT_EQ(DecompressData(qarc, sizeof qarc, nullptr), nullptr);
}

std::vector<uint8_t> WithDictionary(const std::vector<uint8_t>& data) {
  z_stream zs{};
  deflateInit(&zs, Z_DEFAULT_COMPRESSION);
  const char dict[] = "dictionary";
  deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict), sizeof dict);
  std::vector<uint8_t> out(deflateBound(&zs, data.size()));
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The gzip file with the optional header CRC-16 after its 10-byte header, plus `error`.
std::vector<uint8_t> WithHeaderCheck(const std::vector<uint8_t>& gzip, uint16_t error) {
  std::vector<uint8_t> image = gzip;
  image[3] |= 0x02;
  const uint16_t crc = static_cast<uint16_t>(crc32(0, image.data(), 10) ^ error);
  const uint8_t bytes[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
  image.insert(image.begin() + 10, bytes, bytes + 2);
  return image;
}

TEST(PackedData, GzipHeaderCheckIsHonoured) {
  const std::vector<uint8_t> data = Corpus(3000);
  ExpectUnpacks(WithHeaderCheck(formats::WriteGzip(data), 0), data);
}

TEST(PackedData, RefusesMalformedPackedImages) {
  const std::vector<uint8_t> data = Corpus(5000);
  const std::vector<uint8_t> qcmp = formats::WriteQcmp(data);
  const std::vector<uint8_t> gzip = formats::WriteGzip(data);
  const uint32_t packed = ReadU32(qcmp, 12);
  std::vector<testing_images::Damaged> cases;
  cases.push_back({"qCMP packed size beyond the image", Patched(qcmp, 12, packed + 1)});
  cases.push_back({"qCMP packed size wraps", Patched(qcmp, 12, 0xFFFFFFFFu)});
  cases.push_back({"qCMP stream cut short by its packed size", Patched(qcmp, 12, packed / 2)});
  cases.push_back({"qCMP declares more than it holds", Patched(qcmp, 16, 5001)});
  cases.push_back({"qCMP declares less than it holds", Patched(qcmp, 16, 4999)});
  cases.push_back({"qCMP image cut short", std::vector<uint8_t>(qcmp.begin(), qcmp.end() - 1)});
  cases.push_back({"qCMP header only", std::vector<uint8_t>(qcmp.begin(), qcmp.begin() + 19)});
  {
    std::vector<uint8_t> image = qcmp;
    image[40] ^= 0x55;
    cases.push_back({"qCMP corrupt stream", image});
  }
  {
    std::vector<uint8_t> image(20);
    std::copy(qcmp.begin(), qcmp.begin() + 4, image.begin());
    const std::vector<uint8_t> stream = WithDictionary(data);
    image.insert(image.end(), stream.begin(), stream.end());
    PatchU32(image, 12, static_cast<uint32_t>(stream.size()));
    PatchU32(image, 16, 5000);
    cases.push_back({"qCMP stream needing a dictionary", image});
  }
  cases.push_back({"gzip length trailer wrong", Patched(gzip, gzip.size() - 4, 4999)});
  cases.push_back({"gzip check trailer wrong", Patched(gzip, gzip.size() - 8, 1)});
  cases.push_back({"gzip length beyond what deflate can expand to", Patched(gzip, gzip.size() - 4, 0xFFFFFFF0u)});
  cases.push_back({"qCMP size beyond what deflate can expand to", Patched(qcmp, 16, 0xFFFFFFF0u)});
  cases.push_back({"gzip cut short", std::vector<uint8_t>(gzip.begin(), gzip.end() - 9)});
  {
    std::vector<uint8_t> image(gzip.begin(), gzip.begin() + 17);
    cases.push_back({"gzip shorter than header and trailer", image});
  }
  // An empty member whose header announces a header check that does not match.
  cases.push_back({"empty gzip member with a wrong header check", {0x1F, 0x8B, 0x08, 0x02, 0, 0, 0, 0x71, 0x43, 0x4D, 0x50, 0x03,
                                               0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}});
  {
    std::vector<uint8_t> image = gzip;
    image[3] |= 0x08;  // a file name that runs to the image's end
    cases.push_back({"gzip name never ends", image});
  }

  cases.push_back({"gzip header check wrong", WithHeaderCheck(gzip, 1)});

  for (const testing_images::Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    ExactImage copy(c.image);
    if (std::string_view(c.what).find("expand") != std::string_view::npos) {
      EXPECT_EQ(GetUnpackedSize(copy.data(), copy.size()), 0u);
    }
    EXPECT_EQ(DecompressData(copy.data(), copy.size(), nullptr), nullptr);
    std::vector<uint8_t> into(8000);
    uint64_t written = 77;
    EXPECT_FALSE(DecompressInto(copy.data(), copy.size(), into.data(), into.size(), &written));
    EXPECT_EQ(written, 0u);
  }
  // Buffers of failed unpacking go back to the allocator they came from.
  testing_images::CountingAllocator heap;
  for (const testing_images::Damaged& c : cases) {
    ExactImage copy(c.image);
    EXPECT_EQ(DecompressData(copy.data(), copy.size(), &heap), nullptr);
  }
  EXPECT_GT(heap.allocations, 0);
  EXPECT_EQ(heap.allocations, heap.frees);
  // A sound image into a buffer smaller than it unpacks to.
  std::vector<uint8_t> small(4999);
  EXPECT_FALSE(DecompressInto(qcmp.data(), qcmp.size(), small.data(), small.size()));
}

TEST(RunLength, DecodesTable) {
  struct Case {
    std::vector<uint8_t> source;
    uint64_t capacity;
    bool ok;
    std::vector<uint8_t> output;
  };
  const std::vector<uint8_t> run256(256, 0x41);
  const Case cases[] = {
      {{0x41, 0x41, 0x02, 0x42}, 16, true, {0x41, 0x41, 0x41, 0x42}},
      {{}, 16, true, {}},
      {{1, 2, 3}, 3, true, {1, 2, 3}},
      {{0x41, 0x41, 0x00}, 16, true, {0x41}},
      {{0x41, 0x41, 0xFF}, 256, true, run256},
      {{7, 7, 1, 7, 7, 0}, 16, true, {7, 7, 7}},
      {{0x41, 0x41, 0x02, 0x42}, 4, true, {0x41, 0x41, 0x41, 0x42}},  // exactly full
      {{0x41, 0x41, 0x02, 0x42}, 3, false, {}},                       // the single byte overflows
      {{0x41, 0x41, 0x02}, 2, false, {}},                             // the run overflows
      {{0x41, 0x41}, 16, false, {}},                                  // trailing pair
      {{0x42, 0x41, 0x41}, 16, false, {}},                            // trailing pair after a byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    ExactImage source(c.source);
    // Into the caller's buffer, which is exactly the capacity long.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[c.capacity + 1]);
    uint64_t size = c.capacity;
    uint8_t* out = io::DecodeRunLength(source.data(), c.source.size(), buffer.get(), &size, nullptr);
    EXPECT_EQ(out != nullptr, c.ok);
    if (c.ok) {
      EXPECT_EQ(out, buffer.get());
      EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.output);
    } else {
      EXPECT_EQ(size, 0u);
    }
    // Into a buffer of its own.
    size = c.capacity;
    out = io::DecodeRunLength(source.data(), c.source.size(), nullptr, &size, nullptr);
    EXPECT_EQ(out != nullptr, c.ok);
    if (out != nullptr) {
      EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.output);
    }
    qor::memory::FreeTo(nullptr, out);
  }
  // A buffer taken for a failing stream goes back to its allocator.
  testing_images::CountingAllocator heap;
  const uint8_t pair[] = {1, 1};
  uint64_t size = 8;
  EXPECT_EQ(io::DecodeRunLength(pair, sizeof pair, nullptr, &size, &heap), nullptr);
  EXPECT_EQ(heap.allocations, 1);
  EXPECT_EQ(heap.frees, 1);
}

}  // namespace
}  // namespace qor::util
