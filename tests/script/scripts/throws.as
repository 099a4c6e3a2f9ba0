// Raises a script exception: an index outside the array.
int main() {
  array<int> values;
  return values[3];
}
