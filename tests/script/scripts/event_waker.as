// Parks until an event of kind 0 wakes it into a timed wait of the event's milliseconds.
void ping(uint milliseconds, uint b, uint c, uint d) {
  CAwake(3, int(milliseconds));
}

int main() {
  CInterruptSet(0, "ping");
  CYieldSetWaitMode(12);
  yield();
  CSystemVariableSetOrLoad(3, 1);
  return 0;
}
