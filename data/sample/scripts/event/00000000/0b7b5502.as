// The cut-scene module: the sample scenario has no cut scenes.
int main() {
  return 0;
}
