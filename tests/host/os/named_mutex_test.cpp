#include "host/os/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/os/text.h"
#include "support/scratch_folder.h"

namespace host::os {
namespace {

class NamedMutexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    setenv("HOST_MUTEX_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("HOST_MUTEX_DIR");
  }
  test_support::ScratchFolder scratch_;
  std::string dir_;
};

TEST_F(NamedMutexTest, AnotherProcessHoldingTheNameIsSeenUntilItEnds) {
  const std::u16string name = u"Global\\Game Title/1";
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool existed = true;
    auto held = NamedMutex::Create(name, true, &existed);
    const char ok = held && held->owned() && !existed ? 'y' : 'n';
    (void)!write(to_parent[1], &ok, 1);
    char go;
    (void)!read(to_child[0], &go, 1);  // hold until the parent has looked
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(to_parent[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  EXPECT_TRUE(NamedMutex::Exists(name));
  bool existed = false;
  auto second = NamedMutex::Create(name, true, &existed);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(existed);
  EXPECT_FALSE(second->owned());
  second.reset();

  (void)!write(to_child[1], "g", 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The lock ended with its process.
  EXPECT_FALSE(NamedMutex::Exists(name));
  auto mine = NamedMutex::Create(name, true, &existed);
  ASSERT_NE(mine, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(mine->owned());
  EXPECT_TRUE(NamedMutex::Exists(name)) << "held through another handle of this process";
  mine->Release();
  EXPECT_FALSE(NamedMutex::Exists(name));
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

TEST_F(NamedMutexTest, NamesMapToOneFileEachAndBadNamesFail) {
  EXPECT_EQ(NamedMutexPath(u"Global\\a/b\\c"), dir_ + "/a%2Fb%5Cc.lock");
  EXPECT_EQ(NamedMutexPath(u"Global\\..x"), dir_ + "/%2E.x.lock");
  EXPECT_EQ(NamedMutexPath(u"Global\\多重"), dir_ + "/多重.lock");
  EXPECT_EQ(NamedMutexPath(u"Global\\"), "");
  EXPECT_EQ(NamedMutexPath(u"Global\\" + std::u16string(300, u'x')), "");
  bool existed = true;
  EXPECT_EQ(NamedMutex::Create(u"Global\\", true, &existed), nullptr);
  setenv("HOST_MUTEX_DIR", "/proc/no-such-folder", 1);
  EXPECT_EQ(NamedMutex::Create(u"Global\\x", true, &existed), nullptr) << "creation failure reports null";
}

}  // namespace
}  // namespace host::os
