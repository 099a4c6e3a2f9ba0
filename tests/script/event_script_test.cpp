// The life of event scripts in their system: loading, entry functions, cancelling, events,
// references.
#include <gtest/gtest.h>

#include "event_fixture.h"

namespace {

using app::system::script::kScriptEnded;
using app::system::script::kScriptResume;
using app::system::script::kScriptResumeCancelled;
using app::system::script::kScriptWaiting;
using app::system::script::kScriptWaitingForEvent;
using app::system::script::kScriptWaitingForModule;
using app::system::script::Script;
using script_test::EventScriptFixture;

using Trace = std::vector<int>;

class EventScriptTest : public EventScriptFixture {};

TEST_F(EventScriptTest, AChildSortsFirstAndHoldsBackItsParentUntilItsModuleLoads) {
  AddSource(0x10, R"(
    int main() { trace(1); CAddScript(0x11); CYieldSetWaitMode(0); yield(); trace(2); return 0; }
    void dtor() { trace(3); })");
  AddSource(0x11, "int main() { trace(10); return 0; }");
  Begin();
  Script* parent = Add(0x10);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1}));
  EXPECT_EQ(parent->state(), kScriptResume);
  ASSERT_EQ(system_->RunningScripts().size(), 2u);
  Script* child = system_->RunningScripts().front();
  EXPECT_EQ(child->script_id(), 0x11u);
  EXPECT_EQ(child->group_id(), 0x10u);
  EXPECT_EQ(child->parent_id(), 0x10u);
  EXPECT_EQ(child->priority(), 0u);

  Pass(2);  // the child's module is still pending: nothing behind it runs
  EXPECT_EQ(TraceNow(), (Trace{1}));
  EXPECT_EQ(child->state(), kScriptWaitingForModule);
  EXPECT_EQ(system_->current_script(), child);

  ASSERT_TRUE(Settle());
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1, 10, 2, 3}));
  EXPECT_EQ(child->priority(), 1u);
  EXPECT_EQ(child->parent_id(), 0u);
  EXPECT_EQ(child->state(), kScriptEnded);
  EXPECT_EQ(parent->state(), kScriptEnded);
  EXPECT_TRUE(system_->IsIdle());
}

TEST_F(EventScriptTest, MainReturningOneStartsAgainNextPassAndZeroRunsDtorAtOnce) {
  AddSource(0x12, R"(
    int count = 0;
    int main() { count++; trace(count); return count < 3 ? 1 : 0; }
    void dtor() { trace(99); })");
  Begin();
  Script* s = Add(0x12);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1}));
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1, 2}));
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1, 2, 3, 99}));
  EXPECT_EQ(s->state(), kScriptEnded);
  EXPECT_EQ(system_->WaitingScripts(), (std::vector<Script*>{s}));
}

TEST_F(EventScriptTest, CancelWhileLoadingEndsWithoutRunningAnything) {
  AddSource(0x13, R"(
    void ctor() { trace(1); }
    int main() { trace(2); return 0; }
    void dtor() { trace(3); }
    int cancel() { trace(4); return 0; })");
  Begin();
  Script* s = system_->AddScript(0x13, 0, 0, false, nullptr);
  Pass();
  EXPECT_EQ(s->state(), kScriptWaitingForModule);
  s->RequestCancel();
  EXPECT_EQ(s->state(), kScriptWaitingForModule);  // too early for "cancel"
  ASSERT_TRUE(Settle());
  Pass(2);
  EXPECT_EQ(s->state(), kScriptEnded);
  EXPECT_EQ(TraceNow(), Trace{});
  EXPECT_EQ(system_->load_count(), 0u);
}

TEST_F(EventScriptTest, CancelWhileWaitingStartsCancelWhoseYieldsResumeIntoTheCancelledState) {
  AddSource(0x14, R"(
    int main() { CYieldSetWaitMode(99); yield(); trace(1); return 0; }
    int cancel() { trace(2); CYieldSetWaitMode(0); yield(); trace(3); return 0; }
    void dtor() { trace(4); })");
  Begin();
  Script* s = Add(0x14);
  Pass(3);
  EXPECT_EQ(s->state(), kScriptWaiting);
  s->RequestCancel();
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{2}));
  EXPECT_EQ(s->state(), kScriptResumeCancelled);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{2, 3, 4}));
  EXPECT_EQ(s->state(), kScriptEnded);
}

TEST_F(EventScriptTest, EventsReachParkedScriptsByGroupAndPauseAndAHandlerWakesItsScript) {
  const char* source = R"(
    void on_event(uint a, uint b, uint c, uint d) { trace(int(a + b)); if (a == 7) CAwake(0, 0); }
    int main() { CInterruptSet(1, "on_event"); CYieldSetWaitMode(12); yield(); trace(100); return 0; })";
  AddSource(0x20, source);
  AddSource(0x21, source);
  Begin();
  Script* a = Add(0x20);
  Script* b = Add(0x21);
  Pass();
  ASSERT_EQ(a->state(), kScriptWaitingForEvent);
  ASSERT_EQ(b->state(), kScriptWaitingForEvent);
  ASSERT_TRUE(system_->IsIdle());

  system_->PostEvent(1, 5, 0, 0, 0);  // group 0: every parked script
  system_->PostEvent(1, 5, 0, 0, 0);  // equal: queued once
  system_->PostEvent(0, 6, 0, 0, 0);  // list 0 holds no handler
  system_->PostEvent(3, 0, 8, 0, 0, 0);  // no handler list 3: dropped
  EXPECT_EQ(system_->queued_event_count(), 3u);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{5, 5}));
  EXPECT_EQ(system_->queued_event_count(), 0u);

  ClearTrace();
  system_->SetPaused();
  system_->RegisterId(0x21);
  system_->PostEvent(1, 6, 0, 0, 0);
  system_->PostEvent(1, 0x20, 7, 0, 0, 0);  // group 0x20 is not registered
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{6}));
  EXPECT_EQ(a->state(), kScriptWaitingForEvent);

  ClearTrace();
  system_->ClearPaused();
  system_->PostEvent(1, 0x20, 7, 1, 0, 0);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{8}));
  EXPECT_EQ(a->state(), kScriptResume);  // woken into wait mode 0, resumed on the next pass
  EXPECT_EQ(b->state(), kScriptWaitingForEvent);
  system_->PostEvent(1, 5, 0, 0, 0);  // not idle: waits in the queue
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{8, 100}));
  EXPECT_EQ(system_->queued_event_count(), 1u);
}

// A handler that wakes its script ends the script's wait for events: a later event of
// the same dispatch no longer reaches it (and is dropped with the others).
TEST_F(EventScriptTest, AScriptWokenByAnEventTakesNoLaterEventOfTheSameDispatch) {
  AddSource(0x24, R"(
    void on_event(uint a, uint b, uint c, uint d) { trace(int(a)); CAwake(0, 0); }
    int main() { CInterruptSet(1, "on_event"); CYieldSetWaitMode(12); yield(); return 0; })");
  Begin();
  Script* s = Add(0x24);
  Pass();
  ASSERT_EQ(s->state(), kScriptWaitingForEvent);
  system_->PostEvent(1, 1, 0, 0, 0);
  system_->PostEvent(1, 2, 0, 0, 0);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1}));
  EXPECT_EQ(system_->queued_event_count(), 0u);
  EXPECT_EQ(s->state(), kScriptResume);
}

TEST_F(EventScriptTest, AYieldingHandlerIsDroppedAndAHandlerMayChangeItsList) {
  AddSource(0x23, R"(
    void first(uint a, uint b, uint c, uint d) { trace(1); yield(); trace(99); }
    void second(uint a, uint b, uint c, uint d) { trace(2); CInterruptClear(0, "first"); CInterruptSet(0, "third"); }
    void third(uint a, uint b, uint c, uint d) { trace(3); }
    int main() { CInterruptSet(0, "first"); CInterruptSet(0, "missing"); CInterruptSet(0, "second");
                 CYieldSetWaitMode(12); yield(); return 0; })");
  Begin();
  Script* s = Add(0x23);
  Pass();
  system_->PostEvent(0, 1, 0, 0, 0);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1, 2}));  // "third" joined behind "second", which now sits first
  system_->PostEvent(0, 2, 0, 0, 0);
  Pass();
  EXPECT_EQ(TraceNow(), (Trace{1, 2, 2, 3, 3}));  // "second" added "third" once more
  EXPECT_EQ(s->state(), kScriptWaitingForEvent);
}

TEST_F(EventScriptTest, HandlerListsIgnoreUnknownKeysAndCutLongNames) {
  Begin();
  Script* s = system_->AddScript(0x22, 0, 0, false, nullptr);
  s->AddHandler(3, "x");
  s->AddHandler(-1, "x");
  EXPECT_EQ(s->HandlerCount(3), 0u);
  const std::string long_name(100, 'h');
  for (int i = 0; i < 12; ++i) s->AddHandler(2, long_name);  // past the 8 kept inside the script
  EXPECT_EQ(s->HandlerCount(2), 12u);
  s->RemoveHandler(2, long_name);  // the stored copy is 63 characters
  EXPECT_EQ(s->HandlerCount(2), 12u);
  s->RemoveHandler(2, long_name.substr(0, 63));
  EXPECT_EQ(s->HandlerCount(2), 11u);
  s->RemoveHandler(2, "absent");
  EXPECT_EQ(s->HandlerCount(2), 11u);
  s->ClearHandlers();
  EXPECT_EQ(s->HandlerCount(2), 0u);
}

TEST_F(EventScriptTest, ReferencesKeepAFinishedScriptUntilTheLastIsReleased) {
  AddSource(0x30, "int main() { CReferScript(0); CYieldSetWaitMode(12); yield(); return 0; }");
  AddSource(0x31, "int main() { CYieldSetWaitMode(12); yield(); return 0; }");
  AddSource(0x32, "int main() { CYieldSetWaitMode(12); yield(); return 0; }");
  Begin();
  Script* b = Add(0x31, 0x30);
  Script* c = Add(0x32);
  Script* a = Add(0x30);
  Pass();
  EXPECT_EQ(a->references(), 1u);  // the caller's own group, the caller included
  EXPECT_EQ(b->references(), 1u);
  EXPECT_EQ(c->references(), 0u);

  system_->RemoveScript(0x31, 0x30);
  Pass(2);
  EXPECT_EQ(system_->FindScript(0x31, 0x30), b);
  system_->UnreferScripts(0x31, 0x30);
  system_->UnreferScripts(0x31, 0x30);  // stays at 0
  Pass();
  EXPECT_EQ(system_->FindScript(0x31, 0x30), nullptr);
  EXPECT_EQ(system_->FindScript(0x30, 0), a);
}

TEST_F(EventScriptTest, AResumedMainEndingWithAnotherResultEndsThroughDtor) {
  AddSource(0x33, R"(
    int main() { CYieldSetWaitMode(0); yield(); return 7; }
    void dtor() { trace(3); })");
  Begin();
  Script* s = Add(0x33);
  Pass(3);
  EXPECT_EQ(TraceNow(), (Trace{3}));
  EXPECT_EQ(s->state(), kScriptEnded);
  EXPECT_FALSE(s->has_context());
}

TEST_F(EventScriptTest, DeleteWhenEndedScriptsAreDeletedOnTheNextPass) {
  AddSource(0x34, "int main() { return 0; }");
  Begin();
  Add(0x34, 0, true);
  Pass();
  EXPECT_NE(system_->FindScript(0x34, 0), nullptr);
  Pass();
  EXPECT_EQ(system_->FindScript(0x34, 0), nullptr);
}

}  // namespace
