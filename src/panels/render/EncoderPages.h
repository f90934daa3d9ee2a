#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "media/movie/MovieHostCodecList.h"
#include "panels/render/EncoderPage.h"

/// The movie host's codecs as a page lists them; empty when the movie host cannot be asked. Called on the main
/// thread, at most once per page.
using KvCodecSource = std::function<std::vector<SKvCodecListEntry>()>;
/// Asks the movie host through its codec list.
[[nodiscard]] KvCodecSource MovieHostCodecSource();

/// Image sequences: the writable formats (`ConverterName`), the chosen format's own options, the frame padding
/// and numbering.
class CKvFrameSequencePage final : public CKvEncoderPage {
public:
    static constexpr const char* kEncoderID = "Korvex.FrameSequence.2";
    CKvFrameSequencePage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText);

    void ExpandTemplate(CKvString& text) override;
    [[nodiscard]] CKvString DefaultExtension() override;
    void ToProfile(IKvSettings& profile) override;
    void PruneProfile() override;

private:
    CKvString m_converterNames;  // made on the first build that needs them
};

/// Movies through the movie host in a QuickTime file: the codec (`VideoCodecName`) with the quality, key-frame,
/// data-rate choices it has, the time code and the sound.
class CKvQuickTimePage final : public CKvEncoderPage {
public:
    static constexpr const char* kEncoderID = "Korvex.QuickTime.3";
    CKvQuickTimePage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText,
                     KvCodecSource codecs);

    void ExpandTemplate(CKvString& text) override;
    [[nodiscard]] CKvString DefaultExtension() override { return CKvString(".MOV"); }
    void PruneProfile() override;

private:
    void FillCodecList();

    KvCodecSource m_source;
    std::vector<SKvCodecListEntry> m_codecs;  // by name, byte order
    CKvString m_codecNames;
};

/// Movies through the movie host in an AVI file: the compressor (`CodecName`), its quality in percent (the
/// profile keeps 0 to 10000), key frames and data rate, and the sound.
class CKvAviPage final : public CKvEncoderPage {
public:
    static constexpr const char* kEncoderID = "Korvex.AVI.2";
    CKvAviPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText, KvCodecSource codecs);

    void ExpandTemplate(CKvString& text) override;
    [[nodiscard]] CKvString DefaultExtension() override { return CKvString(".AVI"); }
    void FromProfile(IKvSettings& profile) override;
    void ToProfile(IKvSettings& profile) override;
    void PruneProfile() override;

private:
    KvCodecSource m_source;
    std::vector<SKvCodecListEntry> m_codecs;  // the full-frames entry first
    bool m_listed = false;
    CKvString m_codecNames;
};

/// Uncompressed QuickTime movies written here: one of the packings (`VideoCodecName`) and the time code.
class CKvNativeMovPage final : public CKvEncoderPage {
public:
    static constexpr const char* kEncoderID = "Korvex.Quicktime.Internal";
    CKvNativeMovPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText);

    void ExpandTemplate(CKvString& text) override;
    [[nodiscard]] CKvString DefaultExtension() override { return CKvString(".MOV"); }

private:
    CKvString m_codecNames;
};

/// KHSS movies: RGBA pictures with optional sound, whose channel count follows the two-channel switch.
class CKvKhssPage final : public CKvEncoderPage {
public:
    static constexpr const char* kEncoderID = "Korvex.KHSS";
    CKvKhssPage(CKvWindowContainer* parent, const CKvRect& rect, const CKvString& templateText);

    void ExpandTemplate(CKvString& text) override;
    [[nodiscard]] CKvString DefaultExtension() override { return CKvString(".KHSS"); }

private:
    [[nodiscard]] bool Validate(const CKvString& key, IKvSettings* settings, CKvProperty* property,
                                CKvString& message) override;
};
