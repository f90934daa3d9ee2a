#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/ObservableSettings.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsSection.h"

namespace {

CKvString g_unused;

struct Heard {
    std::string listener;
    std::string key;
    std::string value;
    bool accepted;
    std::string message;
};

struct RecordingListener : IKvSettingsListener {
    RecordingListener(const char* name, std::vector<Heard>& heard) : name(name), heard(heard) {}
    void OnSettingChanged(const CKvString& key, IKvSettings*, CKvProperty* property, bool accepted,
                          const CKvString& message) override {
        heard.push_back({name, key.Str(), property->GetString().Str(), accepted, message.Str()});
        if (onCall) onCall();
    }
    std::string name;
    std::vector<Heard>& heard;
    std::function<void()> onCall;
};

struct CountingValidator : IKvSettingsValidator {
    bool Validate(const CKvString&, IKvSettings*, CKvProperty*, CKvString& message) override {
        ++calls;
        if (!accept) message = "out of range";
        return accept;
    }
    bool accept = true;
    int calls = 0;
};

TEST(SettingsStore, KeysIgnoreCaseAndKeepTheirFirstSpelling) {
    CKvSettings store(&g_unused, "values", true);
    store.Set("Playback.BaseFps", 25.0);
    EXPECT_EQ(store.GetDouble("playback.basefps", 24), 25);
    store.Set("PLAYBACK.basefps", "30");
    ASSERT_EQ(store.GetCount(), 1u);
    EXPECT_EQ(*store.GetPropertyName(0), "Playback.BaseFps");
    EXPECT_EQ(store.GetUInt("Playback.BaseFps", 0), 30u);
    EXPECT_EQ(store.GetPropertyName(1), nullptr);
    EXPECT_EQ(store.DetachPropertyAt(1), nullptr);
    EXPECT_EQ(store.GetCount(), 1u);

    // Set with a C string is Set with the equal string.
    store.Set("Name", "x");
    EXPECT_EQ(store.GetString("name", "none"), "x");
    EXPECT_EQ(store.GetString("absent", "none"), "none");
    EXPECT_FALSE(store.FindProperty("name")->IsNumeric());
}

TEST(SettingsStore, GetOrInitRepairsAbsentAndDamagedValues) {
    CKvSettings store(&g_unused, "values", true);
    EXPECT_EQ(store.GetOrInitUInt("RemotingInterface.Port", 8800), 8800u);
    EXPECT_EQ(store.FindProperty("RemotingInterface.Port")->GetString(), "8800");
    store.Set("RemotingInterface.Port", "abc");
    EXPECT_EQ(store.GetOrInitUInt("RemotingInterface.Port", 8800), 8800u);
    EXPECT_EQ(store.FindProperty("RemotingInterface.Port")->GetString(), "8800");
    store.Set("RemotingInterface.Port", 9000u);
    EXPECT_EQ(store.GetOrInitUInt("RemotingInterface.Port", 8800), 9000u);

    // A tiny number reads back as itself, but the repairing read sees its five-decimal text.
    store.Set("Tiny", 0.000001);
    EXPECT_EQ(store.GetDouble("Tiny", 1), 0.000001);
    EXPECT_EQ(store.GetOrInitDouble("Tiny", 1), 0);
    EXPECT_EQ(store.GetDouble("Tiny", 1), 0.000001);
    EXPECT_EQ(store.GetOrInitDouble("Fresh", 2.5), 2.5);
    EXPECT_TRUE(store.FindProperty("Fresh")->IsNumeric());

    EXPECT_EQ(store.GetOrInitColor("Colour", 0xFF0080FF), 0xFF0080FFu);
    EXPECT_EQ(store.FindProperty("Colour")->GetString(), "255,128,0");
    store.Set("Text", "");
    EXPECT_EQ(store.GetOrInitString("Text", "default"), "");  // a present text is never replaced
    store.Set("Clip.In", "garbage");
    const CKvTimeCode at25(1, 0, 0, 0, 25.0);
    EXPECT_EQ(store.GetOrInitTimeCode("Clip.In", at25).GetHours(), 1u);
    EXPECT_EQ(store.FindProperty("Clip.In")->GetString(), "01:00:00:00 (25 fps)");
    store.Set("Clip.Out", "00:00:02:00");
    EXPECT_DOUBLE_EQ(store.GetOrInitTimeCode("Clip.Out", CKvTimeCode()).GetFps(), 24.0);

    std::uint8_t buffer[4] = {};
    EXPECT_TRUE(store.GetBinary("Absent", buffer, 4, 0xFF));
    EXPECT_EQ(buffer[3], 0xFF);
    EXPECT_EQ(store.GetBinarySize("Absent"), 0u);
}

TEST(SettingsStore, ObservableStoreReportsEveryChangeWithTheVerdict) {
    CKvObservableSettings store(&g_unused, "values", true);
    std::vector<Heard> heard;
    RecordingListener first("first", heard), second("second", heard);
    CountingValidator validator;
    store.AddListener(&first);
    store.AddListener(&second);
    store.SetValidator(&validator);

    EXPECT_EQ(store.GetOrInitUInt("RemotingInterface.Port", 8800), 8800u);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].listener, "first");
    EXPECT_EQ(heard[0].value, "8800");
    EXPECT_TRUE(heard[0].accepted);
    EXPECT_EQ(heard[0].message, "");
    EXPECT_EQ(validator.calls, 0);  // defaults are not judged
    (void)store.GetOrInitUInt("RemotingInterface.Port", 8800);
    EXPECT_EQ(heard.size(), 2u);

    heard.clear();
    validator.accept = false;
    store.Set("RemotingInterface.Port", 7);
    EXPECT_EQ(store.GetInt("RemotingInterface.Port", 0), 7);  // refused, yet stored
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1].accepted);
    EXPECT_EQ(heard[1].message, "out of range");
    EXPECT_EQ(validator.calls, 1);

    heard.clear();
    store.SetValidator(nullptr);
    store.RemoveListener(&first);
    store.AddListener(&second);
    store.Set("A", true);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].listener, "second");
    EXPECT_EQ(heard[1].listener, "second");
    store.RemoveListener(&second);
    store.RemoveListener(&second);
    store.RemoveListener(&second);  // absent: nothing
    heard.clear();
    store.Set("A", false);
    EXPECT_TRUE(heard.empty());
}

TEST(SettingsStore, ListenersMayLeaveWhileTheyAreCalled) {
    CKvObservableSettings store(&g_unused, "values", true);
    std::vector<Heard> heard;
    RecordingListener first("first", heard), second("second", heard), third("third", heard);
    store.AddListener(&first);
    store.AddListener(&second);
    store.AddListener(&third);
    first.onCall = [&] { store.RemoveListener(&second); };
    second.onCall = [&] { store.RemoveListener(&second); };
    store.Set("Key", 1);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].listener, "first");
    EXPECT_EQ(heard[1].listener, "third");
}

TEST(SettingsStore, SectionPrefixesItsKeys) {
    CKvSettings store(&g_unused, "values", true);
    store.Set("Playback.BaseFps", 25u);
    store.Set("Other.Key", 1u);
    CKvSettingsSection section(store, "Playback");
    EXPECT_EQ(section.GetUInt("BaseFps", 0), 25u);
    section.Set("Fps", 30u);
    EXPECT_EQ(store.GetUInt("Playback.Fps", 0), 30u);
    section.Set("Name", "reel");
    EXPECT_EQ(store.GetString("Playback.Name", ""), "reel");
    EXPECT_EQ(section.GetCount(), 0u);
    EXPECT_EQ(section.GetPropertyAt(0), nullptr);
    EXPECT_NE(section.FindProperty("fps"), nullptr);
    section.Clear();
    EXPECT_EQ(store.GetCount(), 1u);
    EXPECT_NE(store.FindProperty("Other.Key"), nullptr);
}

struct CountedObject : IKvSettingsObject {
    explicit CountedObject(int& releases) : releases(releases) {}
    void WriteXml(CKvString& out, std::uint32_t indent) const override {
        out +=
            CKvString::Repeat(' ', int(indent)) + "<Grading>\n" + CKvString::Repeat(' ', int(indent)) + "</Grading>\n";
    }
    CKvSettingsObjectPtr Clone() const override { return CKvSettingsObjectPtr(new CountedObject(releases)); }
    void Release() override {
        ++releases;
        delete this;
    }
    int& releases;
};

TEST(SettingsStore, AttachedObjectsAreReleasedOnceEach) {
    int releases = 0;
    {
        CKvSettings store(&g_unused, "values", true);
        CKvSettingsSection section(store, "Reel");
        EXPECT_TRUE(store.SetObject("A.Grading", CKvSettingsObjectPtr(new CountedObject(releases))));
        EXPECT_TRUE(section.SetObject("Grading", CKvSettingsObjectPtr(new CountedObject(releases))));
        EXPECT_NE(store.FindObject("reel.grading"), nullptr);
        EXPECT_TRUE(store.SetObject("A.Grading", CKvSettingsObjectPtr(new CountedObject(releases))));
        EXPECT_EQ(releases, 1);  // the replaced object
        CKvSettingsObjectPtr detached = store.DetachObject("A.Grading");
        EXPECT_NE(detached, nullptr);
        EXPECT_EQ(store.FindObject("A.Grading"), nullptr);
    }
    EXPECT_EQ(releases, 3);
}

TEST(SettingsStore, SectionsCopyAndRemoveWithoutRegardToCase) {
    CKvSettings source(&g_unused, "values", true);
    source.Set("Look.Name", "warm");
    source.Set("look.Gain", 1.5);
    source.Set("Looks.Other", "not in the section");
    CKvSettings target(&g_unused, "values", true);
    EXPECT_TRUE(source.CopySection(target, "LOOK", "Saved"));
    EXPECT_EQ(target.GetCount(), 2u);
    EXPECT_EQ(target.GetString("Saved.Name", ""), "warm");
    EXPECT_EQ(target.GetDouble("Saved.Gain", 0), 1.5);
    EXPECT_FALSE(source.CopySection(target, "Absent.", "X"));
    EXPECT_TRUE(source.CopySection(source, "Look", "Look.Copy"));  // into itself: copied once
    EXPECT_EQ(source.GetCount(), 5u);

    source.RemoveSection("look.");
    ASSERT_EQ(source.GetCount(), 1u);
    EXPECT_EQ(*source.GetPropertyName(0), "Looks.Other");

    EXPECT_TRUE(source.IsKindOf<CKvSettings>());
    EXPECT_FALSE(source.IsKindOf<CKvObservableSettings>());
    CKvObservableSettings observable(&g_unused, "values", true);
    EXPECT_TRUE(observable.IsKindOf<CKvObservableSettings>());
    EXPECT_TRUE(observable.IsKindOf<CKvSettings>());
    EXPECT_FALSE(CKvSettingsSection(source, "A").IsKindOf<CKvSettings>());
}

TEST(SettingsStore, ThreadsReadWriteAndSaveOneStore) {
    CKvString text;
    CKvObservableSettings store(&text, "values", true);
    std::vector<Heard> heard;
    RecordingListener listener("listener", heard);  // guarded by the store's lock, like every listener
    store.AddListener(&listener);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            const CKvString key = CKvString("Thread.T") + CKvString::FromInt(t);
            for (int i = 0; i < 500; ++i) {
                store.Set(key, i);
                (void)store.GetOrInitUInt("Shared.Port", 8800);
                if (i % 100 == 0) (void)store.Save(true);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(store.GetInt(CKvString("Thread.T") + CKvString::FromInt(t), -1), 499);
    EXPECT_EQ(heard.size(), 4u * 500u + 1u);  // every Set, and the one default stored
}

}  // namespace
