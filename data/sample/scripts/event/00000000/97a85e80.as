// "sample_start", the sample scenario's start script: opens the sample mission.
const uint kMissionReady = 0x8a36188f;  // "sample_mission_ready"

int main() {
  CGameFlagSet(kMissionReady, true);
  return 0;
}
