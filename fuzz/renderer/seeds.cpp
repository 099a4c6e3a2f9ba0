// Seed inputs of the renderer fuzz targets, written with the format writers: volume files
// with textures and every section, light sets with grading, blocks and sky lighting,
// baked-lighting files (a reflection capture, irradiance volumes) and the blocks the
// passes take from them.
#include <cstring>
#include <vector>

#include "formats/environment_image_writer.h"
#include "formats/reflection_file_writer.h"
#include "support/seed_writer.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fuzz::SeedWriter seeds(argv[1]);

  formats::PostProcessVolumeFileDesc volumes;
  volumes.file_id = 0x10001;
  volumes.textures = {formats::BuildLookupTexture(0x40), formats::BuildLookupTexture(0x41)};
  volumes.volumes.resize(3);
  volumes.volumes[0].flags = 0x7F;
  volumes.volumes[0].exposure.mode = 1;
  volumes.volumes[1].flags = 0x03;
  volumes.volumes[1].grading_index = 1;
  seeds.Add("post_process_volume_fuzz", "three_volumes", formats::WritePostProcessVolumeFile(volumes));
  volumes.textures.clear();
  volumes.volumes.resize(1);
  volumes.volumes[0].flags = 0x54;
  seeds.Add("post_process_volume_fuzz", "no_textures", formats::WritePostProcessVolumeFile(volumes));

  formats::LightSetFileDesc light_set;
  light_set.environment.grading = formats::BuildLookupTexture(0x50);
  light_set.environment.blocks[0] = {1, 2, 3, 4};
  light_set.environment.blocks[7] = {5, 6};
  light_set.sky = true;
  light_set.sky_entries.assign(12, 0.25f);
  light_set.sky_image = formats::BuildLookupTexture(0x51);
  seeds.Add("environment_light_set_fuzz", "full", formats::WriteLightSetFile(light_set));
  seeds.Add("environment_light_set_fuzz", "plain", formats::WriteLightSetFile(formats::LightSetFileDesc{}));
  std::vector<uint8_t> projection(64, 0);
  const std::vector<uint8_t> projected = formats::BuildLookupTexture(0x60);
  projection.insert(projection.end(), projected.begin(), projected.end());
  seeds.Add("shadow_projection_fuzz", "matrix_and_texture", projection);

  formats::ReflectionCaptureFileDesc capture;
  capture.influence[0] = 6.0f;
  capture.blend[1] = 0.5f;
  capture.cube = formats::BuildCaptureCubeImage(1);
  seeds.Add("reflection_capture_fuzz", "capture", formats::WriteReflectionCaptureFile(capture));
  formats::IrradianceVolumeFileDesc volume;
  volume.resolution[2] = 3;
  for (std::vector<uint8_t>& t : volume.textures) t = formats::BuildProbeVolumeImage(2, 2, 3);
  seeds.Add("irradiance_volume_fuzz", "volume", formats::WriteIrradianceVolumeFile(volume));
  volume.half_extents[1] = 0.0f;
  seeds.Add("irradiance_volume_fuzz", "flat", formats::WriteIrradianceVolumeFile(volume));
  // Rows, the area from (-500, 0) to (1500, 250), then the occlusion texture.
  std::vector<uint8_t> occlusion(224, 0);
  const float area[6] = {-500.0f, 0.0f, 0.0f, 1500.0f, 0.0f, 250.0f};
  std::memcpy(occlusion.data() + 196, area, sizeof area);
  const std::vector<uint8_t> occlusion_image = formats::BuildLookupTexture(0x70);
  occlusion.insert(occlusion.end(), occlusion_image.begin(), occlusion_image.end());
  seeds.Add("lsao_block_fuzz", "area_and_texture", occlusion);
  return seeds.Result();
}
