#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "characters/loading_job.h"

namespace app {
namespace {

// A job that finishes after `frames` questions and logs each question.
struct CountingJob : LoadingJob::Interface {
  CountingJob(std::string n, int frames, std::string* log) : name(std::move(n)), left(frames), log(log) {}
  bool IsLoadingFinished(LoadingJob&) override {
    ++asked;
    if (log != nullptr) *log += name;
    if (during) during();
    return --left <= 0;
  }
  std::string name;
  int left;
  std::string* log;
  int asked = 0;
  std::function<void()> during;
  LoadingJob job{this};
};

TEST(LoadingJobList, AsksEachJobOnceAFrameInOrderUntilItFinishes) {
  LoadingJobList list;
  std::string log;
  CountingJob a("a", 3, &log), b("b", 1, &log), c("c", 2, &log);
  for (CountingJob* j : {&a, &b, &c}) list.Add(&j->job);
  list.Add(&a.job);  // listed already: stays where it is
  EXPECT_EQ(list.size(), 3u);
  for (int frame = 0; frame < 4; ++frame) {
    list.Process();
    log += "|";
  }
  EXPECT_EQ(log, "abc|ac|a||");
  EXPECT_TRUE(a.job.done());
  EXPECT_TRUE(b.job.done());
  EXPECT_EQ(a.job.list(), nullptr);
  EXPECT_EQ(list.size(), 0u);
}

// More jobs than one pass asks: the ones it did not reach come first in the next pass, and
// a job that never finishes holds none back.
TEST(LoadingJobList, APassStopsAtItsLimitAndTheNextStartsWhereItStopped) {
  LoadingJobList list;
  const uint32_t count = LoadingJobList::kMaxJobsPerFrame + 6;
  std::vector<std::unique_ptr<CountingJob>> jobs;
  for (uint32_t i = 0; i < count; ++i) {
    jobs.push_back(std::make_unique<CountingJob>("", i == 0 ? 1000000 : 2, nullptr));
    list.Add(&jobs.back()->job);
  }
  std::string order;
  for (uint32_t i = LoadingJobList::kMaxJobsPerFrame; i < count; ++i) jobs[i]->name = std::to_string(i - 1023);
  jobs[0]->name = "N";
  for (auto& job : jobs) job->log = &order;
  jobs[1]->log = nullptr;
  list.Process();
  EXPECT_EQ(jobs[count - 1]->asked, 0) << "beyond the limit";
  EXPECT_EQ(jobs[0]->asked, 1);
  order.clear();
  list.Process();
  EXPECT_EQ(order.substr(0, 7), "123456N") << "the unreached jobs first, then the rest in order";
  for (auto& job : jobs) EXPECT_LE(job->asked, 2);
  list.Process();
  EXPECT_EQ(jobs[0]->asked, 3) << "the never-finishing job is asked once a frame";
  EXPECT_EQ(list.size(), 1u) << "every other job finished after two questions";
}

TEST(LoadingJobList, RemovalsDuringAPassAskNoJobTwiceAndDropNone) {
  struct Case {
    const char* what;
    int remover;  // index of the job whose question removes
    int removed;  // index removed
    const char* expected;  // two passes
  };
  const Case cases[] = {
      {"itself", 1, 1, "abc|ac|"},
      {"a later job", 0, 1, "ac|ac|"},
      {"the pass's last job", 1, 2, "ab|ab|"},
      {"an earlier job", 2, 0, "abc|bc|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadingJobList list;
    std::string log;
    CountingJob jobs[3] = {{"a", 9, &log}, {"b", 9, &log}, {"c", 9, &log}};
    for (CountingJob& j : jobs) list.Add(&j.job);
    bool once = false;
    jobs[c.remover].during = [&] {
      if (once) return;
      once = true;
      RemoveLoadingJob(&jobs[c.removed].job);
    };
    list.Process();
    log += "|";
    list.Process();
    log += "|";
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(jobs[c.removed].job.list(), nullptr);
    EXPECT_FALSE(jobs[c.removed].job.done());
    EXPECT_EQ(list.size(), 2u);
  }
}

TEST(LoadingJobList, AJobAddedDuringAPassWaitsForTheNextAndTheInstalledListTakesJobs) {
  LoadingJobList list;
  SetLoadingJobList(&list);
  std::string log;
  CountingJob a("a", 9, &log), late("L", 9, &log);
  AddLoadingJob(&a.job);
  a.during = [&] { AddLoadingJob(&late.job); };
  list.Process();
  a.during = nullptr;
  list.Process();
  EXPECT_EQ(log, "aLa") << "L joined while a was being asked, so it comes first next frame";
  {
    CountingJob gone("g", 9, &log);
    AddLoadingJob(&gone.job);
    EXPECT_EQ(list.size(), 3u);
  }  // a job's destruction leaves the list
  EXPECT_EQ(list.size(), 2u);
  SetLoadingJobList(nullptr);
  CountingJob orphan("o", 1, &log);
  AddLoadingJob(&orphan.job);
  EXPECT_EQ(orphan.job.list(), nullptr) << "no installed list: never asked";
}

// Jobs leave from another thread while the ticker's thread processes the list: every
// removal lands under the list's lock, so no job is asked after its removal returned.
TEST(LoadingJobList, RemovalsFromAnotherThreadWhileProcessing) {
  LoadingJobList list;
  constexpr int kJobs = 64;
  std::vector<std::unique_ptr<CountingJob>> jobs;
  std::atomic<int> asked_after_removal{0};
  std::vector<std::atomic<bool>> removed(kJobs);
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back(std::make_unique<CountingJob>("", 1 << 20, nullptr));
    CountingJob* job = jobs.back().get();
    job->during = [&, i] {
      if (removed[i].load()) asked_after_removal.fetch_add(1);
    };
    list.Add(&job->job);
  }
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop.load()) list.Process();
  });
  for (int i = 0; i < kJobs; ++i) {
    RemoveLoadingJob(&jobs[i]->job);
    removed[i].store(true);
  }
  stop.store(true);
  ticker.join();
  EXPECT_EQ(asked_after_removal.load(), 0);
  EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace app
