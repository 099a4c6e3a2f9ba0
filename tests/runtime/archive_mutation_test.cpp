// Thousands of randomly damaged images (fixed seed) fed to the archive, packed-data and
// run-length readers: each must be refused or read within its bounds, never crash. The
// address sanitizer turns any read past an image into a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "formats/gzip_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qcmp_writer.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/memory/allocator.h"
#include "runtime/archive/packed_data.h"
#include "runtime/archive/run_length.h"
#include "runtime/archive_test_support.h"

namespace qor::util {
namespace {

using formats::QarcWriter;
using testing_images::Bytes;
using testing_images::ExactImage;
using testing_images::Mutate;

volatile uint8_t g_sink;

void Touch(const void* data, uint64_t size) {
  if (data == nullptr || size == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  g_sink = static_cast<uint8_t>(p[0] ^ p[size - 1]);
}

std::vector<uint32_t> g_probe_ids;

void Exercise(const ArchiveReader& r) {
  for (uint32_t i = 0; i < r.GetEntryCount(); ++i) {
    uint32_t size = 0;
    Touch(r.GetEntryData(i, &size), size);
    if (const char* name = r.GetEntryName(i)) g_sink = static_cast<uint8_t>(std::strlen(name));
    g_probe_ids.push_back(r.GetEntry(i).id);
    g_probe_ids.push_back(r.GetEntryKey(i));
  }
  for (uint32_t v : g_probe_ids) {
    uint32_t size = 0;
    Touch(r.FindById(v, &size), size);
    Touch(r.FindByKey(v, &size, true), size);
    g_sink = static_cast<uint8_t>(r.ContainsKey(v, false) + r.GetSizeByKey(v, true) + r.FindIndexByKey(v));
  }
}

std::vector<std::vector<uint8_t>> ArchiveFixtures() {
  QarcWriter inner;
  inner.Add(30, 300, Bytes("inner one"), "i1");
  inner.Add(31, 301, {}, "i2");
  QarcWriter outer;
  outer.Add(10, 100, Bytes("outer data"), "o1");
  outer.Add(11, 101, inner.Build({.sort_by_key = true}), "nested");
  outer.Add(12, 102, {}, "empty");
  outer.Add(13, 103, inner.Build({.names = false, .big_endian = true}), "nested big");
  const std::vector<uint8_t> sorted = outer.Build({.sort_by_id = true});
  const std::vector<uint8_t> big = outer.Build({.names = false, .big_endian = true});
  g_probe_ids = {10, 11, 12, 13, 30, 31, 100, 101, 102, 103, 300, 301, 0, 0xFFFFFFFFu};
  return {sorted, big, formats::WriteQcmp(sorted), formats::WriteQcmp(big, {.big_endian = true}),
          formats::WriteGzip(sorted)};
}

TEST(ArchiveMutation, DamagedArchivesFailCleanly) {
  const auto fixtures = ArchiveFixtures();
  const std::vector<uint32_t> base_ids = g_probe_ids;
  std::mt19937 rng(20261227);
  int accepted = 0;
  for (int iteration = 0; iteration < 6000; ++iteration) {
    const auto& fixture = fixtures[static_cast<size_t>(iteration) % fixtures.size()];
    const std::vector<uint8_t> damaged = Mutate(fixture, rng);
    g_probe_ids = base_ids;
    {
      ExactImage copy(damaged);
      ArchiveReader r;
      if (r.Attach(copy.data(), copy.size())) {
        ++accepted;
        Exercise(r);
      }
    }
    {
      ExactImage copy(damaged);
      ArchiveReader r;
      if (r.Open(copy.data(), copy.size())) {
        ++accepted;
        Exercise(r);
      }
      // Opening the converted image again must leave it readable.
      ArchiveReader again;
      if (again.Open(copy.data(), copy.size())) Exercise(again);
    }
  }
  // The damage must not be so heavy that nothing is ever read.
  EXPECT_GT(accepted, 100) << accepted;
}

TEST(ArchiveMutation, DamagedPackedDataFailsCleanly) {
  std::vector<uint8_t> data(20000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i % 251) ^ (i / 97));
  const std::vector<std::vector<uint8_t>> fixtures = {formats::WriteQcmp(data), formats::WriteGzip(data),
                                                      formats::WriteQcmp(data, {.big_endian = true})};
  std::mt19937 rng(4242);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const std::vector<uint8_t> damaged = Mutate(fixtures[static_cast<size_t>(iteration) % fixtures.size()], rng);
    ExactImage copy(damaged);
    const uint32_t unpacked = GetUnpackedSize(copy.data(), copy.size());
    void* out = DecompressData(copy.data(), copy.size(), nullptr);
    if (out != nullptr) Touch(out, unpacked);
    qor::memory::FreeTo(nullptr, out);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[unpacked + 1]);
    uint64_t written = 0;
    if (DecompressInto(copy.data(), copy.size(), buffer.get(), unpacked, &written)) {
      EXPECT_EQ(written, unpacked);
    }
  }
}

TEST(ArchiveMutation, RandomRunLengthStreamsStayInBounds) {
  std::mt19937 rng(99);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::vector<uint8_t> source(rng() % 64);
    // Few distinct bytes, so pairs and runs are common.
    for (auto& b : source) b = static_cast<uint8_t>(rng() % 3);
    const uint64_t capacity = rng() % 600;
    ExactImage copy(source);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[capacity == 0 ? 1 : capacity]);
    uint64_t size = capacity;
    uint8_t* out = io::DecodeRunLength(copy.data(), source.size(), capacity == 0 ? nullptr : exact.get(), &size,
                                       nullptr);
    if (out != nullptr) {
      EXPECT_LE(size, capacity);
      Touch(out, size);
    } else {
      EXPECT_EQ(size, 0u);
    }
    if (capacity == 0) qor::memory::FreeTo(nullptr, out);
  }
}

}  // namespace
}  // namespace qor::util
