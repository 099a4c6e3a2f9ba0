#pragma once
// Builds the sample data folder from a manifest of text sources.
//
// Manifest lines (blank lines and lines starting with '#' are skipped):
//   packed <disc path> <source>                   in "chunk0000.cpk", listed in "chunk0000.bin"
//   loose <disc path> <source>                    a plain file at <disc path>
//   addon <app id> <number> <disc path> <source>  in the add-on folder "<app id>"
// Sources are relative to the manifest's folder. By suffix:
//   ".msg"        message table text: "<language code> <hex id> <text>" per line
//   ".qarc.list"  one file per line, packed into a qARC archive named by file name; a
//                 shader manifest ".shd" goes in as its shader container "<stem>.hshb", a
//                 shader-set manifest ".set" as its set image "<stem>.hset"
//   ".tbl"        parameter table text (formats/param_table_writer.h), a key-sorted qARC
//   ".meshdef"    mesh manifest text (formats/mesh_manifest.h), a mesh image
//   ".modeldef"   model manifest text naming its mesh manifest, a "qmdl" model image
//   ".acf.txt", ".awb.txt", ".acb.txt"  sound project, wave bank and wrapped cue sheet
//                 (formats/audio_kit_writer.h); ".zksnd.txt" a sound bank reference
//                 (formats/sound_bank_writer.h)
//   ".effdef"     effect manifest text (formats/effect_file_writer.h), a ".qefc" image
//   ".shapedef"   shape manifest text naming its level mesh manifests (formats/shape_writer.h),
//                 a shape archive
//   ".fontdef"    font manifest text (mkdisc/font_builder.h): an outline face as it is, or
//                 a bitmap "qFNT" rendered from a face
//   ".moviedef"   "movie <width> <height> <frames> [raw|zlib] [<fps x 1000>]": an "HKMV"
//                 movie of pattern frames (formats/movie_writer.h)
//   ".texdef"     "texture <side> <id>": an RGBA qtex of side x side texels, one mip
//   ".mrpv.txt", ".mrs.txt"  post-process volume and light-set text
//                 (formats/environment_image_writer.h), their images
//   anything else copied as it is.
#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

struct DiscFile {
  enum class Place { kPacked, kLoose, kAddon };
  Place place = Place::kLoose;
  std::string path;  // inside the disc (add-on files: inside the add-on's archive)
  std::vector<uint8_t> bytes;
  uint32_t app_id = 0;  // add-on files
  uint16_t number = 0;
};

// Reads the manifest and converts every source; false with `error` set on a bad line
// or an unreadable source.
bool ReadManifest(const std::string& manifest, std::vector<DiscFile>* files, std::string* error);
// Writes the files into `out`: the packed archive and its table, the loose files and
// each add-on's "addon.cpk" and "addon.meta".
bool WriteDisc(const std::vector<DiscFile>& files, const std::string& out, std::string* error);

// Movie container bytes from ".moviedef" text.
bool CompileMovieManifest(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// Message table bytes from ".msg" text.
bool CompileMessages(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// Shader container bytes from a shader manifest; false with "line N: reason" in `error`.
bool CompileShader(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// Shader-set image from a set manifest whose shader manifests lie in `folder`.
bool CompileShaderSet(const std::string& text, const std::string& folder, std::vector<uint8_t>* out,
                      std::string* error);

}  // namespace mkdisc
