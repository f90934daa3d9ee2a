#include <gtest/gtest.h>

#include <string>

#include "app/tangent/TangentBindingFile.h"
#include "app/tangent/TangentModel.h"
#include "core/CommandMessage.h"
#include "core/Error.h"
#include "core/ParameterSet.h"
#include "core/settings/Property.h"
#include "support/TempFolder.h"

namespace {

/// A command as "Name parameter", a parameter set as "ID=… Offset=…".
std::string Describe(const CKvCommandMessage& message) {
    std::string text = message.GetName().Str() + " ";
    if (const CKvParameterSet* parameters = message.GetParameterSet()) {
        for (const char* name : {"ID", "Offset"})
            if (const CKvProperty* value = parameters->Find(CKvString(name)))
                text += std::string(name) + "=" + value->GetString().Str() + " ";
        return text;
    }
    return text + message.GetParameter().Str();
}

/// Records what the binding tree asks of its manager.
struct RecordingHost : IKvTangentHost {
    void PostTangentCommand(std::unique_ptr<CKvCommandMessage> message) override {
        commands.push_back(Describe(*message));
    }
    void TangentLog(const CKvString& line) override { log.push_back(line.Str()); }
    double GetBallSensitivity() const override { return 3500; }
    double GetRingSensitivity() const override { return 3500; }
    void PerformActions(CKvString text, bool) override { actions.push_back(text.Str()); }
    void QueueDisplayText(std::uint8_t panel, std::uint8_t display, std::uint8_t line, const CKvString& text) override {
        displays.push_back(std::to_string(panel) + "." + std::to_string(display) + "." + std::to_string(line) + " " +
                           text.Str());
    }
    std::vector<std::string> commands, log, actions, displays;
};

/// Reads a binding file written from `text`.
struct Bindings {
    explicit Bindings(const std::string& text) {
        folder.WriteFile("TangentDevices.xml", text);
        root = ReadTangentBindingFile(CKvString(folder.File("TangentDevices.xml").c_str()), trackballs, modifiers);
    }
    TempFolder folder;
    std::vector<std::unique_ptr<CKvTangentTrackball>> trackballs;
    std::vector<TangentControlCode> modifiers;
    std::unique_ptr<CKvTangentState> root;
};

/// The message of the error that reading `text` raises; empty when it reads.
std::string ErrorOf(const std::string& text) {
    try {
        Bindings bindings(text);
    } catch (const CKvError& error) {
        return error.GetMessage().Str();
    }
    return {};
}

TEST(TangentBindingFile, ReadsKeysModifiersEncodersTrackballsAndDisplays) {
    Bindings file(R"(<tangent>
  <bind><key>Panel0.More</key><down>Command(Playback.Play)</down></bind>
  <bind><key>WAVE.F1</key><modifier>1.Alt</modifier><modifier>0.F2</modifier><up>SetState(Page.Two)</up></bind>
  <bind><encoder>Panel1.Encoder3</encoder><parameter>123</parameter><scale>2</scale></bind>
  <bind><trackball>Panel2.Encoder0, Panel2.1</trackball><hwcolor>7</hwcolor><scale>2</scale></bind>
  <displaytext><display>WAVE.Display1.Line2</display><text>Hello</text></displaytext>
  <stategroup><name>Page</name><state><name>One</name></state><state><name>Two</name></state></stategroup>
</tangent>)");
    ASSERT_NE(file.root, nullptr);
    const auto& b = file.root->bindings;
    ASSERT_TRUE(b.Contains(CKvString("Key0")));
    EXPECT_EQ(b.Find(CKvString("Key0"))->actions[1].Str(), "Command(Playback.Play)");
    // WAVE.F1 is 255 × 256 + 33; the modifiers 0.F2 (1) and 1.Alt (268) in ascending order.
    ASSERT_TRUE(b.Contains(CKvString("Key65313+1,268")));
    EXPECT_EQ(file.modifiers, (std::vector<TangentControlCode>{268, 1}));
    EXPECT_DOUBLE_EQ(b.Find(CKvString("Encoder259"))->scale, 2.0);
    ASSERT_EQ(file.trackballs.size(), 1u);
    EXPECT_EQ(b.Find(CKvString("Encoder512"))->actions[1].Str(), "_Trackball0");
    EXPECT_DOUBLE_EQ(b.Find(CKvString("Encoder512"))->scale, 2.0);
    EXPECT_DOUBLE_EQ(b.Find(CKvString("Encoder513"))->scale, 1.0);
    EXPECT_EQ(file.trackballs[0]->axes[2], kTangentNoAxis);
    ASSERT_EQ(file.root->displayTexts.size(), 1u);
    EXPECT_EQ(file.root->displayTexts[0].panel, 255);
    EXPECT_EQ(file.root->displayTexts[0].line, 2);
    EXPECT_EQ(file.root->groups.Find(CKvString("page"))->states.size(), 2u);
}

TEST(TangentBindingFile, EveryFaultStopsTheReadingWithItsMessage) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"<a></a>", "Empty <state> tag"},
        {"<a><bogus>1</bogus></a>", "Unknown subtag in <state> tag: bogus"},
        {"<a><state><bind><key>0.F1</key><up>x</up></bind></state></a>", "Missing <name> subtag in <state> tag"},
        {"<a><bind><scale>2</scale></bind></a>", "Invalid <binding> definition"},
        {"<a><bind><key>0.F1</key><encoder>0.1</encoder></bind></a>", "Mismatched subtags in <binding> tag"},
        {"<a><bind><key>0.Nope</key><up>x</up></bind></a>", "Unknown key (Nope)"},
        {"<a><bind><key>PanelX.F1</key><up>x</up></bind></a>",
         "Invalid panel specified in key or modifier definition: X"},
        {"<a><bind><trackball>0.1,0.2,0.3,0.4</trackball><parameter>1</parameter></bind></a>",
         "Wrong number of encoders in a trackball binding (expected 2 or 3 encoders)"},
        {"<a><bind><trackball>0.1,0.2</trackball><scale>1,2,3,4</scale></bind></a>",
         "Too many values in a <scale> tag"},
        {"<a><bind><trackball>0.1,0.2</trackball><secondary>a.b</secondary></bind></a>",
         "Found a dot (.) in trackball parameter name: _Secondary:a.b"},
        {"<a><bind><key>0.F1</key></bind></a>", "Missing <down> or <up> subtag(s) in a key <binding> tag"},
        {"<a><bind><encoder>0.1</encoder></bind></a>",
         "Missing <parameter> or <hwvalue> subtag in an encoder <binding> tag"},
        {"<a><displaytext><display>0.1</display><text>x</text></displaytext></a>",
         "Invalid panel.display.line definition: 0.1"},
        {"<a><displaytext><text>x</text></displaytext></a>", "Incomplete <displaytext> tag"},
        {"<a><stategroup><name>G</name></stategroup><stategroup><name>g</name></stategroup></a>",
         "<stategroup> with name \"g\" already exists"},
        {"<a><bind><key>0.F1</key><up>x</up></bind><bind><key>0.More</key><down>y</down></bind></a>",
         "<binding> with ID \"Key0\" already exists: "},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.body), c.message) << c.body;
    EXPECT_EQ(ErrorOf("<?xml version=\"1.0\"?>"), "Empty file");
}

TEST(TangentStates, TheDeepestActiveBindingWinsAndPathsSelectStates) {
    Bindings file(R"(<root>
  <bind><key>0.F1</key><down>root down</down><up>root up</up></bind>
  <stategroup><name>B</name>
    <state><name>First</name><bind><key>0.F1</key><down>first down</down></bind></state>
    <state><name>Second</name><onactivate>second on</onactivate><ondeactivate>second off</ondeactivate>
      <displaytext><display>0.1.0</display><text>Two</text></displaytext></state>
  </stategroup>
  <stategroup><name>A</name><state><name>Only</name><bind><key>0.F2</key><down>a down</down></bind></state></stategroup>
  <state><name>Loose</name><bind><key>0.F2</key><down>loose down</down></bind></state>
</root>)");
    ASSERT_NE(file.root, nullptr);
    CKvTangentState& root = *file.root;
    const auto press = [&root](const char* id) {
        const CKvTangentBinding* binding = root.FindBinding(CKvString(id), 1);
        return binding ? binding->actions[1].Str() : std::string("none");
    };
    // A press finds the group state's binding; the release, which it lacks, falls through to the root's.
    EXPECT_EQ(press("Key0"), "first down");
    EXPECT_EQ(root.FindBinding(CKvString("Key0"), 0)->actions[0].Str(), "root up");
    EXPECT_EQ(press("Key1"), "a down") << "group A comes before B and the unnamed group";
    EXPECT_EQ(press("Key0+12"), "none") << "held modifiers that nothing binds";

    RecordingHost host;
    root.SelectPath(host, CKvString("b.second"));
    EXPECT_EQ(press("Key0"), "root down");
    EXPECT_EQ(host.actions, (std::vector<std::string>{"second on"}));
    EXPECT_EQ(host.displays, (std::vector<std::string>{"0.1.0 Two"}));
    root.SelectPath(host, CKvString("B.Second"));  // again: off and on
    root.SelectPath(host, CKvString("B.Missing"));
    EXPECT_EQ(host.actions, (std::vector<std::string>{"second on", "second off", "second on"}));
    root.SelectPath(host, CKvString("Nowhere.Loose"));  // no group "Nowhere": tried whole in the unnamed group
    EXPECT_EQ(press("Key0"), "root down");

    CKvString markup;
    CKvString indent;
    root.DescribeMarkup(markup, indent, true);
    EXPECT_NE(markup.Str().find("  B (group)<br>    <fg gray>First</fg><br>    Second<br>"), std::string::npos)
        << markup.Str();
    root.ResetGroups(host);
    EXPECT_EQ(press("Key0"), "first down");
}

TEST(TangentStates, SiblingGroupsTakeTurnsInTheGroupMapsHashOrderNotByName) {
    // CRC-32 registers of the upper-cased names (zlib's CRC-32 inverted): BETA 46FB1628, ALPHA D84B0425, and the
    // unnamed group's empty name FFFFFFFF, so Beta, then Alpha, then the unnamed group.
    Bindings file(R"(<root>
  <stategroup><name>Alpha</name><state><name>A</name><onactivate>alpha on</onactivate>
    <bind><key>0.F1</key><down>alpha down</down></bind></state></stategroup>
  <state><name>Loose</name><onactivate>loose on</onactivate><bind><key>0.F1</key><down>loose down</down></bind></state>
  <stategroup><name>Beta</name><state><name>B</name><onactivate>beta on</onactivate>
    <bind><key>0.F1</key><down>beta down</down></bind></state></stategroup>
</root>)");
    ASSERT_NE(file.root, nullptr);
    const CKvTangentBinding* press = file.root->FindBinding(CKvString("Key0"), 1);
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->actions[1].Str(), "beta down");
    RecordingHost host;
    file.root->Activate(host);
    EXPECT_EQ(host.actions, (std::vector<std::string>{"beta on", "alpha on", "loose on"}));
    CKvString markup;
    CKvString indent;
    file.root->DescribeMarkup(markup, indent, true);
    EXPECT_EQ(markup.Str(), "<br>  Loose<br>  Beta (group)<br>    B<br>  Alpha (group)<br>    A<br>");
}

TEST(TangentStates, AResetPutsEveryGroupOnItsFirstStateInOneRoundHoweverManyStatesItHas) {
    Bindings file(R"(<root>
  <stategroup><name>Outer</name>
    <state><name>One</name><stategroup><name>Inner</name>
      <state><name>Low</name><onactivate>low on</onactivate><ondeactivate>low off</ondeactivate></state>
      <state><name>High</name><onactivate>high on</onactivate></state>
    </stategroup></state>
    <state><name>Two</name><onactivate>two on</onactivate><ondeactivate>two off</ondeactivate></state>
    <state><name>Three</name></state>
  </stategroup>
</root>)");
    ASSERT_NE(file.root, nullptr);
    RecordingHost host;
    file.root->SelectPath(host, CKvString("Outer.One.Inner.High"));
    file.root->SelectPath(host, CKvString("Outer.Two"));
    host.actions.clear();
    // Two goes, One comes back with the inner group as it was left, and the inner group goes back to Low: one
    // round, not one for each of the outer group's three states.
    file.root->ResetGroups(host);
    EXPECT_EQ(host.actions, (std::vector<std::string>{"two off", "high on", "low on"}));
}

TEST(TangentStates, ATrackballSendsOnceAMillisecondWithItsScaledTotals) {
    RecordingHost host;
    const auto ball = [](const char* parameter) {
        auto trackball = std::make_unique<CKvTangentTrackball>();
        trackball->axes = {512, 513, 514, kTangentNoAxis};
        trackball->parameter = CKvString(parameter);
        return trackball;
    };
    auto numbered = ball("3");
    numbered->Flush(host, 1'000'000'000);  // the first flush only notes the time
    numbered->Accumulate(512, 700);
    numbered->Accumulate(513, -700);
    numbered->Accumulate(514, 3500);
    numbered->Flush(host, 1'000'500'000);  // within a millisecond: kept
    EXPECT_TRUE(host.commands.empty());
    numbered->Flush(host, 1'002'000'000);
    EXPECT_EQ(host.commands, (std::vector<std::string>{"Grading_Interface.OffsetHWColorHLS ID=3 Offset=1,-1,1 "}));
    EXPECT_EQ(numbered->totals, (std::array<double, 3>{0, 0, 0}));

    auto secondary = ball("_Secondary:Hue");
    secondary->Flush(host, 1);
    secondary->Accumulate(512, 3500);
    secondary->Flush(host, 5'000'000);
    EXPECT_EQ(host.commands.back(), "Secondary_Range.Hue 5,0,0");
    auto other = ball("nothing");
    other->Flush(host, 1);
    other->Accumulate(512, 1);
    other->Flush(host, 5'000'000);
    EXPECT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(other->totals[0], 0.0);
}

}  // namespace

namespace {

TEST(TangentBindingFile, TheShippedBindingsRead) {
    std::vector<std::unique_ptr<CKvTangentTrackball>> trackballs;
    std::vector<TangentControlCode> modifiers;
    const auto root = ReadTangentBindingFile(
        CKvString((std::string(TINTARA_STAGE_DIR) + "/resources/TangentDevices.xml").c_str()), trackballs, modifiers);
    ASSERT_NE(root, nullptr);
    // The WAVE's play key, 255 × 256 + 40.
    const CKvTangentBinding* play = root->FindBinding(CKvString("Key65320"), 1);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->actions[1].Str(), "Command(Playback.Forward)");
}

}  // namespace
