#pragma once

#include <QString>

// Facts about the (simulated) phone the application runs on. The desktop build
// presents itself as a 375 × 667 point phone with a modern system version.
namespace Device {

QString model();          // "iPhone"
QString systemName();     // "iOS"
QString systemVersion();  // e.g. "16.0"
double screenScale();     // 2.0
double screenWidth();     // points
double screenHeight();    // points
// 1 for 480 points tall, 2 for 568, 3 for 667, 4 for 736 (or zoomed), 0 otherwise.
int screenSizeClass();
// Overrides for tests and the window size; 0 restores the default.
void setScreenSize(double width, double height);

QString applicationName();    // executable name
QString applicationVersion(); // short version string, e.g. "2.3.0"
void setApplicationVersion(const QString &version);
// The first six preferred languages, e.g. ("zh-Hans-CN", "en").
QStringList preferredLanguages();

} // namespace Device
