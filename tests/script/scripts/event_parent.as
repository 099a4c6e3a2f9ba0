// Starts a child script, then parks until an event of kind 1 carries a value to keep.
void on_done(uint value, uint b, uint c, uint d) {
  CVariableSet(1, int(value));
  CAwake(0, 0);
}

int main() {
  CVariableSetOrLoad(1, 0);
  CInterruptSet(1, "on_done");
  CAddScript(0x71);
  CYieldSetWaitMode(12);
  yield();
  CSystemVariableSetOrLoad(2, CVariableGet(1));
  return 0;
}
