// Cut-scene data: the cut header and its model table, command streams walked inside their
// image, the script command buffer's bound, and cut archives and subtitle data that are
// cut short or mutated.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "formats/cut_writer.h"
#include "runtime/name_hash.h"
#include "script/event/cut_scene_subtitle_track.h"
#include "story/cut/cut_data.h"

namespace {

using app::game::action::CutCommandWriter;
using app::game::action::CutHeader;
using app::system::script::CutRecord;
using app::system::script::CutStream;
using app::system::script::PeekCutRecord;
using formats::CutCommandValues;

// Walks a stream to its end, as the playback does; the kinds in order.
std::vector<uint32_t> Walk(const CutStream& stream) {
  std::vector<uint32_t> kinds;
  uint64_t offset = app::system::script::kCutStreamPrefix;
  CutRecord record;
  while (PeekCutRecord(stream, offset, &record)) {
    kinds.push_back(record.kind);
    offset += app::system::script::kCutRecordHead + record.size;
  }
  return kinds;
}

CutStream View(const std::vector<uint8_t>& image) { return {image.data(), image.size()}; }

TEST(CutStreamTest, RecordsEndAtTheTerminatorOrTheImageEnd) {
  const std::vector<uint8_t> empty = formats::BuildCutStreamImage({});
  EXPECT_TRUE(Walk(View(empty)).empty());

  // An unknown kind of size 0 is passed over by its 16-byte head alone.
  CutCommandValues unknown{0x12345678u, 0.1f, {}};
  CutCommandValues eye{app::game::action::kCutCameraEye, 0.2f, {}};
  formats::AppendPayloadFloat(&eye.payload, 1.5f);
  const std::vector<uint8_t> two = formats::BuildCutStreamImage({unknown, eye});
  EXPECT_EQ(Walk(View(two)), (std::vector<uint32_t>{0x12345678u, app::game::action::kCutCameraEye}));
  CutRecord record;
  ASSERT_TRUE(PeekCutRecord(View(two), 8 + 16, &record));
  EXPECT_FLOAT_EQ(app::system::script::CutPayloadFloat(record, 0), 1.5f);
  EXPECT_EQ(app::system::script::CutPayloadWord(record, 4), 0u);  // past the payload

  // Without a terminator the stream ends where the next head or payload would cross the end.
  std::vector<uint8_t> cut = formats::BuildCutStreamImage({unknown, eye}, false);
  EXPECT_EQ(Walk(View(cut)).size(), 2u);
  cut.pop_back();
  EXPECT_EQ(Walk(View(cut)).size(), 1u);
  EXPECT_TRUE(Walk({}).empty());
  // A time no ratio passes ends the stream as the terminator does.
  for (float never : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), -0.5f})
    EXPECT_EQ(Walk(View(formats::BuildCutStreamImage({unknown, {0x5, never, {}}, eye}))).size(), 1u) << never;
}

TEST(CutHeaderTest, ModelTableMustFitTheEntry) {
  const std::vector<uint8_t> archive = formats::BuildCutArchive({.cut_number = 1, .length_frames = 300.0f,
                                                                 .models = {{0x10, 2}, {0x20, 1}}});
  qor::util::ArchiveReader reader;
  ASSERT_TRUE(reader.Attach(const_cast<uint8_t*>(archive.data()), archive.size()));
  uint32_t size = 0;
  const void* entry = reader.FindById(app::game::action::kCutHeaderId, &size);
  CutHeader header;
  ASSERT_TRUE(app::game::action::ReadCutHeader(entry, size, &header));
  EXPECT_FLOAT_EQ(header.length_frames, 300.0f);
  EXPECT_EQ(header.model_count, 2u);
  EXPECT_EQ(header.ModelId(1), 0x20u);
  EXPECT_EQ(header.InstanceCount(0), 2u);

  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(entry), static_cast<const uint8_t*>(entry) + size);
  struct Case {
    const char* what;
    uint64_t size;
    uint32_t count;
    bool ok;
  } cases[] = {{"exact", 32, 2, true},        {"one model short", 31, 2, false}, {"under the head", 15, 0, false},
               {"count past the end", 32, 3, false}, {"huge count", 32, 0x40000000u, false}, {"no models", 16, 0, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = bytes;
    image.resize(c.size);
    if (c.size >= 16) std::memcpy(image.data() + 12, &c.count, 4);
    EXPECT_EQ(app::game::action::ReadCutHeader(image.data(), image.size(), &header), c.ok) << c.what;
  }
  // Instance 16 is cut to "_1" by the 3-byte name buffer.
  EXPECT_EQ(app::game::action::CutModelInstanceKey(0x10, 16), app::game::action::CutModelInstanceKey(0x10, 1));
  EXPECT_EQ(app::game::action::CutModelInstanceKey(0x10, 15), qor::util::NameHashContinue("_f", 0x10));
}

TEST(CutCommandWriterTest, AppendersStopAtTheBufferAndKeepTheTerminator) {
  CutCommandWriter writer(nullptr);
  EXPECT_TRUE(Walk(writer.stream()).empty());
  ASSERT_TRUE(writer.AppendCameraBodyCommand(0.0f, 1, 2, 3, 45, 10));
  ASSERT_TRUE(writer.AppendCameraTargetCommand(0.5f, 4, 5, 6, 12));
  ASSERT_TRUE(writer.AppendMotionCurrentPlayCommand(0.75f, 7, 8, 9.9f));
  EXPECT_EQ(Walk(writer.stream()), (std::vector<uint32_t>{app::game::action::kCutCameraEye,
                                                         app::game::action::kCutCameraTarget,
                                                         app::game::action::kCutCurrentMotion}));
  CutRecord record;
  ASSERT_TRUE(PeekCutRecord(writer.stream(), 8 + 36 + 32, &record));
  EXPECT_EQ(app::system::script::CutPayloadWord(record, 8), 9u);  // blend frames truncated
  // Values past the 32-bit range saturate; NaN gives 0.
  const struct {
    float frames;
    int32_t word;
  } conversions[] = {{-9.9f, -9}, {3e9f, INT32_MAX}, {-3e9f, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& c : conversions) {
    CutCommandWriter one(nullptr);
    ASSERT_TRUE(one.AppendMotionCurrentPlayCommand(0.0f, 7, 8, c.frames));
    ASSERT_TRUE(PeekCutRecord(one.stream(), 8, &record));
    EXPECT_EQ(static_cast<int32_t>(app::system::script::CutPayloadWord(record, 8)), c.word) << c.frames;
  }

  // 8 + 36 + 32 + 28 = 104 bytes of records; each 32-byte target record fits while a
  // terminator still does, then the writer refuses and the stream stays whole.
  int added = 0;
  while (writer.AppendCameraTargetCommand(0.9f, 0, 0, 0, 0)) ++added;
  EXPECT_EQ(added, (1024 - 104 - 16) / 32);
  EXPECT_LE(writer.used(), CutCommandWriter::kCapacity);
  EXPECT_EQ(Walk(writer.stream()).size(), 3u + added);
  EXPECT_FALSE(writer.Append(0x1, 1.0f, nullptr, 0xFFFF));
  EXPECT_EQ(Walk(writer.stream()).size(), 3u + added);
}

// Every reader of these images over cut and mutated copies: the header, the command
// stream's nested archives, the records, and subtitle data through a track. The result
// says what was read: a header (bit 0), commands (bit 1), subtitle data (bit 2).
enum : uint32_t { kReadHeader = 1, kReadCommands = 2, kReadSubtitles = 4 };
uint32_t ReadEverything(std::vector<uint8_t>& image) {
  uint32_t read = 0;
  qor::util::ArchiveReader cut;
  if (cut.Attach(image.data(), image.size())) {
    uint32_t size = 0;
    const void* header = cut.FindById(app::game::action::kCutHeaderId, &size);
    CutHeader h;
    if (app::game::action::ReadCutHeader(header, size, &h)) {
      read |= kReadHeader;
      for (uint32_t i = 0; i < h.model_count; ++i) (void)(h.ModelId(i) + h.InstanceCount(i));
    }
    qor::util::ArchiveReader commands;
    if (!Walk(app::game::action::OpenCutCommandStream(cut, &commands, nullptr)).empty()) read |= kReadCommands;
  }
  app::system::script::CutSceneSubtitleTrack track(1, 0, 7);
  track.SetData(image.data(), image.size());
  track.OpenSubtitleData(7);
  if (track.length() > 0) read |= kReadSubtitles;
  for (int i = 0; i < 4; ++i) track.AdvanceSubtitles(0.5f);
  return read;
}

TEST(CutDataMalformedTest, FixedSeedMutationsStayInsideTheImages) {
  formats::CutArchiveValues values{.cut_number = 7, .length_frames = 60.0f, .models = {{1, 3}}};
  CutCommandValues eye{app::game::action::kCutCameraEye, 0.5f, {}};
  for (int i = 0; i < 5; ++i) formats::AppendPayloadFloat(&eye.payload, 1.0f);
  values.commands = {eye, {0x99, 0.6f, {}}};
  values.has_subtitles = true;
  values.subtitle_length_frames = 30.0f;
  values.subtitles = {{0.1f, 5, 1}, {0.9f, 6, 0}};
  for (bool packed : {false, true}) {
    values.packed = packed;
    const std::vector<uint8_t> cut = formats::BuildCutArchive(values);
    const std::vector<uint8_t> subtitles = formats::BuildSubtitleData(30.0f, values.subtitles, packed);
    std::mt19937 random(94);
    for (const std::vector<uint8_t>* base : {&cut, &subtitles}) {
      for (size_t length = 0; length < base->size(); length += 7) {
        std::vector<uint8_t> shortened(base->begin(), base->begin() + static_cast<std::ptrdiff_t>(length));
        ReadEverything(shortened);
      }
      // Most changes hit bytes the readers do not check: those images are still read whole.
      const uint32_t whole = base == &cut ? kReadHeader | kReadCommands : kReadSubtitles;
      int accepted = 0;
      for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> image = *base;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) image[random() % image.size()] = static_cast<uint8_t>(random());
        if ((ReadEverything(image) & whole) == whole) ++accepted;
      }
      // Packed subtitle data breaks at most changes: its floor is lower.
      EXPECT_GT(accepted, packed && base == &subtitles ? 20 : 80) << (packed ? "packed " : "") << (base == &cut ? "cut " : "subtitles ") << accepted;
    }
  }
}

}  // namespace
