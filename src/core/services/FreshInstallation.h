#pragma once

// Whether the first version installed on this device is running (the phone code's
// UIApplication(CheckFreshInstallation)); the statistics send it as "isupdate".
namespace qn {

// False until checkAppIfFreshInstallation() has run in this process.
bool isFreshInstallation();
void setFreshInstallation(bool freshInstallation);

// The start-up installation check, once per process: the first run stores the
// current short version string under "appVersion" and counts as fresh; later runs
// are fresh while the version equals the stored one. "appVersion" is never
// rewritten, so an update stays "not fresh" for good.
void checkAppIfFreshInstallation();

} // namespace qn
