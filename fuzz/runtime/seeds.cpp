// Seed inputs of the runtime's fuzz targets, written with the format writers.
#include <string>
#include <vector>

#include "formats/gzip_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qcmp_writer.h"
#include "formats/qmsg_writer.h"
#include "support/seed_writer.h"

namespace {

using fuzz::SeedWriter;
using namespace std::string_literals;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

formats::QarcWriter SmallArchive() {
  formats::QarcWriter w;
  w.AddText("first.txt", 3, "one");
  w.AddText("second.bin", 1, "two two");
  w.Add(0x1234, 2, Bytes("raw"));
  return w;
}

void ArchiveSeeds(SeedWriter& out) {
  const formats::QarcWriter small = SmallArchive();
  formats::QarcWriter nested;
  nested.AddText("top.txt", 9, "top");
  nested.AddArchive(0x55, 5, small, {});
  formats::QarcWriter shared;  // one nested image referenced twice, two levels deep
  shared.AddArchive(0x66, 6, nested, {});
  shared.AddArchive(0x67, 7, nested, {.names = false});
  const std::vector<uint8_t> plain = small.Build();
  // Control bytes: mode (0 attach, 1 open, 2 open into, 3 swap), then a probe word.
  out.Add("archive_fuzz", "attach", SeedWriter::Prefixed({0, 3, 0, 0, 0}, plain));
  out.Add("archive_fuzz", "sorted", SeedWriter::Prefixed({0, 1, 0, 0, 0}, small.Build({.sort_by_id = true})));
  out.Add("archive_fuzz", "sorted_key", SeedWriter::Prefixed({0, 2, 0, 0, 0}, small.Build({.sort_by_key = true})));
  out.Add("archive_fuzz", "unnamed", SeedWriter::Prefixed({0, 0, 0, 0, 0}, small.Build({.names = false})));
  out.Add("archive_fuzz", "nested", SeedWriter::Prefixed({0, 3, 0, 0, 0}, nested.Build()));
  out.Add("archive_fuzz", "shared", SeedWriter::Prefixed({0, 0x44, 0, 0, 0}, shared.Build()));
  out.Add("archive_fuzz", "big_endian", SeedWriter::Prefixed({3, 3, 0, 0, 0}, nested.Build({.big_endian = true})));
  out.Add("archive_fuzz", "qcmp", SeedWriter::Prefixed({1, 9, 0, 0, 0}, formats::WriteQcmp(nested.Build())));
  out.Add("archive_fuzz", "qcmp_be", SeedWriter::Prefixed({2, 9, 0, 0, 0}, formats::WriteQcmp(plain, {.big_endian = true})));
  out.Add("archive_fuzz", "gzip", SeedWriter::Prefixed({1, 5, 0, 0, 0}, formats::WriteGzip(nested.Build({.big_endian = true}))));
}

void PackedSeeds(SeedWriter& out) {
  const std::vector<uint8_t> text = Bytes("packed data packed data packed data, and once more packed data");
  out.Add("packed_data_fuzz", "gzip", formats::WriteGzip(text));
  out.Add("packed_data_fuzz", "gzip_empty", formats::WriteGzip({}));
  out.Add("packed_data_fuzz", "qcmp", formats::WriteQcmp(text));
  out.Add("packed_data_fuzz", "qcmp_be", formats::WriteQcmp(text, {.big_endian = true}));
  out.Add("packed_data_fuzz", "qcmp_stored", formats::WriteQcmp(text, {.level = 0}));
}

void RunLengthSeeds(SeedWriter& out) {
  // A capacity word, then the stream.
  out.Add("run_length_fuzz", "runs", SeedWriter::Prefixed({0x2C, 1, 0, 0}, {'a', 'b', 'b', 4, 'c', 'c', 0, 'd'}));
  out.Add("run_length_fuzz", "long_run", SeedWriter::Prefixed({0x2D, 1, 0, 0}, {7, 7, 255, 7, 7, 255, 1}));
  out.Add("run_length_fuzz", "cut_pair", SeedWriter::Prefixed({0x2C, 1, 0, 0}, {'x', 'y', 'y'}));
}

void MessageSeeds(SeedWriter& out) {
  formats::QmsgWriter w(0b101);
  w.Set(10, 0, {u"ten"});
  w.Set(10, 2, {u"zehn", u"X"});
  w.Set(3, 0, {u"three", u"drei", u""});
  w.Set(77, 2, {u"seven"});
  // A probe id and a language, then the table.
  out.Add("message_table_fuzz", "v3", SeedWriter::Prefixed({10, 0, 0, 0, 2}, w.Build()));
  out.Add("message_table_fuzz", "v3_sorted", SeedWriter::Prefixed({3, 0, 0, 0, 0}, w.Build({.sorted = true})));
  out.Add("message_table_fuzz", "v2", SeedWriter::Prefixed({77, 0, 0, 0, 2}, w.Build({.version = 2})));
}

void AssetPathSeeds(SeedWriter& out) {
  // A capacity word, then "root\0path".
  const std::string cases[] = {
      "data/\0models/hero.mesh"s, "/srv/game\0/assets:/ui/title.qtex"s,
      "d\0a/../../etc"s,          "root\\win\0sub\\file"s,
      "r/\0C:/x"s,                  "\0assets:/.."s,
  };
  int i = 0;
  for (const std::string& c : cases) {
    out.Add("asset_path_fuzz", "path" + std::to_string(i++), SeedWriter::Prefixed({0x40, 0, 0, 0}, Bytes(c)));
  }
  out.Add("asset_path_fuzz", "tight", SeedWriter::Prefixed({9, 0, 0, 0}, Bytes("ab/\0cdefgh"s)));
}

void TextSeeds(SeedWriter& out) {
  out.Add("text_fuzz", "utf8", Bytes("plain \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x90\x89"));
  out.Add("text_fuzz", "shift_jis", Bytes("\x93\xfa\x96\x7b\x8c\xea \xb1\xb2 \x81\x40"));
  out.Add("text_fuzz", "replace", Bytes("\x10path/%LANG%/file_%LANG%\0%LANG%\0jp"s));
  out.Add("text_fuzz", "utf16", std::vector<uint8_t>{'A', 0, 0x3D, 0xD8, 0x09, 0xDC, 0x00, 0xD8, 'z', 0});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SeedWriter out(argv[1]);
  ArchiveSeeds(out);
  PackedSeeds(out);
  RunLengthSeeds(out);
  MessageSeeds(out);
  AssetPathSeeds(out);
  TextSeeds(out);
  return out.Result();
}
