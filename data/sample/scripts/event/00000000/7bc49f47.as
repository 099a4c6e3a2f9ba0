// "sample_mission_main", the sample mission's script: the purpose is to hear the sample
// talk, which it loads without starting it: the player starts it by walking up to the
// sample guide and pressing the interaction button. Once the mission reports that success,
// the mission completes, the game saves itself automatically and, the save written, ends.
// A save that fails asks whether to go on without saving (the first choice) or to try
// again; going on without the save ends the game with status 1.
const uint kMission = 0x802d3faa;  // "sample_mission"
const uint kPurpose = 0xa8cd7e7d;  // "sample_purpose"
const uint kTalk = 0x2312f7f6;     // "sample_talk"
const uint kDone = 0xd4c1b288;     // "sample_mission_done"
const uint kSuccess = 1;
const uint kSaveFailedQuestion = 0x65534259;  // "Continue without saving?"

bool succeeded = false;

// Mission events (kind 1): a success wakes the parked main script.
void on_mission(uint code, uint purpose, uint result, uint reason) {
  if (code != kMission || result != kSuccess) return;
  succeeded = true;
  CAwake(0, 0);
}

int main() {
  CMissionStartPurpose(kMission, kPurpose);
  CMissionSetSuccessConditionPlayTalk(kMission, 0, kTalk, 0);
  CInterruptSet(1, "on_mission");
  CTalkLoad(kTalk, 1, false);
  while (!succeeded) {
    CYieldSetWaitMode(12);
    yield();
  }
  CMissionCompletePurpose(kPurpose, 0);
  CMissionComplete(kMission);
  CGameFlagSet(kDone, true);
  bool saved = false;
  while (true) {
    CAutoSave(false);
    do {
      CYieldSetWaitMode(21);
      yield();
    } while (CIsBusyUserData());
    if (!CIsFailedUserData()) {
      saved = true;
      break;
    }
    CShowSystemMessage(kSaveFailedQuestion, 2);
    int answer = -1;
    while (CGetSystemMessageResult(answer)) {
      CYieldSetWaitMode(21);
      yield();
    }
    if (answer == 0) break;
  }
  CExitGame(saved ? 0 : 1);
  return 0;
}
