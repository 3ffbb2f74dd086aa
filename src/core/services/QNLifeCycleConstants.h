#pragma once

// Names of the application's life cycle: the notifications through which opened
// URLs, pushes and the sign-in reminder reach the screens (posted with no object
// unless said), and the reminder's keys. Each text equals its identifier.

// URL host "newsBefore": the live tab's pre-market news page.
inline constexpr char kOpenNewsBeforeNotification[] = "kOpenNewsBeforeNotification";
// URL host "marking": the live tab's intraday page.
inline constexpr char kOpenMarketMarkingNotification[] = "kOpenMarketMarkingNotification";
// URL host "replay": the live tab's after-market review page.
inline constexpr char kOpenMarketReplayNotification[] = "kOpenMarketReplayNotification";
// The sign-in reminder fired or was opened.
inline constexpr char kOpenPersonalCenterNotification[] = "kOpenPersonalCenterNotification";
// A push the user opened; userInfo is the push payload ("nid" names the message).
inline constexpr char kReceiveImportantMessageNotification[] = "kReceiveImportantMessageNotification";

// User defaults (boolean): whether the daily sign-in reminder is wanted.
inline constexpr char kShouldStartRemind[] = "kShouldStartRemind";
// Local notification userInfo: marks the sign-in reminder; its value is the reminder text.
inline constexpr char kAlartLocalNotificationKey[] = "kAlartLocalNotificationKey";
