// The sample menu screen: counts its frames and reports when it is done.
int frames = 0;

int update() {
  frames++;
  if (frames < 3) {
    yield();
  }
  return frames;
}

void close() {
  print("closed");
}
