#include <gtest/gtest.h>

#include "core/CommandMessage.h"
#include "core/MasterClock.h"

TEST(CommandMessage, TextFormRoundTripsByteForByte) {
    const char* texts[] = {
        "Playback.GotoFrame|120|5000000000|0|0|24|0|####|0",
        "Edit.Rename|a\\|b|7|9|-3|23.975999999999999|42|In|1",
        "Edit.Rename|x\\\\\\|y|1|2|3|0.1|4|####|0",    // a parameter that already held "\|"
        "Edit.Rename|C:\\dir\\\\|1|2|3|0.1|4|####|0",  // one that ends in a backslash
        "Remote.CommandLine|\"C:/Program Files/Tintara\" -play|18446744073709551615|0|2147483647|0|-2147483648|"
        "ctx|0",
        "Playback.Stop|####|0|0|0|0|0|####|0",
    };
    for (const char* text : texts) {
        const auto message = CKvCommandMessage::FromText(CKvString(text));
        EXPECT_EQ(message->ToText().Str(), text);
    }

    const auto example = CKvCommandMessage::FromText(CKvString(texts[0]));
    EXPECT_EQ(example->GetName().Str(), "Playback.GotoFrame");
    EXPECT_EQ(example->GetParameter().Str(), "120");
    EXPECT_EQ(example->GetParameterInt(), 120);
    EXPECT_EQ(example->GetCreated(), 5000000000u);
    EXPECT_EQ(example->GetDue(), 0u);
    EXPECT_EQ(example->GetRate(), 24);

    const auto escaped = CKvCommandMessage::FromText(CKvString(texts[1]));
    EXPECT_EQ(escaped->GetParameter().Str(), "a|b");
    EXPECT_EQ(escaped->GetText().Str(), "In");
    EXPECT_EQ(escaped->GetFrame(), -3);
    EXPECT_EQ(escaped->GetValue(), 42);
    EXPECT_TRUE(escaped->GetFlag());
    EXPECT_EQ(CKvCommandMessage::FromText(CKvString(texts[2]))->GetParameter().Str(), "x\\|y");
}

TEST(CommandMessage, ABarOrAnEndingBackslashLeavesTheOtherFieldsInTheirPlaces) {
    const struct {
        const char* name;
        const char* parameter;
    } cases[] = {
        {"Playback.GotoFrame|20", ""}, {"Playback.GotoFrame\\", "20"}, {"A.B\\\\", "x\\"},
        {"A.B", "\\|\\\\|"},           {"A\\B", "C:\\dir\\file.dpx"},  {"A.B", "\\"},
    };
    for (const auto& [name, parameter] : cases) {
        CKvCommandMessage message{CKvString(name), CKvString(parameter)};
        message.SetFrame(7);
        const auto read = CKvCommandMessage::FromText(message.ToText());
        EXPECT_EQ(read->GetName().Str(), name) << message.ToText().Str();
        EXPECT_EQ(read->GetParameter().Str(), parameter) << message.ToText().Str();
        EXPECT_EQ(read->GetCreated(), message.GetCreated()) << name;
        EXPECT_EQ(read->GetDue(), 0u) << "a message sent at once is not made a delayed one";
        EXPECT_EQ(read->GetFrame(), 7) << name;
        EXPECT_EQ(read->GetRate(), 24) << name;
    }
    // Backslashes inside a field, away from a bar, are written as they are.
    EXPECT_TRUE(CKvCommandMessage(CKvString("A.B"), CKvString("C:\\dir\\f")).ToText().StartsWith("A.B|C:\\dir\\f|"));
}

TEST(CommandMessage, WritingFields) {
    const struct {
        CKvCommandMessage message;
        const char* parameter;
    } cases[] = {
        {CKvCommandMessage(CKvString("A.B"), std::int32_t{-5}), "-5"},
        {CKvCommandMessage(CKvString("A.B"), std::uint32_t{4000000000u}), "4000000000"},
        {CKvCommandMessage(CKvString("A.B"), 0.5), "0.5"},
        {CKvCommandMessage(CKvString("A.B"), 24.0), "24"},
        {CKvCommandMessage(CKvString("A.B"), 23.976), "23.975999999999999"},
        {CKvCommandMessage(CKvString("A.B"), 0.0), "0"},
        {CKvCommandMessage(CKvString("A.B"), "####"), "####"},
        {CKvCommandMessage(CKvString("A.B")), "####"},
    };
    for (const auto& [message, parameter] : cases) {
        const CKvString text = message.ToText();
        CKvString rest = text;
        CKvString field;
        ASSERT_TRUE(rest.NextToken(CKvString("|"), field));
        ASSERT_TRUE(rest.NextToken(CKvString("|"), field));
        EXPECT_EQ(field, parameter) << text.GetText();
        // created is the clock's; the rest is fixed.
        EXPECT_TRUE(text.EndsWith(CKvString("|0|0|24|0|####|0"))) << text.GetText();
    }
    // A parameter of exactly "####" comes back empty, as an empty one does.
    EXPECT_EQ(CKvCommandMessage::FromText(cases[6].message.ToText())->GetParameter().Str(), "");

    CKvCommandMessage message(CKvString("A.B"));
    message.SetRate(0.1);
    message.SetText(CKvString("In"));
    message.SetFrame(12);
    message.SetFlag(true);
    const CKvString created = CKvString::FromUInt64(message.GetCreated());
    EXPECT_EQ(message.ToText().Str(), ("A.B|####|" + created + "|0|12|0.1|0|In|1").Str());
    EXPECT_LE(message.GetCreated(), CKvMasterClock::Instance().Now());
}

TEST(CommandMessage, ReadingShortAndOddTexts) {
    const auto bare = CKvCommandMessage::FromText(CKvString("Playback.Stop"));
    EXPECT_EQ(bare->GetName().Str(), "Playback.Stop");
    EXPECT_EQ(bare->GetParameter().Str(), "");
    EXPECT_EQ(bare->GetParameterSet(), nullptr);
    EXPECT_EQ(bare->GetCreated(), 0u);
    EXPECT_EQ(bare->GetRate(), 0);  // the preset of a missing field, not 24

    // Repeated separators are skipped: an empty name makes the parameter the name.
    EXPECT_EQ(CKvCommandMessage::FromText(CKvString("|120|5|0|0|24|0|####|0"))->GetName().Str(), "120");
    // A parameter ending in a backslash runs into the next field.
    EXPECT_EQ(CKvCommandMessage::FromText(CKvString("A.B|dir\\|5|0|0|24|0|####|0"))->GetParameter().Str(), "dir|5");

    const struct {
        const char* flag;
        bool value;
    } flags[] = {{"1", true}, {"true", true}, {"On", true}, {"YES", true}, {"0", false}, {"2", false}, {"no", false}};
    for (const auto& [flag, value] : flags) {
        const auto message = CKvCommandMessage::FromText("A.B|x|1|2|3|24|4|####|" + CKvString(flag));
        EXPECT_EQ(message->GetFlag(), value) << flag;
    }
    const auto junk = CKvCommandMessage::FromText(CKvString("A.B|x|12abc|7|3x|2.5.1|9|####|1"));
    EXPECT_EQ(junk->GetCreated(), 12u);  // leading digits
    EXPECT_EQ(junk->GetFrame(), 0);      // must be the whole field
    EXPECT_EQ(junk->GetRate(), 0);
}

TEST(CommandMessage, ParameterSets) {
    CKvParameterSet one;
    ASSERT_TRUE(one.SetText(CKvString("Default"), CKvString("a|b"), CKvString()));
    const CKvCommandMessage bareValue(CKvString("A.B"), one);
    EXPECT_EQ(bareValue.GetParameter().Str(), "a|b");
    const auto back = CKvCommandMessage::FromText(bareValue.ToText());
    EXPECT_EQ(back->GetParameterSet(), nullptr);  // comes back as parameter text
    EXPECT_EQ(back->GetParameter().Str(), "a|b");

    CKvParameterSet lower;
    ASSERT_TRUE(lower.SetText(CKvString("default"), CKvString("v"), CKvString()));
    EXPECT_GE(CKvCommandMessage(CKvString("A.B"), lower).ToText().Find("|imeta::default=\"v\";|"), 0);

    CKvParameterSet two;
    ASSERT_TRUE(two.SetText(CKvString("Path"), CKvString("/tmp/a b"), CKvString()));
    ASSERT_TRUE(two.SetText(CKvString("RenderResult"), CKvString("1"), CKvString()));
    const CKvCommandMessage message(CKvString("Render.Done"), two);
    EXPECT_EQ(&message.GetParameterSet()->GetTable(), &two.GetTable());  // shared, not copied
    const CKvString text = message.ToText();
    EXPECT_GE(text.Find(("|imeta::" + two.ToText() + "|").GetText()), 0) << text.GetText();
    const auto parsed = CKvCommandMessage::FromText(text);
    ASSERT_NE(parsed->GetParameterSet(), nullptr);
    EXPECT_EQ(parsed->GetParameterSet()->GetCount(), 2u);
    EXPECT_EQ(parsed->GetParameter().Str(), two.GetAt(0)->GetString().Str());
    EXPECT_EQ(parsed->ToText().Str(), text.Str());
    EXPECT_EQ(CKvCommandMessage::FromText(CKvString("A.B|IMETA::|1|0|0|24|0|####|0"))->GetParameterSet(), nullptr);

    const CKvCommandMessage named(CKvString("A.B"), CKvProperty(CKvString("Path"), CKvString("/x")));
    EXPECT_GE(named.ToText().Find("|imeta::Path=\"/x\";|"), 0);
    const CKvCommandMessage unnamed(CKvString("A.B"), CKvProperty(CKvString(), CKvString("7")));
    EXPECT_GE(unnamed.ToText().Find("A.B|7|"), 0);

    auto clone = message.Clone();
    EXPECT_EQ(clone->ToText().Str(), text.Str());
    EXPECT_EQ(&clone->GetParameterSet()->GetTable(), &two.GetTable());
}
