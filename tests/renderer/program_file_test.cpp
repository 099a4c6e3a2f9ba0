#include "formats/program_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "formats/shader_set_writer.h"
#include "runtime/name_hash.h"

namespace formats {
namespace {

constexpr const char* kStages = R"(
shader VS
stage vs
id 1
input POSITION 0 float 0x7
end
shader PS
stage ps
id 2
output SV_Target 0 float 0xF
end
shader CS
stage cs
id 0x3B7E9C15
threads 64 1 1
end
)";

uint32_t SetId(const ProgramFileEntry& e) {
  uint32_t id = 0;
  std::memcpy(&id, e.bytes.data() + kShaderSetIdOffset, 4);
  return id;
}

TEST(ProgramFile, ProgramsShareStagesAndComputeNamesHashToTheirIds) {
  const std::string text = std::string(kStages) +
                           "program First 0x100\nvertex VS\npixel PS\nend\n"
                           "program Second 0x200\nvertex VS\npixel PS\nend\n"
                           "compute reduce CS\n";
  ASSERT_TRUE(IsProgramFile(text));
  std::vector<ProgramFileEntry> entries;
  std::string error;
  ASSERT_TRUE(CompileProgramFile(text, &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "First.hset");
  EXPECT_EQ(SetId(entries[0]), 0x100u);
  EXPECT_EQ(SetId(entries[1]), 0x200u);
  const std::string& compute = entries[2].name;
  ASSERT_TRUE(compute.starts_with("reduce_") && compute.ends_with(".hshb")) << compute;
  const std::string stem = compute.substr(0, compute.size() - 5);
  EXPECT_EQ(qor::util::NameHash(stem.c_str()), 0x3B7E9C15u);
  for (char c : stem) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << stem;
}

TEST(ProgramFile, BadFilesAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"duplicate program id", std::string(kStages) + "program A 5\nvertex VS\npixel PS\nend\nprogram B 5\nvertex VS\npixel PS\nend\n",
       "used twice"},
      {"duplicate compute id", std::string(kStages) + "compute a CS\ncompute b CS\n", "used twice"},
      {"label defined twice", std::string(kStages) + "shader VS\nstage vs\nend\n", "defined twice"},
      {"pixel stage of the wrong kind", std::string(kStages) + "program A 5\nvertex VS\npixel VS\nend\n", "no pixel shader"},
      {"no pixel stage", std::string(kStages) + "program A 5\nvertex VS\nend\n", "needs a vertex and a pixel"},
      {"unterminated block", std::string(kStages) + "shader X\nstage vs\n", "missing end"},
      {"bad stage statement", "shader X\nstage gs\nend\n", "line 1: shader X"},
  };
  for (const Case& c : cases) {
    std::vector<ProgramFileEntry> entries;
    std::string error;
    EXPECT_FALSE(CompileProgramFile(c.text, &entries, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_FALSE(IsProgramFile("# single shader\nstage vs\nid 1\n"));
}

TEST(ProgramFile, SolvedSuffixesReachAnyId) {
  for (uint32_t id : {0u, 1u, 0xFFFFFFFFu, 0xD2AEAFE9u, 0x80000000u}) {
    const std::string suffix = SolveNameSuffix("x_", id);
    ASSERT_FALSE(suffix.empty()) << id;
    EXPECT_EQ(qor::util::NameHash(("x_" + suffix).c_str()), id);
  }
}

}  // namespace
}  // namespace formats
