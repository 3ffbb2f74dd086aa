#pragma once

// Keyboard visibility events, posted on NotificationCenter::defaultCenter() by the
// UI layer that shows and hides the on-screen keyboard (text fields, the question
// composer). The payload carries no information the application reads.
inline constexpr char kKeyboardWillShowNotification[] = "kKeyboardWillShowNotification";
inline constexpr char kKeyboardDidShowNotification[] = "kKeyboardDidShowNotification";
inline constexpr char kKeyboardWillHideNotification[] = "kKeyboardWillHideNotification";
inline constexpr char kKeyboardDidHideNotification[] = "kKeyboardDidHideNotification";
