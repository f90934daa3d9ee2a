#include <gtest/gtest.h>

#include "media/cache/FrameKey.h"

TEST(FrameKey, StripsDecorationsFromTheEndInOrder) {
    const struct {
        const char* key;
        const char* stripped;
        bool nonRgbAllowed;
    } cases[] = {
        {"Video::/m/a.mov::12::EditUID::RGBOnly::{1,max16f}", "Video::/m/a.mov::12", false},
        {"Video::/m/a.mov::12::EditUID::AnyCS::{1,max16f}", "Video::/m/a.mov::12", true},
        {"/s/a.0001.dpx::rgbonly::[crop]", "/s/a.0001.dpx", false},
        {"/s/a.0001.dpx::[crop]::RGBOnly", "/s/a.0001.dpx::[crop]", false},
        {"/s/a.0001.dpx::{0,8[W50% H50%]}", "/s/a.0001.dpx", true},
        {"/s/a.0001.dpx", "/s/a.0001.dpx", true},
        // Decorations read only from the end: an inner "::RGBOnly" and a "UID" name without "::" stay.
        {"/s/x::RGBOnly::L", "/s/x::RGBOnly::L", true},
        {"/s/MYUID", "/s/MYUID", true},
    };
    for (const auto& c : cases) {
        CKvString key(c.key);
        bool nonRgbAllowed = true;
        StripFrameKeySuffixes(key, &nonRgbAllowed);
        EXPECT_EQ(key, c.stripped) << c.key;
        EXPECT_EQ(nonRgbAllowed, c.nonRgbAllowed) << c.key;
    }
}

TEST(FrameKey, RightEyeMarkers) {
    const struct {
        const char* key;
        bool right;
    } cases[] = {{"Video::/m/s.mov::4::R", true},      {"Video::/m/s.mov::4::r", true},
                 {"Video::/m/s.mov::4::R::{1}", true}, {"Video::/m/s.mov::4::r::{1}", false},
                 {"Video::/m/s.mov::4::L", false},     {"/s/R.dpx", false}};
    for (const auto& c : cases) EXPECT_EQ(IsRightEyeKey(CKvString(c.key)), c.right) << c.key;
}

TEST(FrameKey, ErrorFrameCaptionShowsTheMoviePath) {
    const struct {
        const char* key;
        const char* caption;
    } cases[] = {{"/s/a.0001.dpx", "/s/a.0001.dpx"},
                 {"Video::/m/a.mov::12::{1}", "/m/a.mov"},
                 {"Video::/m/a.mov::12::L::AnyCS::{1}", "/m/a.mov"},
                 // A still's decorations are no part of its name.
                 {"/s/a.dpx::{0,8}", "/s/a.dpx"},
                 {"/s/a.dpx::RGBOnly", "/s/a.dpx"},
                 {"/s/a.dpx::AnyCS::{0,8}", "/s/a.dpx"}};
    for (const auto& c : cases) EXPECT_EQ(ErrorFrameCaption(CKvString(c.key)), c.caption) << c.key;
}
