// Seed inputs of the engine's fuzz targets, written with the table writer.
#include <string>

#include "formats/dds_writer.h"
#include "formats/qarc_writer.h"
#include "formats/qtex_writer.h"
#include "mkdisc/archive_table_writer.h"
#include "runtime/name_hash.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using namespace std::string_literals;
  fuzz::SeedWriter out(argv[1]);
  mkdisc::ArchiveTableWriter table;
  table.Add("param/sample_param.txt");
  table.Add("message/%s/c94d118b.qmsg", 0x40000000u, 8);
  table.Add("model/hero.mesh", 0x3);
  table.AddKey(7, {1, 2, 3});
  table.AddKey(9, {});
  const uint32_t probe = qor::util::NameHash("model/hero.mesh");
  // A probe hash or key, then the image.
  out.Add("archive_table_fuzz", "chunk", fuzz::SeedWriter::Prefixed({uint8_t(probe), uint8_t(probe >> 8), uint8_t(probe >> 16), uint8_t(probe >> 24)}, table.Build()));
  table.SetArchive(3, 1);
  out.Add("archive_table_fuzz", "addon", fuzz::SeedWriter::Prefixed({7, 0, 0, 0}, table.Build()));
  out.Add("archive_table_fuzz", "empty", fuzz::SeedWriter::Prefixed({0, 0, 0, 0}, mkdisc::ArchiveTableWriter().Build()));
  // A mode byte (even: "addon.meta", odd: "chunk0000.bin"), then the table.
  mkdisc::ArchiveTableWriter chunk;
  chunk.Add("param/sample_param.txt");
  chunk.Add("model/hero.mesh", 0x80000003u);
  out.Add("asset_archives_fuzz", "chunk", fuzz::SeedWriter::Prefixed({1}, chunk.Build()));
  chunk.SetArchive(2, 1);
  out.Add("asset_archives_fuzz", "addon", fuzz::SeedWriter::Prefixed({0}, chunk.Build()));
  // A mip-skip byte, then a qARC of qtex images.
  formats::QarcWriter textures;
  for (uint16_t side : {8, 16}) {
    formats::QtexImageDesc q;
    q.width = q.height = side;
    q.mip_count = 3;
    formats::DdsImageDesc d;
    d.width = d.height = side;
    d.mip_count = 3;
    textures.Add(side, 0x100u + side, formats::BuildQtexImage(q, formats::BuildDdsImage(d, formats::DdsChainBytes(side, side, 1, 3, 1, 32))));
  }
  textures.Add(3, 0x300, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  out.Add("texture_archive_fuzz", "set", fuzz::SeedWriter::Prefixed({1}, textures.Build()));
  // A folder id and a capacity word, then "name\0extension".
  out.Add("data_path_fuzz", "model", "\x05\x40\x00\x00\x00hero\0mesh"s);
  out.Add("data_path_fuzz", "no_folder", "\x3F\xFF\x00\x00\x00plain_name"s);
  out.Add("data_path_fuzz", "tight", "\x01\x0A\x00\x00\x00" "abcdefgh\0x"s);
  return out.Result();
}
