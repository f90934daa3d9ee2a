#include "core/settings/UnreadableSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/FileSystem.h"
#include "core/settings/SettingsInterface.h"

CKvString KvKeepUnreadableSettings(IKvSettings& store, const CKvString& path) {
    if (!FileExists(path, true)) return CKvString();
    store.Clear();
    const CKvString kept = path + ".unreadable";
    CKvString line;
    if (std::rename(path.GetText(), kept.GetText()) == 0)
        line.Format("The unreadable user settings are kept as %s", kept.GetText());
    else
        line.Format("The unreadable user settings %s could not be kept aside: %s", path.GetText(),
                    std::strerror(errno));
    return line;
}
