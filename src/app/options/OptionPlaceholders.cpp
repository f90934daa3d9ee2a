#include "app/options/OptionPlaceholders.h"

#include <algorithm>
#include <cmath>

#include "core/Dictionary.h"
#include "core/TextLayout.h"
#include "core/settings/SettingsInterface.h"
#include "playback/display/SdiFormats.h"

namespace {

void Put(CKvString& text, const char* placeholder, const CKvString& value) {
    (void)text.Replace(CKvString(placeholder), value, false);
}

bool Has(const CKvString& text, const char* gate) {
    return text.Find(gate) >= 0;
}

/// Appends `entry` to a comma-separated list.
void Append(CKvString& list, const CKvString& entry) {
    if (!list.IsEmpty()) list += ",";
    list += entry;
}

void ExpandSound(CKvString& text, const SKvPlaceholderSources& sources) {
    std::vector<ESoundDriverKind> drivers;
    if (sources.soundDrivers) drivers = sources.soundDrivers();
    if (drivers.empty()) drivers.push_back(ESoundDriverKind::None);
    CKvString deviceNames("No devices found");
    CKvString deviceValues("0");
    CKvString speakerNames("Mono,Stereo");
    CKvString speakerValues("Mono,Stereo");
    const std::uint32_t fallback = drivers.size() > 1 ? 1 : 0;
    const std::uint32_t selected =
        sources.settings != nullptr ? sources.settings->GetUInt(CKvString("System.Sound.Driver"), fallback) : fallback;
    CKvString driverNames;
    CKvString driverValues;
    for (std::size_t i = 0; i < drivers.size(); ++i) {
        if (i != 0) {
            driverNames += ",";
            driverValues += ",";
        }
        driverNames += CKvString(SoundDriverName(drivers[i]).c_str());
        driverValues += CKvString::FromUInt(static_cast<std::uint32_t>(i));
        if (i != selected) continue;
        // The drivers that mix to many speakers (the first ALSA driver and JACK) offer every layout.
        if (drivers[i] == ESoundDriverKind::Alsa || drivers[i] == ESoundDriverKind::Jack) {
            speakerValues = "Mono,Stereo,2.1,Quad,3.1,4.1,5.1,6.1,6.1 alternate,7.1,8.1";
            speakerNames =
                "Mono,Stereo,2.1 (L R LFE),4 speakers (L R rL rR),3.1 (L C R LFE),4.1 (L R rL rR LFE),"
                "5.1 (L C R rL rR LFE),6.1 (L C R rL rC rR LFE),6.1 (L C R sL sR rC LFE),"
                "7.1 (L C R sL sR rL rR LFE),8.1 (L C R sL sR rL rC rR LFE)";
        }
        // Device names hold commas ("hw:CARD=PCH,DEV=0") and quotes: the names are separated by "|", which a
        // list that begins with it takes as its separator, and a quote, which would end the attribute, becomes "'".
        deviceNames = CKvString();
        deviceValues = CKvString();
        std::vector<std::string> devices;
        if (sources.soundDevices) devices = sources.soundDevices(drivers[i]);
        if (devices.empty()) devices.emplace_back("(null)");
        for (std::size_t j = 0; j < devices.size(); ++j) {
            std::string name = devices[j];
            std::replace(name.begin(), name.end(), '"', '\'');
            std::replace(name.begin(), name.end(), '|', '/');
            deviceNames += "|" + CKvString(name.c_str());
            Append(deviceValues, CKvString::FromUInt(static_cast<std::uint32_t>(j)));
        }
    }
    Put(text, "%SOUNDDRIVERNAMES%", driverNames);
    Put(text, "%SOUNDDRIVERIDS%", driverValues);
    Put(text, "%DEFAULTSOUNDDRIVER%", CKvString::FromUInt(fallback));
    Put(text, "%SOUNDDEVICENAMES%", deviceNames);
    Put(text, "%SOUNDDEVICEIDS%", deviceValues);
    Put(text, "%DEFAULTSOUNDDEVICE%", CKvString("0"));
    Put(text, "%SPEAKERCONFIGNAMES%", speakerNames);
    Put(text, "%SPEAKERCONFIGS%", speakerValues);
    Put(text, "%DEFAULTSPEAKERCONFIG%", CKvString("Stereo"));
}

void ExpandFullScreen(CKvString& text, const SKvPlaceholderSources& sources) {
    const SKvVideoMode& current = sources.currentMode;
    CKvString widths;
    CKvString heights;
    CKvString depths;
    CKvString rates;
    std::vector<std::uint32_t> seenWidths;
    std::vector<std::uint32_t> seenHeights;
    std::vector<std::uint32_t> seenDepths;
    const auto once = [](std::vector<std::uint32_t>& seen, std::uint32_t value) {
        if (std::find(seen.begin(), seen.end(), value) != seen.end()) return false;
        seen.push_back(value);
        return true;
    };
    for (const SKvVideoMode& mode : sources.videoModes) {
        if (mode.bitsPerPixel < 16) continue;
        if (once(seenWidths, mode.width)) Append(widths, CKvString::FromUInt(mode.width));
        if (mode.width != current.width) continue;
        if (once(seenHeights, mode.height)) Append(heights, CKvString::FromUInt(mode.height));
        if (mode.height != current.height) continue;
        if (once(seenDepths, mode.bitsPerPixel)) Append(depths, CKvString::FromUInt(mode.bitsPerPixel));
        if (mode.bitsPerPixel != current.bitsPerPixel) continue;
        Append(rates, CKvString::FromUInt(mode.refreshRate));
    }
    Put(text, "%FULLSCREENWIDTH%", widths);
    Put(text, "%FULLSCREENHEIGHT%", heights);
    Put(text, "%FULLSCREENBPP%", depths);
    Put(text, "%FULLSCREENHZ%", rates);
}

void ExpandLutFolders(CKvString& text, const SKvPlaceholderSources& sources) {
    CKvString folders;
    for (std::size_t i = 0; i < sources.lutFolders.size(); ++i) {
        if (i != 0) folders += "<br><br><tab>" + CKvString::FromUInt(static_cast<std::uint32_t>(i + 3)) + ".<tab>";
        folders += EscapeHtml(sources.lutFolders[i]);
    }
    Put(text, "%LUTPATH%", folders);
}

void BuildSdiLists(SKvSdiPlaceholderLists& lists, const SKvPlaceholderSources& sources) {
    lists = {true, CKvString("SDI not available"), CKvString("0"), CKvString("SDI not available"), CKvString("0")};
    if (!sources.sdiPresent) return;
    lists.signalNames = CKvString();
    lists.signalValues = CKvString();
    lists.dataNames = CKvString();
    lists.dataValues = CKvString();
    for (int i = 0; i < kSdiSignalFormatCount; ++i) {
        // Format 0 has no name: the names begin at format 1 and the values with "01".
        if (!lists.signalNames.IsEmpty()) {
            lists.signalNames += ",";
            lists.signalValues += ",";
        }
        lists.signalNames += SdiSignalFormatName(i);
        lists.signalValues += CKvString::FromUInt(static_cast<std::uint32_t>(i));
    }
    for (const int format : sources.sdiDataFormats) {
        if (!lists.dataNames.IsEmpty()) {
            lists.dataNames += ",";
            lists.dataValues += ",";
        }
        lists.dataNames += SdiDataFormatName(format);
        CKvString number;
        number.SetInt(format);
        lists.dataValues += number;
    }
}

void ExpandSdi(CKvString& text, const SKvPlaceholderSources& sources) {
    SKvSdiPlaceholderLists local;
    SKvSdiPlaceholderLists& lists = sources.sdiLists != nullptr ? *sources.sdiLists : local;
    if (!lists.built) BuildSdiLists(lists, sources);
    Put(text, "%SDISIGNALFORMATNAMES%", lists.signalNames);
    Put(text, "%SDISIGNALFORMATS%", lists.signalValues);
    Put(text, "%SDIDATAFORMATNAMES%", lists.dataNames);
    Put(text, "%SDIDATAFORMATS%", lists.dataValues);
    const std::uint32_t format =
        sources.settings != nullptr
            ? sources.settings->GetUInt(CKvString("Application.OpenGLBlitter.SDI.SignalFormat"), 0)
            : 0;
    SKvSdiSignalGeometry plain;
    SKvSdiSignalGeometry pulled;
    CKvString pullDown;
    if (SdiSignalFormatGeometry(static_cast<int>(format), false, plain) &&
        SdiSignalFormatGeometry(static_cast<int>(format), true, pulled) && std::abs(plain.rate - pulled.rate) > 1e-9)
        pullDown.Format(
            "<tab><checkbox name=\"Application.OpenGLBlitter.SDI.PullDown\" default=0 align=\"center\"> Pull down "
            "(%.5g FPS)",
            pulled.rate);
    Put(text, "%PULLDOWN%", pullDown);
}

void ExpandSync(CKvString& text, const SKvPlaceholderSources& sources) {
    const bool none = sources.syncNames.IsEmpty();
    Put(text, "%SYNCDEVICENAMES%",
        none ? CKvDictionary::Instance().Translate(
                   CKvString("$$$/Settings/Display/Dropdowns/SyncDevice/NoDevice=No devices available"))
             : sources.syncNames);
    Put(text, "%SYNCDEVICES%", none ? CKvString("OpenGL") : sources.syncValues);
}

void ExpandSystem(CKvString& text, const SKvPlaceholderSources& sources) {
    Put(text, "%COMPUTER_NAME%", EscapeHtml(sources.computerName));
    Put(text, "%DOMAIN_NAME%", EscapeHtml(sources.domainName));
    Put(text, "%USER_NAME%", EscapeHtml(sources.userName));
    Put(text, "%BITMODE%", CKvString("64-Bit"));
    Put(text, "%GRAPHICS_DRIVER%", EscapeHtml(sources.graphicsDriver));
    Put(text, "%CPU_NAME%", EscapeHtml(sources.cpuName));
    CKvString id;
    id.Format("Model: %i, Family: %i, Stepping: %i", static_cast<int>(sources.cpuModel),
              static_cast<int>(sources.cpuFamily), static_cast<int>(sources.cpuStepping));
    Put(text, "%CPU_ID%", id);
    CKvString threads;
    threads.Format("Total Threads: %s", sources.cpuThreads.GetText());
    Put(text, "%CPU_COUNT%", threads);
    Put(text, "%CPU_FEATURES%", sources.cpuFeatures);
}

}  // namespace

void ExpandOptionPlaceholders(CKvString& text, const SKvPlaceholderSources& sources) {
    Put(text, "%BLITTERNAMES%", CKvString("GDI,OpenGL"));
    Put(text, "%BLITTERS%", CKvString("GDI,OpenGL"));
    if (Has(text, "%SOUNDDRIVERNAMES%")) ExpandSound(text, sources);
    if (sources.hasPlacement && Has(text, "%FULLSCREENWIDTH%")) ExpandFullScreen(text, sources);
    if (Has(text, "%LUTPATH%")) ExpandLutFolders(text, sources);
    if (Has(text, "%SDISIGNALFORMATS%")) ExpandSdi(text, sources);
    if (Has(text, "%SYNCDEVICENAMES%")) ExpandSync(text, sources);
    if (Has(text, "%USER_NAME%")) ExpandSystem(text, sources);
    if (Has(text, "%MAXFRAMESIZE%")) {
        CKvString size("Unknown");
        if (sources.maxFrameSize != -1) size.Format("%d x %d pixels", sources.maxFrameSize, sources.maxFrameSize);
        Put(text, "%MAXFRAMESIZE%", size);
    }
    if (Has(text, "%REDROCKETS%"))
        Put(text, "%REDROCKETS%",
            sources.r3dAcceleratorWord != 0 ? CKvString::FromUInt(sources.r3dAcceleratorWord >> 3) : CKvString("None"));
}
