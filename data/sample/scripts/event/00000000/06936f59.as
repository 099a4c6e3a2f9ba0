// The talk module: under the scene pause its talk's kind asks for (none for most kinds),
// starts the talk it is given, waits until the talk has ended and gives the pause back,
// which hands the player its control again.
int main(uint talk) {
  const int pause = int(CTalkGetPauseMode(talk));
  if (pause != 0) {
    CYieldSetWaitParam(pause);
    CYieldSetWaitMode(14);
    yield();
  }
  CTalkStart(talk);
  CYieldSetWaitParam(talk);
  CYieldSetWaitMode(7);
  yield();
  if (pause != 0) {
    CYieldSetWaitMode(15);
    yield();
  }
  return 0;
}
