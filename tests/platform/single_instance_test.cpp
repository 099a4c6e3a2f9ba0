#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/os/text.h"
#include "platform/game_window.h"
#include "window_fixture.h"

namespace qor::system {
namespace {

constexpr char kChildTitle[] = "VELDRAKE_TEST_INSTANCE_TITLE";

// The second process: runs only when the test below starts this program again.
TEST(SingleInstanceChild, CreatesTheWindow) {
  const char* title = std::getenv(kChildTitle);
  if (!title) GTEST_SKIP() << "started by SecondProcess only";
  CreateGameWindow(nullptr, 320, 200, host::os::Utf8ToUtf16(title), nullptr, nullptr);
  std::exit(0);  // the guard let it through
}

struct ChildResult {
  int exit_code = -1;
  std::string boxes;  // the message boxes it showed, one "caption<TAB>text" line each
};

ChildResult RunSecondInstance(const std::string& title, const std::string& mutex_dir) {
  const test_support::ScratchFolder log_folder;
  const std::string log = log_folder / "boxes.txt";
  const pid_t child = fork();
  if (child == 0) {
    setenv(kChildTitle, title.c_str(), 1);
    setenv("HOST_MUTEX_DIR", mutex_dir.c_str(), 1);
    setenv("HOST_MESSAGEBOX", "auto", 1);
    setenv("HOST_MESSAGEBOX_LOG", log.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    execl("/proc/self/exe", "platform_tests", "--gtest_filter=SingleInstanceChild.*", static_cast<char*>(nullptr));
    _exit(127);
  }
  ChildResult r;
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  r.boxes = text.str();
  return r;
}

class SecondProcess : public test::GameWindowFixture {};

TEST_F(SecondProcess, SameTitleEndsWithTheGuardMessage) {
  const std::string title = host::os::Utf16ToUtf8(title_);
  const ChildResult same = RunSecondInstance(title, mutex_dir_);
  EXPECT_EQ(same.exit_code, kWindowExitCode);
  EXPECT_EQ(same.boxes, "\t多重起動禁止\n") << "empty caption, text read from code page 932";

  const ChildResult other = RunSecondInstance(title + " 2", mutex_dir_);
  EXPECT_EQ(other.exit_code, 0) << "another title is another game";
  EXPECT_EQ(other.boxes, "");

  const ChildResult no_folder = RunSecondInstance(title, "/proc/no-such-folder");
  EXPECT_EQ(no_folder.exit_code, kWindowExitCode);
  EXPECT_EQ(no_folder.boxes, "\tミューテックスの取得に失敗\n");
}

}  // namespace
}  // namespace qor::system
