/* A stand-in for the game in the test of the road checks. It prints the line of a run that
   misses a data file of its disc (ROAD_PLANT_FILE, in the disc beside the program), makes
   the sanitizer report ROAD_PLANT names ("leak", "use_after_free", "overflow"; anything
   else none) and ends with status ROAD_PLANT_STATUS (1 unless set): the status a failed
   start gives, and the sanitizers' own default. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Read back through volatile stores, so the compiler keeps each planted fault. */
static void* volatile kept;
static char* volatile block;

int main(int argc, char** argv) {
  const char* plant = getenv("ROAD_PLANT");
  const char* file = getenv("ROAD_PLANT_FILE");
  const char* status = getenv("ROAD_PLANT_STATUS");
  if (argc < 1 || file == NULL) {
    return 2;
  }
  const char* slash = strrchr(argv[0], '/');
  int folder = slash != NULL ? (int)(slash - argv[0]) : 1;
  fprintf(stderr, "veldrake: the data file %.*s/disc/%s is missing or cannot be read\n", folder,
          slash != NULL ? argv[0] : ".", file);
  fflush(stderr);
  if (plant != NULL && strcmp(plant, "leak") == 0) {
    kept = malloc(64);
    kept = NULL;
  } else if (plant != NULL && strcmp(plant, "use_after_free") == 0) {
    block = malloc(8);
    free(block);
    printf("%d\n", block[0]);
  } else if (plant != NULL && strcmp(plant, "overflow") == 0) {
    volatile int most = INT_MAX;
    printf("%d\n", most + 1);
  }
  return status != NULL ? atoi(status) : 1;
}
