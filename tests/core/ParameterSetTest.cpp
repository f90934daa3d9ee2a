#include <gtest/gtest.h>

#include "core/ParameterSet.h"

namespace {

class CNotATable : public CKvSharedResource {
protected:
    ~CNotATable() override = default;
};

}  // namespace

TEST(ParameterSet, NamesIgnoreCaseAndCopiesShareUntilChanged) {
    CKvParameterSet set;
    ASSERT_TRUE(set.SetText(CKvString("Path"), CKvString("/a"), CKvString()));
    ASSERT_TRUE(set.SetText(CKvString("PATH"), CKvString("/b"), CKvString()));
    EXPECT_EQ(set.GetCount(), 1u);
    ASSERT_NE(set.Find(CKvString("path")), nullptr);
    EXPECT_EQ(set.Find(CKvString("path"))->GetString().Str(), "/b");

    CKvParameterSet copy(set);
    EXPECT_EQ(&copy.GetTable(), &set.GetTable());
    EXPECT_NE(copy.GetStamp(), set.GetStamp());
    ASSERT_TRUE(copy.SetText(CKvString("Path"), CKvString("/c"), CKvString()));
    EXPECT_NE(&copy.GetTable(), &set.GetTable());
    EXPECT_EQ(set.Find(CKvString("Path"))->GetString().Str(), "/b");
    EXPECT_EQ(copy.Find(CKvString("Path"))->GetString().Str(), "/c");
    EXPECT_EQ(set.GetTable().GetRefCount(), 1);
    EXPECT_EQ(copy.GetTable().GetRefCount(), 1);

    EXPECT_EQ(set.GetAt(set.GetCount()), nullptr);
    ASSERT_NE(set.GetAt(0), nullptr);

    // FindOrAdd of a missing name without a template adds nothing, but the set no longer shares.
    auto shared = CKvParameterSet::ShareConstruct(set);
    EXPECT_EQ(set.FindOrAdd(CKvString("Missing"), nullptr), nullptr);
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_NE(&shared->GetTable(), &set.GetTable());
}

TEST(ParameterSet, TemplatesDefaultsAndNumbers) {
    CKvParameterSet layout;
    ASSERT_TRUE(layout.SetNumber(CKvString("Gain"), 2.5, CKvString("1")));
    CKvParameterSet set;
    CKvProperty* added = set.FindOrAdd(CKvString("gain"), &layout);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetString().Str(), "1");  // starts at the template's default
    EXPECT_EQ(added->GetDefaultString(), "1");
    EXPECT_EQ(added->GetDefaultNumber(), 1);

    double value = 7;
    set.GetOrInitNumber(CKvString("Lift"), value, CKvString("0"));
    EXPECT_EQ(set.Find(CKvString("Lift"))->GetDouble(-1), 7);
    value = 0;
    set.GetOrInitNumber(CKvString("lift"), value, CKvString("0"));
    EXPECT_EQ(value, 7);
    CKvString text("first");
    set.GetOrInitText(CKvString("Name"), text, CKvString());
    text = "other";
    set.GetOrInitText(CKvString("NAME"), text, CKvString());
    EXPECT_EQ(text, "first");

    CKvProperty* edit = set.GetWritableAt(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(set.GetWritableAt(set.GetCount()), nullptr);
}

TEST(ParameterSet, SharedDataAndMemoryUse) {
    CKvParameterSet set;
    const CKvString name31(std::string(31, 'n'));
    ASSERT_TRUE(set.SetText(name31, CKvString(std::string(31, 'v')), CKvString()));
    ASSERT_TRUE(set.SetText(CKvString(std::string(30, 'm') + "x"), CKvString(std::string(31, 'w')), CKvString()));
    EXPECT_EQ(set.GetTable().GetMemoryUse(), 2u * (112 + 32 + 32));
    CKvParameterSet other;
    ASSERT_TRUE(other.SetSharedData(set.GetSharedData()));
    EXPECT_EQ(&other.GetTable(), &set.GetTable());
    EXPECT_EQ(set.GetTable().GetMemoryUse(), 176u);  // each of the two holders reports half

    const CKvRef<CKvSharedResource> foreign = CKvRef<CKvSharedResource>::Adopt(new CNotATable);
    EXPECT_FALSE(other.SetSharedData(foreign));
    EXPECT_EQ(&other.GetTable(), &set.GetTable());
    EXPECT_FALSE(other.SetSharedData(nullptr));
}

TEST(ParameterSet, TextForm) {
    CKvParameterSet set;
    ASSERT_TRUE(set.SetText(CKvString("File Name"), CKvString("a \"b\" ; c"), CKvString()));
    ASSERT_TRUE(set.SetText(CKvString("Path"), CKvString("/tmp/x=y"), CKvString()));
    const CKvString text = set.ToText();
    // Each entry as name="value"; blanks in names and quotes in values are escaped. The order is the table's.
    for (const char* entry : {"File$$_Name=\"a $$'b$$' ; c\";", "Path=\"/tmp/x=y\";"})
        EXPECT_GE(text.Find(entry), 0) << text.GetText();
    EXPECT_EQ(text.GetLength(), 28 + 16);

    auto back = CKvParameterSet::FromText(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCount(), 2u);
    EXPECT_EQ(back->Find(CKvString("file name"))->GetString().Str(), "a \"b\" ; c");
    EXPECT_EQ(back->Find(CKvString("Path"))->GetString().Str(), "/tmp/x=y");
    EXPECT_EQ(back->ToText(), text);

    auto spaced = CKvParameterSet::FromText(CKvString(";; \r\n Gain=\"2\" ;noequals; Lift=\"0.1\""));
    ASSERT_NE(spaced, nullptr);
    EXPECT_EQ(spaced->GetCount(), 2u);
    EXPECT_EQ(spaced->Find(CKvString("Gain"))->GetString().Str(), "2");
    EXPECT_EQ(CKvParameterSet::FromText(CKvString()), nullptr);
    EXPECT_EQ(CKvParameterSet::FromText(CKvString("no entries here;")), nullptr);
    EXPECT_EQ(CKvParameterSet().ToText().Str(), "");
}
