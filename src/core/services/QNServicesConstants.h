#pragma once

// Names kept by the push registration and the usage statistics.

// The application's bundle identifier, as the push server knows the application.
inline constexpr char kVelkoBundleIdentifier[] = "com.tamrin.velko";

// User-defaults key: the short version string of the first version that ran on
// this device, written once by the installation check.
inline constexpr char kAppVersionKey[] = "appVersion";

// Keychain items. The push tags last accepted for a session and a device token
// are kept under "<session id>-<device token>-tags" (see QNPushModel).
inline constexpr char kDeviceTokenKeychainKey[] = "com.tamrin.velko.devicetoken";
// The device token whose tags reset (tags "0", sent at logout) the push server has
// not accepted yet.
inline constexpr char kPendingTagsResetKeychainKey[] = "kPendingTagsResetKey";
// The device's identifier towards the statistics server (a UUID made on first use).
inline constexpr char kIdentifierForVendorKeychainKey[] = "com.tamrin.velko.identifierForVendor";
