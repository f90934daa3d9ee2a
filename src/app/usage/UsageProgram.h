#pragma once

#include <cstdint>
#include <optional>

#include "app/usage/UsageSink.h"

/// The program's side of the usage programme: decides whether the library is loaded, loads it from the
/// program's folder, starts, and ends it. With the policy off, or in mode 1 without the user's opt-in, the start
/// waits for the opt-in dialog. The sink outlives the programme. Main thread only.
class CKvUsageProgram {
public:
    /// Results of `Initialize`.
    enum EResult : int { Done = 0, NotLoaded = -1, NoFolder = -2, NoFamily = -4, NoProduct = -5 };

    explicit CKvUsageProgram(IKvUsageSink& sink) : m_sink(sink) {}
    ~CKvUsageProgram() { Terminate(); }
    CKvUsageProgram(const CKvUsageProgram&) = delete;
    CKvUsageProgram& operator=(const CKvUsageProgram&) = delete;

    /// Starts the programme, or defers it (`Done` as well). An empty folder is the program's own; an empty
    /// family override is the family.
    [[nodiscard]] int Initialize(const SKvUsageProduct& product, std::int32_t mode, const CKvString& folder,
                                 const CKvString& familyOverride);
    /// The library's log handle; null while it is not loaded.
    [[nodiscard]] void* GetLogHandle();
    /// Shows the opt-in dialog, first starting a deferred programme; -1 when its library does not load.
    int DisplayOptInOutDialog(void* parent);
    /// Ends the programme and unloads the library.
    void Terminate();
    void SetCrashDetection(bool on) { m_crashDetection = on; }

    [[nodiscard]] bool IsLoaded() const { return m_loaded; }
    [[nodiscard]] bool IsDeferred() const { return m_deferred.has_value(); }
    [[nodiscard]] IKvUsageSink& GetSink() const { return m_sink; }

private:
    [[nodiscard]] bool OptedIn();
    /// From the folder, else from the running program's own.
    [[nodiscard]] bool Load();
    void Start(const SKvUsageProduct& product, std::int32_t mode);

    struct Deferred {
        SKvUsageProduct product;
        std::int32_t mode;
    };

    IKvUsageSink& m_sink;
    CKvString m_folder;
    CKvString m_optInFamily;
    std::int32_t m_mode = 2147483647;  // until set
    bool m_crashDetection = false;
    bool m_loaded = false;
    std::optional<Deferred> m_deferred;
};
