#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/String.h"

/// One entry of a frame's history: how it was built, allocated, shared or converted. Steps are immutable
/// texts; the log that holds them owns them.
class CKvPipelineStep {
public:
    explicit CKvPipelineStep(CKvString text) : m_text(std::move(text)) {}
    virtual ~CKvPipelineStep() = default;

    [[nodiscard]] virtual std::unique_ptr<CKvPipelineStep> Clone() const;
    /// Appends the step's text to `text`.
    virtual void AppendTo(CKvString& text) const;

    [[nodiscard]] const CKvString& GetText() const { return m_text; }

private:
    const CKvString m_text;
};

/// The step that records a pixel format (`CKvPixelFormat::Describe`); its text is the format's text form.
class CKvFormatStep final : public CKvPipelineStep {
public:
    using CKvPipelineStep::CKvPipelineStep;
    [[nodiscard]] std::unique_ptr<CKvPipelineStep> Clone() const override;
};

/// A frame buffer's history, one step per construction, allocation, sharing or conversion, in order.
/// Not locked: a frame buffer is used by one thread at a time.
class CKvFrameBufferPipeline {
public:
    CKvFrameBufferPipeline() = default;
    CKvFrameBufferPipeline(const CKvFrameBufferPipeline&) = delete;
    CKvFrameBufferPipeline& operator=(const CKvFrameBufferPipeline&) = delete;

    void AddText(const char* text);
    void AddText(CKvString text);
    void Add(std::unique_ptr<CKvPipelineStep> step);
    /// Inserts clones of `other`'s steps at the front, in `other`'s order. `other` may be this log.
    void InsertCopyOf(const CKvFrameBufferPipeline& other);
    /// Deletes every step.
    void Clear() { m_steps.clear(); }
    void Swap(CKvFrameBufferPipeline& other) noexcept { m_steps.swap(other.m_steps); }

    [[nodiscard]] std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_steps.size()); }
    [[nodiscard]] const CKvPipelineStep& GetStep(std::uint32_t index) const { return *m_steps[index]; }

    /// Replaces `text` by the log: every step's text followed by "\n", in log order.
    void Describe(CKvString& text) const;

private:
    std::vector<std::unique_ptr<CKvPipelineStep>> m_steps;
};
