// Seed inputs of the graphics-device fuzz targets, written with the format writers.
#include <vector>

#include "formats/dds_writer.h"
#include "formats/qtex_writer.h"
#include "formats/shader_container_writer.h"
#include "support/seed_writer.h"

namespace {

using fuzz::SeedWriter;

formats::DdsImageDesc Rgba(uint32_t w, uint32_t h, uint32_t mips) {
  formats::DdsImageDesc d;
  d.width = w;
  d.height = h;
  d.mip_count = mips;
  return d;
}

formats::DdsImageDesc Bc1(uint32_t w, uint32_t h, uint32_t mips) {
  formats::DdsImageDesc d = Rgba(w, h, mips);
  d.pf_flags = 0x4;
  d.four_cc = 0x31545844u;  // "DXT1"
  d.bit_count = 0;
  for (uint32_t& m : d.masks) m = 0;
  return d;
}

std::vector<uint8_t> Qtex(uint16_t w, uint16_t h, uint16_t mips) {
  formats::QtexImageDesc q;
  q.width = w;
  q.height = h;
  q.mip_count = mips;
  q.texture_id = 0x51;
  q.address[0] = 1;
  return formats::BuildQtexImage(q, formats::BuildDdsImage(Bc1(w, h, mips), formats::DdsChainBytes(w, h, 1, mips, 1, 0, 8)));
}

void TextureSeeds(SeedWriter& out) {
  // Control bytes: mode (bit 0: DDS, then its flags), and the mip skip or size limit.
  out.Add("texture_image_fuzz", "qtex", SeedWriter::Prefixed({0, 0}, Qtex(32, 16, 6)));
  out.Add("texture_image_fuzz", "qtex_skip", SeedWriter::Prefixed({0, 2}, Qtex(64, 48, 7)));
  out.Add("texture_image_fuzz", "dds_rgba", SeedWriter::Prefixed({1, 0}, formats::BuildDdsImage(Rgba(16, 8, 3), formats::DdsChainBytes(16, 8, 1, 3, 1, 32))));
  out.Add("texture_image_fuzz", "dds_limited", SeedWriter::Prefixed({1, 3}, formats::BuildDdsImage(Bc1(32, 32, 6), formats::DdsChainBytes(32, 32, 1, 6, 1, 0, 8))));
  formats::DdsImageDesc cube = Rgba(4, 4, 1);
  cube.caps2 = 0x200 | 0xFE00;
  out.Add("texture_image_fuzz", "dds_cube", SeedWriter::Prefixed({1, 0}, formats::BuildDdsImage(cube, formats::DdsChainBytes(4, 4, 1, 1, 6, 32))));
  formats::DdsImageDesc volume = Rgba(4, 4, 2);
  volume.depth = 4;
  volume.flags |= 0x800000;
  out.Add("texture_image_fuzz", "dds_volume", SeedWriter::Prefixed({3, 2}, formats::BuildDdsImage(volume, formats::DdsChainBytes(4, 4, 4, 2, 1, 32))));
  formats::DdsImageDesc array = Rgba(8, 8, 2);
  array.dx10 = true;
  array.dx10_array_size = 2;
  out.Add("texture_image_fuzz", "dds_dx10_array", SeedWriter::Prefixed({5, 0}, formats::BuildDdsImage(array, formats::DdsChainBytes(8, 8, 1, 2, 2, 32))));
}

void ShaderSeeds(SeedWriter& out) {
  formats::ShaderContainerDesc vs;
  vs.stage = 0;
  vs.id = 7;
  vs.name = "skinned";
  vs.inputs = {{"POSITION", 0, 0}, {"TEXCOORD", 1, 1, 3, 0x3}, {"BLENDINDICES", 0, 2, 1}};
  vs.outputs = {{"SV_Position", 0, 0}};
  vs.constant_buffers = {{"Camera", 64, 0, {{"view", 0, 64}}}, {"Bones", 256, 1, {}}};
  vs.bindings = {{"Camera", 0, 0}, {"Bones", 1, 1}, {"diffuse", 2, 0, 1, 4}, {"linear", 3, 0}};
  out.Add("shader_container_fuzz", "vertex", formats::BuildShaderContainer(vs));
  formats::ShaderContainerDesc ps;
  ps.stage = 1;
  ps.inputs = {{"SV_Position", 0, 0}};
  ps.outputs = {{"SV_Target", 0, 0}};
  ps.bindings = {{"albedo", 2, 3, 2, 4}};
  out.Add("shader_container_fuzz", "pixel", formats::BuildShaderContainer(ps));
  formats::ShaderContainerDesc cs;
  cs.stage = 2;
  cs.threads[0] = 8;
  cs.threads[1] = 8;
  cs.threads[2] = 1;
  cs.bindings = {{"output", 4, 0}, {"counter", 11, 1}};
  out.Add("shader_container_fuzz", "compute", formats::BuildShaderContainer(cs));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SeedWriter out(argv[1]);
  TextureSeeds(out);
  ShaderSeeds(out);
  return out.Result();
}
