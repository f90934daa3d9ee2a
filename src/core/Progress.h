#pragma once

#include "core/String.h"

/// What a background job reports through to a progress display. Any thread may call it.
class IKvProgress {
public:
    virtual ~IKvProgress() = default;
    /// The caption shown in the bar.
    virtual void SetText(const CKvString& text) = 0;
    /// The fraction done, 0 to 1.
    virtual void SetProgress(double fraction) = 0;
    /// Whether the user asked the job to stop.
    [[nodiscard]] virtual bool IsAborted() = 0;
};
