// The talk module: starts the talk it is given and waits until the talk has ended.
int main(uint talk) {
  CTalkStart(talk);
  CYieldSetWaitParam(talk);
  CYieldSetWaitMode(7);
  yield();
  return 0;
}
