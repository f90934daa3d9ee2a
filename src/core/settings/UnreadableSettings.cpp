#include "core/settings/UnreadableSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/FileSystem.h"
#include "core/settings/SettingsInterface.h"

CKvString KvKeepUnreadableSettings(IKvSettings& store, const CKvString& path) {
    if (!FileExists(path, true)) return CKvString();
    store.Clear();
    // An earlier file kept aside stays: the next takes the first free number after it.
    CKvString kept = path + ".unreadable";
    for (int n = 2; FileExists(kept, true) && n < 1000; ++n) kept.Format("%s.unreadable.%d", path.GetText(), n);
    CKvString line;
    if (std::rename(path.GetText(), kept.GetText()) == 0)
        line.Format("The unreadable user settings are kept as %s", kept.GetText());
    else
        line.Format("The unreadable user settings %s could not be kept aside: %s", path.GetText(),
                    std::strerror(errno));
    return line;
}
