#pragma once

// Posted on the default notification centre when the process should give back memory
// it can rebuild (caches of pages, images). No object, no userInfo.
inline constexpr char kApplicationDidReceiveMemoryWarningNotification[] =
    "UIApplicationDidReceiveMemoryWarningNotification";
