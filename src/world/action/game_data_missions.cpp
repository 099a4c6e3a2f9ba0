// The game data's rewards, mission block and karma announcement.
//
// The mission and karma banners are a hand-shake with the user interface: publishing a
// banner sets its busy flag, and the screen that shows it answers with the user-interface
// action-end notification, which clears the flag (GameDataManager::OnNotification). A
// banner is never replaced while its flag is set: the next notification waits in the
// mission manager's queue.
#include <bit>

#include "world/action/game_data_manager.h"

namespace app::system {
namespace {

enum : uint32_t {
  kIdObjectiveKind = 432,
  kIdObjectiveCurrent = 433,
  kIdObjectiveTarget = 434,

  kIdMissionCounter = 425,
  kIdMissionHasKind = 426,
  kIdMissionName = 427,
  kIdNotificationKind = 428,
  kIdNotificationCaption = 429,
  kIdNotificationBanner = 430,
  kIdNotificationPurpose = 431,
  kIdPurposeText = 435,
  kIdPurposeCurrent = 438,
  kIdPurposeRequired = 441,
  kIdMarkerScale = 444,
  kIdMarkerPosition = 452,
  kIdMarkerTargetKind = 460,
  kIdMarkerKind = 468,
  kIdMarkerMap = 476,
  kIdMarkerAngle = 484,
  kIdMarkerHidesArea = 492,
  kIdMarkerShown = 500,

  kIdKarmaCounter = 508,
  kIdKarmaText = 509,
  kIdKarmaFlag = 510,
  kIdKarmaWaiting = 511,

  kIdRewardCounter = 512,
  kIdRewardCount = 513,
  kIdRewardAmount = 514,
  kIdRewardName = 518,
  kIdRewardIcon = 522,

  kIdEvaluationKind = 612,
  kIdEvaluationCaption = 613,
  kIdEvaluationValue = 614,
  kIdEvaluationTime = 615,
  kIdEvaluationRank = 616,
  kIdEvaluationFlag = 617,
};

constexpr uint32_t kRewardsPerRefresh = 4;
constexpr uint32_t kMarkerCount = 8;
constexpr uint32_t kConversationTalk = 1;
// The evaluation format of a time, kept in milliseconds.
constexpr uint32_t kEvaluationTime = 3;

// The kinds id 428 publishes.
enum : int32_t {
  kNoticeStarted = 0,
  kNoticeTracked = 1,
  kNoticeUntracked = 2,
  kNoticePurpose = 3,
  kNoticeCompleted = 4,
  kNoticeFailed = 5,
  kNoticeEvaluated = 6,
  kNoticeUnranked = 7,
};

// The banner message of a started mission, by its kind byte (kind 0 by two game flags).
constexpr uint32_t kStartedStoryBanner = 0x0cd4e7cdu;
constexpr uint32_t kStartedStoryFlagA = 0x5980d18eu, kStartedStoryBannerA = 0xe2da86e1u;
constexpr uint32_t kStartedStoryFlagB = 0xf08df71fu, kStartedStoryBannerB = 0x95ddb677u;
constexpr uint32_t kStartedSideBanner = 0xe5b742f8u;       // kinds 1 and 3
constexpr uint32_t kStartedRequestBanner = 0x0bb923d4u;    // kind 2
constexpr uint32_t kStartedChallengeBanner = 0x92b0726eu;  // kind 4
constexpr uint32_t kPurposeBanner = 0xe1cad839u;
constexpr uint32_t kCompletedStoryBanner = 0x7cbe1342u;  // kind 0
constexpr uint32_t kCompletedOtherBanner = 0x75085f69u;  // kinds 1-4

}  // namespace

bool GameDataManager::MissionNotificationsPending() const {
  game::action::StoryServices* story = game::action::GetStoryServices();
  if (story != nullptr && story->HasMissionNotification()) return true;
  return missionBannerBusy.load() != 0;
}

void GameDataManager::RefreshRewards(GameDataSource* source) {
  // An earlier announcement reads as unchanged until the next one.
  entries[kIdRewardCounter].changed = 0;
  if (source == nullptr || source->ConversationShown()) return;
  GameDataSource::Reward rewards[kRewardsPerRefresh];
  uint32_t taken = source->TakeRewards(rewards, kRewardsPerRefresh);
  if (taken == 0) return;
  if (taken > kRewardsPerRefresh) taken = kRewardsPerRefresh;
  GameDataEntry::Announce(entries[kIdRewardCounter]);
  GameDataEntry::SetInt(entries[kIdRewardCount], static_cast<int32_t>(taken));
  for (uint32_t k = 0; k < taken; ++k) {
    GameDataEntry::SetInt(entries[kIdRewardAmount + k], static_cast<int32_t>(rewards[k].count));
    GameDataEntry::SetText(entries[kIdRewardName + k], source->MessageText(rewards[k].name_id));
    GameDataEntry::SetInt(entries[kIdRewardIcon + k], static_cast<int32_t>(rewards[k].icon));
  }
}

bool GameDataManager::RefreshMissions(GameDataSource* source, bool hud_now) {
  entries[kIdMissionCounter].changed = 0;
  if (source == nullptr) return PublishTracker(nullptr, -1, false);

  // The tracked mission: the current one while the head-up display and the tracker show.
  const bool tracker_shown = hudVisible != 0 && missionDisplayCounter.load() >= 0;
  const int32_t tracked = tracker_shown ? source->CurrentMissionIndex() : -1;

  // One banner at a time: while one shows, the next notification waits in the queue and
  // a change of the tracked mission is announced once the banner has been answered.
  if (missionBannerBusy.load() == 0) {
    uint32_t mission = 0, purpose = 0;
    const uint32_t event = source->TakeMissionNotification(&mission, &purpose);
    if (event == 5 || event == 6) {
      trackedMissionIndex = static_cast<int32_t>(mission);
    } else if (event != 0) {
      if (PublishMissionNotification(source, event, mission, purpose)) missionBannerBusy.store(1);
    } else if (tracked != trackedMissionIndex) {
      PublishTrackingChange(source, tracked);
    }
  }
  return PublishTracker(source, tracked, hud_now);
}

bool GameDataManager::PublishMissionNotification(GameDataSource* source, uint32_t event, uint32_t mission,
                                                 uint32_t purpose) {
  game::action::MissionNoticeView notice;
  if (!source->ReadMissionNotice(mission, purpose, &notice)) return false;
  auto caption = [&](uint32_t group) {
    GameDataEntry::SetText(entries[kIdNotificationCaption], source->MessageText(notice.caption_ids[group]));
  };
  auto banner = [&](uint32_t message) {
    if (message != 0) GameDataEntry::SetUint(entries[kIdNotificationBanner], message);
    else GameDataEntry::Invalidate(entries[kIdNotificationBanner]);
  };
  auto completed_banner = [&] {
    banner(notice.kind == 0 ? kCompletedStoryBanner : notice.kind <= 4 ? kCompletedOtherBanner : 0);
  };
  auto purpose_text = [&](uint32_t text_id) {
    GameDataEntry::SetText(entries[kIdNotificationPurpose], source->MessageText(text_id));
  };
  int32_t kind = 0;
  switch (event) {
    case 1: {
      kind = kNoticeStarted;
      caption(0);
      uint32_t message = 0;
      switch (notice.kind) {
        case 0:
          message = source->IsGameFlagSet(kStartedStoryFlagA)   ? kStartedStoryBannerA
                    : source->IsGameFlagSet(kStartedStoryFlagB) ? kStartedStoryBannerB
                                                                : kStartedStoryBanner;
          break;
        case 1:
        case 3: message = kStartedSideBanner; break;
        case 2: message = kStartedRequestBanner; break;
        case 4: message = kStartedChallengeBanner; break;
        default: break;
      }
      banner(message);
      purpose_text(notice.first_purpose_id);
      break;
    }
    case 2:
      kind = kNoticePurpose;
      banner(kPurposeBanner);
      purpose_text(notice.named_purpose_id);
      break;
    case 3:
    case 7:
      kind = event == 3 ? kNoticeCompleted : kNoticeEvaluated;
      caption(1);
      completed_banner();
      break;
    case 4:
      kind = kNoticeFailed;
      caption(2);
      banner(0);
      // A failed mission is no longer tracked.
      trackedMissionIndex = -1;
      break;
    case 8:
      kind = kNoticeUnranked;
      caption(2);
      banner(0);
      GameDataEntry::SetInt(entries[kIdEvaluationKind], 0);
      break;
    default:
      return false;
  }
  GameDataEntry::SetInt(entries[kIdNotificationKind], kind);
  GameDataEntry::SetText(entries[kIdMissionName], source->MessageText(notice.name_id));
  if (event != 8) GameDataEntry::SetInt(entries[kIdMissionHasKind], notice.kind != 0 ? 1 : 0);
  if (event == 7) {
    game::action::MissionEvaluationView evaluation;
    if (source->ReadMissionEvaluation(mission, &evaluation)) {
      GameDataEntry::SetInt(entries[kIdEvaluationKind], static_cast<int32_t>(evaluation.format));
      if (evaluation.caption != nullptr) GameDataEntry::SetText(entries[kIdEvaluationCaption], evaluation.caption);
      else GameDataEntry::Invalidate(entries[kIdEvaluationCaption]);
      if (evaluation.format == kEvaluationTime) {
        GameDataEntry::Invalidate(entries[kIdEvaluationValue]);
        GameDataEntry::SetFloat(entries[kIdEvaluationTime], static_cast<float>(evaluation.value) * 0.001f);
      } else {
        GameDataEntry::SetUint(entries[kIdEvaluationValue], evaluation.value);
        GameDataEntry::Invalidate(entries[kIdEvaluationTime]);
      }
      GameDataEntry::SetInt(entries[kIdEvaluationRank], static_cast<int32_t>(evaluation.rank));
      GameDataEntry::SetBool(entries[kIdEvaluationFlag], evaluation.new_record);
    } else {
      for (uint32_t id = kIdEvaluationKind; id <= kIdEvaluationFlag; ++id) GameDataEntry::Invalidate(entries[id]);
    }
  }
  GameDataEntry::Announce(entries[kIdMissionCounter]);
  return true;
}

void GameDataManager::PublishTrackingChange(GameDataSource* source, int32_t tracked) {
  game::action::MissionNoticeView notice;
  if (tracked >= 0 && !source->ReadMissionNotice(static_cast<uint32_t>(tracked), 0, &notice)) return;
  trackedMissionIndex = tracked;
  if (tracked >= 0) {
    GameDataEntry::SetInt(entries[kIdNotificationKind], kNoticeTracked);
    GameDataEntry::SetText(entries[kIdMissionName], source->MessageText(notice.name_id));
    GameDataEntry::SetText(entries[kIdNotificationPurpose], source->MessageText(notice.current_purpose_id));
    GameDataEntry::SetInt(entries[kIdMissionHasKind], notice.kind != 0 ? 1 : 0);
  } else {
    GameDataEntry::SetInt(entries[kIdNotificationKind], kNoticeUntracked);
    GameDataEntry::Invalidate(entries[kIdNotificationBanner]);
  }
  GameDataEntry::Announce(entries[kIdMissionCounter]);
  // While the application moves between worlds nothing answers a banner.
  if (!source->WorldTransition()) missionBannerBusy.store(1);
}

// The purposes (435-443) and the marker positions (452-459) that this refresh does not
// publish are invalidated; a slot published again with the same value reads as unchanged.
bool GameDataManager::PublishTracker(GameDataSource* source, int32_t tracked, bool hud_now) {
  missionInfo = game::action::MissionTrackerView{};
  const bool read =
      source != nullptr && tracked >= 0 && source->ReadMissionTracker(static_cast<uint32_t>(tracked), &missionInfo);
  if (!read) missionInfo = game::action::MissionTrackerView{};
  for (uint32_t k = 0; k < 3; ++k) {
    const game::action::MissionTrackerView::Purpose& p = missionInfo.purposes[k];
    if (!read || p.required == 0 || p.text == nullptr || p.text[0] == u'\0') {
      GameDataEntry::Invalidate(entries[kIdPurposeText + k]);
      GameDataEntry::Invalidate(entries[kIdPurposeCurrent + k]);
      GameDataEntry::Invalidate(entries[kIdPurposeRequired + k]);
      continue;
    }
    GameDataEntry::SetText(entries[kIdPurposeText + k], p.text);
    GameDataEntry::SetUint(entries[kIdPurposeCurrent + k], p.current);
    GameDataEntry::SetUint(entries[kIdPurposeRequired + k], p.required);
  }
  for (uint32_t k = 0; k < kMarkerCount; ++k) {
    if (!read || !hud_now || (missionInfo.marker_mask >> k & 1u) == 0) {
      GameDataEntry::Invalidate(entries[kIdMarkerPosition + k]);
      continue;
    }
    const game::action::MissionTrackerView::Marker& m = missionInfo.markers[k];
    // The scale travels as a float's bits in the uint slot.
    GameDataEntry::SetUint(entries[kIdMarkerScale + k], std::bit_cast<uint32_t>(m.scale));
    GameDataEntry::SetVector3(entries[kIdMarkerPosition + k], m.position);
    GameDataEntry::SetUint(entries[kIdMarkerTargetKind + k], missionInfo.target_kind);
    GameDataEntry::SetInt(entries[kIdMarkerKind + k], m.kind);
    GameDataEntry::SetVector2(entries[kIdMarkerMap + k], m.map);
    GameDataEntry::SetFloat(entries[kIdMarkerAngle + k], m.angle);
    GameDataEntry::SetBool(entries[kIdMarkerHidesArea + k], missionInfo.markers_hidden != 0);
    GameDataEntry::SetBool(entries[kIdMarkerShown + k], m.shown != 0);
  }
  if (!read || (missionInfo.purpose_kind != 1 && missionInfo.purpose_kind != 2)) return false;
  GameDataEntry::SetInt(entries[kIdObjectiveKind], missionInfo.purpose_kind);
  GameDataEntry::SetFloat(entries[kIdObjectiveCurrent], missionInfo.purpose_current);
  GameDataEntry::SetFloat(entries[kIdObjectiveTarget], missionInfo.purpose_target);
  return true;
}

void GameDataManager::RefreshKarma(GameDataSource* source) {
  entries[kIdKarmaCounter].changed = 0;
  if (source == nullptr || missionBannerBusy.load() != 0 || karmaBannerBusy.load() != 0) return;
  game::action::KarmaAnnouncementView announcement;
  if (!source->TakeKarmaAnnouncement(&announcement)) return;
  GameDataEntry::Announce(entries[kIdKarmaCounter]);
  GameDataEntry::SetText(entries[kIdKarmaText], source->MessageText(announcement.message_id));
  GameDataEntry::SetBool(entries[kIdKarmaFlag], announcement.flag);
  GameDataEntry::SetBool(entries[kIdKarmaWaiting], announcement.another_waiting);
  karmaBannerBusy.store(1);
}

}  // namespace app::system
