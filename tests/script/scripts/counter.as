// A module that other threads keep running while another one loads.
int total = 0;

int step(int n) {
  int sum = 0;
  for (int i = 0; i < n; i++) {
    sum += i;
  }
  total++;
  return sum;
}
