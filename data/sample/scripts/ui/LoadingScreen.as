// The loading screen: shown while the game loads; the engine closes it.
int frames = 0;

void on_create() {
  frames = 0;
}
