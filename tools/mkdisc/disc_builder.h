#pragma once
// Builds the sample data folder from a manifest of text sources.
//
// Manifest lines (blank lines and lines starting with '#' are skipped):
//   packed <disc path> <source>                   in "chunk0000.cpk", listed in "chunk0000.bin"
//   main <disc path> <source>                     in the main archive "chunk0001.cpk", listed in
//                                                 "chunk0001.bin" (written, maybe empty, always:
//                                                 the game waits for its mount)
//   loose <disc path> <source>                    a plain file at <disc path>
//   addon <app id> <number> <disc path> <source>  in the add-on folder "<app id>"
//   icons <icon set>                              one small qtex per texture of the icon set,
//                                                 packed as "textures/ui/<id>.qtex"
// Sources are relative to the manifest's folder. By suffix:
//   ".msg"        message table text: "<language code> <hex id> <text>" per line
//   ".qarc.list"  one file per line, packed into a qARC archive named by file name; a
//                 shader manifest ".shd" goes in as its shader container "<stem>.hshb", a
//                 shader-set manifest ".set" as its set image "<stem>.hset"
//   ".tbl"        parameter table text (formats/param_table_writer.h), a key-sorted qARC
//   ".missions"   mission table text (formats/mission_record_writer.h): per scenario, an
//                 archive of its mission records; ".climax" a mission climax file
//   ".meshdef"    mesh manifest text (formats/mesh_manifest.h), a mesh image
//   ".modeldef"   model manifest text naming its mesh manifest, a "qmdl" model image
//   ".estmdef"    state-machine manifest text (formats/estm_manifest.h), an ".estm" image
//   ".actiondef"  character action manifest text naming its motion manifests
//                 (formats/character_action_writer.h), a character's action archive
//   ".acf.txt", ".awb.txt", ".acb.txt"  sound project, wave bank and wrapped cue sheet
//                 (formats/audio_kit_writer.h); ".zksnd.txt" a sound bank reference
//                 (formats/sound_bank_writer.h)
//   ".effdef"     effect manifest text (formats/effect_file_writer.h), a ".qefc" image
//   ".shapedef"   shape manifest text naming its level mesh manifests (formats/shape_writer.h),
//                 a shape archive
//   "text_style.txt" text styles (formats/text_style_writer.h), a qARC of style tables
//   ".fontdef"    font manifest text (mkdisc/font_builder.h): an outline face as it is, or
//                 a bitmap "qFNT" rendered from a face
//   ".moviedef"   "movie <width> <height> <frames> [raw|zlib] [<fps x 1000>]": an "HKMV"
//                 movie of pattern frames (formats/movie_writer.h)
//   ".texdef"     "texture <side> <id>": an RGBA qtex of side x side texels, one mip
//   ".talk", ".conditions"  talk and talk-conditions text (formats/talk_writer.h): a talk
//                 file, the "conditions.qarc" archive
//   ".cut", ".subtitles"  cut archive and movie subtitle text (formats/cut_writer.h): a cut
//                 archive with its header, command stream and subtitles, a movie's
//                 subtitle archive
//   ".mrpv.txt", ".mrs.txt"  post-process volume and light-set text
//                 (formats/environment_image_writer.h), their images
//   ".as"         a script: its byte code, compiled by asbc beforehand into the scripts
//                 folder under the source's path below the manifest's "scripts/" folder,
//                 with ".asb" for ".as" (no byte code there: an error)
//   anything else copied as it is.
// Every packed or loose ".asb" is listed in "asb_catalogue.qarc", written loose at the root.
#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

struct DiscFile {
  enum class Place { kPacked, kLoose, kAddon, kMain };
  Place place = Place::kLoose;
  std::string path;  // inside the disc (add-on files: inside the add-on's archive)
  std::vector<uint8_t> bytes;
  uint32_t app_id = 0;  // add-on files
  uint16_t number = 0;
};

// Reads the manifest and converts every source; false with `error` set on a bad line
// or an unreadable source.
// `scripts` is the folder of compiled byte code for ".as" sources; without it those lines
// are left out (a disc without scripts).
bool ReadManifest(const std::string& manifest, std::vector<DiscFile>* files, std::string* error,
                  const std::string& scripts = {});
// The icon textures of an icon set's "texture <id>" lines (other lines are skipped); false
// with `error` set on a bad or repeated texture line.
bool AddIconTextures(const std::string& icon_set, std::vector<DiscFile>* files, std::string* error);
// Writes the files into `out`: the packed archive and its table, the main archive and its
// table, the loose files and each add-on's "addon.cpk" and "addon.meta".
bool WriteDisc(const std::vector<DiscFile>& files, const std::string& out, std::string* error);

// The byte-code version the game's script library loads and the catalogue records.
inline constexpr uint32_t kScriptByteCodeVersion = 23501;
inline constexpr const char* kScriptCatalogueName = "asb_catalogue.qarc";
// The catalogue of the packed and loose ".asb" files: a qARC whose entries are keyed (and
// identified) by the NameHash of the disc path, each holding three little-endian words
// {size, CRC-32 of the bytes, byte-code version}.
std::vector<uint8_t> BuildScriptCatalogue(const std::vector<DiscFile>& files);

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
