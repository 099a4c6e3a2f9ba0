#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/os/file.h"
#include "host/os/path.h"
#include "host/os/testing.h"
#include "support/scratch_folder.h"

namespace host::os {
namespace {

using test_support::ScratchFolder;

TEST(Path, ExpandEnvironmentWithTheHomeFallback) {
  ::setenv("VELDRAKE_TEST_VAR", "value", 1);
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", "/home/someone", 1);
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"%VELDRAKE_TEST_VAR%/x", "value/x"},
      {"%USERPROFILE%/AppData", "/home/someone/AppData"},
      {"%NOT_SET_ANYWHERE%/x", "%NOT_SET_ANYWHERE%/x"},
      {"100%", "100%"},
      {"%%VELDRAKE_TEST_VAR%", "%value"},
  };
  char out[64];
  for (const Case& c : cases) {
    ASSERT_NE(ExpandEnvironment(c.in, out, sizeof(out)), 0u) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
  EXPECT_EQ(ExpandEnvironment("%USERPROFILE%/long", out, 8), 0u) << "does not fit";
  ::setenv("USERPROFILE", "/profile", 1);
  ASSERT_NE(ExpandEnvironment("%USERPROFILE%", out, sizeof(out)), 0u);
  EXPECT_STREQ(out, "/profile");
  ::unsetenv("USERPROFILE");
}

TEST(Path, AnEmptyProfileCountsAsNotSet) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  char out[64];
  ::setenv("USERPROFILE", "", 1);
  ::setenv("HOME", "/home/someone", 1);
  ASSERT_NE(ExpandEnvironment("%USERPROFILE%/AppData", out, sizeof(out)), 0u);
  EXPECT_STREQ(out, "/home/someone/AppData");
  EXPECT_STREQ(UserProfileFolder(), "/home/someone");
  // Neither names a folder: the expansion fails rather than giving "/AppData" or a path
  // under the working directory.
  for (const bool home_set : {false, true}) {
    if (home_set) {
      ::setenv("HOME", "", 1);
    } else {
      ::unsetenv("HOME");
    }
    EXPECT_EQ(ExpandEnvironment("%USERPROFILE%/AppData", out, sizeof(out)), 0u) << "HOME set: " << home_set;
    EXPECT_EQ(UserProfileFolder(), nullptr) << "HOME set: " << home_set;
  }
  ::unsetenv("USERPROFILE");
  if (home != nullptr) ::setenv("HOME", saved_home.c_str(), 1);
}

// A relative folder in either variable is anchored at the working directory (folded);
// an absolute one stays as typed; without a folder nothing changes and the call fails.
TEST(Path, TheProfileFolderIsAnchoredAtTheWorkingDirectory) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string here = std::string(cwd) == "/" ? "" : cwd;
  struct Case {
    const char* profile;  // null: unset
    const char* home;
    const char* profile_after;
    const char* home_after;
  };
  const std::string a = here + "/profile", a_slash = a + "/", b = here + "/b", b_slash = b + "/";
  const Case cases[] = {
      {"profile", "/home/someone", a.c_str(), "/home/someone"},
      {"./x/../profile/", "b", a_slash.c_str(), b.c_str()},
      {"/abs/profile", "b", "/abs/profile", b.c_str()},
      {nullptr, "b/./", nullptr, b_slash.c_str()},
      {"", "b", "", b.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile != nullptr ? c.profile : "(unset)") + " " + c.home);
    if (c.profile != nullptr) {
      ::setenv("USERPROFILE", c.profile, 1);
    } else {
      ::unsetenv("USERPROFILE");
    }
    ::setenv("HOME", c.home, 1);
    ASSERT_TRUE(AnchorUserProfileFolder());
    const char* profile = std::getenv("USERPROFILE");
    if (c.profile_after == nullptr) {
      EXPECT_EQ(profile, nullptr);
    } else {
      EXPECT_STREQ(profile, c.profile_after);
    }
    EXPECT_STREQ(std::getenv("HOME"), c.home_after);
    char out[4096];
    ASSERT_NE(ExpandEnvironment("%USERPROFILE%/AppData", out, sizeof(out)), 0u);
    EXPECT_EQ(out[0], '/') << out;
  }
  ::unsetenv("USERPROFILE");
  ::setenv("HOME", "", 1);
  EXPECT_FALSE(AnchorUserProfileFolder()) << "no folder";
  ::unsetenv("USERPROFILE");
  if (home != nullptr) {
    ::setenv("HOME", saved_home.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST(Path, FullPathFoldsDotSegments) {
  char out[64];
  ASSERT_NE(GetFullPath("/a/./b/../c/", out, sizeof(out)), 0u);
  EXPECT_STREQ(out, "/a/c/");
  ASSERT_NE(GetFullPath("/../x", out, sizeof(out)), 0u);
  EXPECT_STREQ(out, "/x");
  EXPECT_GT(GetFullPath("/a/b/c", out, 4), 4u) << "reports the size needed";
}

TEST(Path, FoldersAndMoves) {
  ScratchFolder folder;
  ASSERT_TRUE(EnsureDirectoriesFor((folder / "x/y/").c_str()));
  EXPECT_TRUE(IsDirectory((folder / "x/y").c_str()));
  ASSERT_TRUE(EnsureDirectoriesFor((folder / "t/file").c_str()));
  EXPECT_TRUE(IsDirectory((folder / "t").c_str()));
  EXPECT_FALSE(PathExists((folder / "t/file").c_str())) << "the last part is a file name";

  ScratchFolder::Write(folder / "a", {1});
  ScratchFolder::Write(folder / "b", {2});
  EXPECT_FALSE(MoveFileNoReplace((folder / "a").c_str(), (folder / "b").c_str()));
  EXPECT_TRUE(MoveFileNoReplace((folder / "a").c_str(), (folder / "c").c_str()));
  EXPECT_FALSE(RemoveEmptyDirectory((folder / "x").c_str())) << "still holds y";
  EXPECT_TRUE(RemoveEmptyDirectory((folder / "x/y").c_str()));
  EXPECT_EQ(DirectoryOf("/a/b/c"), "/a/b");
  EXPECT_EQ(DirectoryOf("c"), ".");
}

TEST(File, ReplaceSizeAndTimes) {
  ScratchFolder folder;
  ScratchFolder::Write(folder / "new", {1, 2, 3});
  ScratchFolder::Write(folder / "old", {9});
  EXPECT_EQ(GetFileSize((folder / "new").c_str()), 3);
  EXPECT_EQ(GetFileSize(folder.path().c_str()), -1) << "a folder is no file";
  ASSERT_EQ(ReplaceFile((folder / "new").c_str(), (folder / "old").c_str()), ReplaceResult::kReplaced);
  EXPECT_EQ(ScratchFolder::Read(folder / "old"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(PathExists((folder / "new").c_str()));

  const timeval times[2] = {{1000000000, 0}, {1200000000, 0}};  // access, write
  ASSERT_EQ(::utimes((folder / "old").c_str(), times), 0);
  FileTimes t{};
  ASSERT_TRUE(GetFileTimes((folder / "old").c_str(), &t));
  EXPECT_EQ(t.access, 1000000000);
  EXPECT_EQ(t.write, 1200000000);
  EXPECT_GT(t.creation, 0);
  EXPECT_FALSE(GetFileTimes((folder / "missing").c_str(), &t));

  std::FILE* f = OpenFile((folder / "sync").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  EXPECT_TRUE(FlushAndSync(f));
  std::fclose(f);
  EXPECT_EQ(OpenFile("", "rb"), nullptr);
}

// A failed rename replaces nothing; a failed folder sync after the rename still
// counts as replaced, with the new file in place.
TEST(File, ReplaceTellsNotReplacedFromNotSynced) {
  ScratchFolder folder;
  const std::string from = folder / "new", to = folder / "old";
  EXPECT_EQ(ReplaceFile((folder / "missing").c_str(), to.c_str()), ReplaceResult::kNotReplaced);
  struct Case {
    testing::ReplaceFault fault;
    ReplaceResult result;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {
      {testing::ReplaceFault::kRename, ReplaceResult::kNotReplaced, {9}},
      {testing::ReplaceFault::kFolderSync, ReplaceResult::kReplacedNotSynced, {1, 2}},
  };
  for (const Case& c : cases) {
    ScratchFolder::Write(from, {1, 2});
    ScratchFolder::Write(to, {9});
    testing::SetReplaceFault(c.fault);
    const ReplaceResult result = ReplaceFile(from.c_str(), to.c_str());
    testing::SetReplaceFault(testing::ReplaceFault::kNone);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(WasReplaced(result), c.result != ReplaceResult::kNotReplaced);
    EXPECT_EQ(ScratchFolder::Read(to), c.after);
    EXPECT_EQ(PathExists(from.c_str()), !WasReplaced(result));
  }
}

}  // namespace
}  // namespace host::os
