// Suspends twice, then answers.
int main() {
  yield();
  yield();
  return 42;
}
