#pragma once

#include <memory>

#include "core/String.h"
#include "core/settings/Settings.h"

class CKvOutput;

/// How a render job stores its frames: the text of a small settings document (root "EncodingProfile", the content
/// of a ".kepf" preset), the flags that the render dialog and the engine need before anything is written, and the
/// factory of the job's output. Owned by its user; outputs copy the text and keep nothing of the profile.
class CKvEncodingProfile {
public:
    CKvEncodingProfile();
    CKvEncodingProfile(const CKvEncodingProfile&) = delete;
    CKvEncodingProfile& operator=(const CKvEncodingProfile&) = delete;

    /// The profile of a preset's text, or null with the reason appended to `error`: a text that is no settings
    /// document, a missing or unknown EncoderID, or an encoder that is no longer supported.
    [[nodiscard]] static std::unique_ptr<CKvEncodingProfile> Parse(const CKvString& text, CKvString& error);

    /// The store's keys written back into the text first, so that keys set on the profile (FPS) show.
    [[nodiscard]] const CKvString& GetText();
    [[nodiscard]] IKvSettings& GetSettings() { return m_settings; }
    [[nodiscard]] const IKvSettings& GetSettings() const { return m_settings; }

    /// The output for this profile, made with the output path (a sequence's file-name template, a movie's file
    /// name) and the profile's current text; null for an encoder that no output of this build serves.
    [[nodiscard]] std::unique_ptr<CKvOutput> CreateOutput(const CKvString& outputPath);

    /// The movie host writes the file (QuickTime movies in its codecs, AVI).
    [[nodiscard]] bool WritesThroughMovieHost() const;

    /// The extension of the written files, as the profile gives it (".dpx", ".MOV").
    [[nodiscard]] const CKvString& GetExtension() const { return m_extension; }
    /// An image sequence: the output names every file itself.
    [[nodiscard]] bool IsSequence() const { return m_sequence; }
    /// The written files carry a time code.
    [[nodiscard]] bool HasTimeCode() const { return m_timeCode; }
    /// One written file holds both eyes of a stereo job.
    [[nodiscard]] bool HoldsBothEyes() const { return m_twoEyes; }
    /// The image format takes more than 8 bits a channel: frames are rendered in 32-bit float.
    [[nodiscard]] bool IsHighPrecision() const { return m_highPrecision; }

private:
    CKvString m_text;
    CKvSettings m_settings;  // over m_text
    CKvString m_extension;
    bool m_sequence = false;
    bool m_timeCode = false;
    bool m_twoEyes = false;
    bool m_highPrecision = false;
};

/// The encoders a profile names. The identifiers are stored in preset files.
enum class EKvEncoder { Unknown, Sequence, Khss, DirectMov, MovieHostMov, Avi, RetiredQuickTime, RetiredMpeg1 };

/// The encoder of an EncoderID, letter case ignored.
[[nodiscard]] EKvEncoder EncoderOf(const CKvString& encoderId);
