#include "imaging/FrameBufferPipeline.h"

std::unique_ptr<CKvPipelineStep> CKvPipelineStep::Clone() const {
    return std::make_unique<CKvPipelineStep>(m_text);
}

void CKvPipelineStep::AppendTo(CKvString& text) const {
    text += m_text;
}

std::unique_ptr<CKvPipelineStep> CKvFormatStep::Clone() const {
    return std::make_unique<CKvFormatStep>(GetText());
}

void CKvFrameBufferPipeline::AddText(const char* text) {
    Add(std::make_unique<CKvPipelineStep>(CKvString(text)));
}

void CKvFrameBufferPipeline::AddText(CKvString text) {
    Add(std::make_unique<CKvPipelineStep>(std::move(text)));
}

void CKvFrameBufferPipeline::Add(std::unique_ptr<CKvPipelineStep> step) {
    if (step) m_steps.push_back(std::move(step));
}

void CKvFrameBufferPipeline::InsertCopyOf(const CKvFrameBufferPipeline& other) {
    std::vector<std::unique_ptr<CKvPipelineStep>> clones;
    clones.reserve(other.m_steps.size() + m_steps.size());
    for (const auto& step : other.m_steps) clones.push_back(step->Clone());
    for (auto& step : m_steps) clones.push_back(std::move(step));
    m_steps.swap(clones);
}

void CKvFrameBufferPipeline::Describe(CKvString& text) const {
    text.Truncate(0);
    for (const auto& step : m_steps) {
        step->AppendTo(text);
        text.Append("\n");
    }
}
