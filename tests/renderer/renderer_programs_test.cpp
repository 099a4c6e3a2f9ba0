#include "renderer/resources/renderer_programs.h"

#include <gtest/gtest.h>

#include "renderer/support/renderer_fixture.h"

namespace qor::gfxt {
namespace {

class RendererPrograms : public renderer_testing::RendererFixture {};

TEST_F(RendererPrograms, AllPresent) {
  ASSERT_FALSE(RendererProgramFamilies().empty());
  for (uint32_t id : MissingRendererPrograms()) ADD_FAILURE() << "missing program " << std::hex << id;
}

TEST(RendererProgramsWithoutTables, EveryListedIdIsReportedMissing) {
  size_t listed = 0;
  for (const ProgramFamily& f : RendererProgramFamilies()) listed += f.graphics.size() + f.compute.size();
  EXPECT_EQ(MissingRendererPrograms().size(), listed);
}

}  // namespace
}  // namespace qor::gfxt
