// The product settings file: in the Windows directory by this bare name (or the user's
// VirtualStore copy of that, see earlier_settings.h), and under an installation root. The
// locator reads it, the migration reads and writes it.
#ifndef SETTINGS_FILE_H
#define SETTINGS_FILE_H

const char kSettingsFileName[] = "TW300.INI";

// Its sections that the locator reads and the migration carries over by name.
const char kAppletsSection[] = "APPLETS";
const char kPathsSection[] = "PATHS";

#endif
