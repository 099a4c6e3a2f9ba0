// Leaves a mark for its parent's group and ends.
int main() {
  CSystemVariableSetOrLoad(1, 5);
  return 0;
}
