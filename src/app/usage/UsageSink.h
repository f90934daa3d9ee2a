#pragma once

#include <cstdint>

#include "core/String.h"

/// What the usage programme is started with.
struct SKvUsageProduct {
    CKvString family;
    CKvString product;
    CKvString version;
    CKvString build;
    CKvString extraText;
};

/// The usage-improvement programme as the program reaches it: the machine's policy and the user's choice, the
/// programme's library with its entry points, and the three records of its usage log. What the library stores or
/// sends, and when, is its own. Main thread only.
class IKvUsageSink {
public:
    virtual ~IKvUsageSink() = default;

    /// False only when the machine's policy turns the programme off; a policy that cannot be read allows it.
    [[nodiscard]] virtual bool IsAllowedByPolicy() = 0;
    /// The user's opt-in value for the product family; -1 when it cannot be read.
    [[nodiscard]] virtual std::int32_t ReadOptIn(const CKvString& family) = 0;

    /// Loads the library from the folder, with every entry point; false when it cannot.
    [[nodiscard]] virtual bool Load(const CKvString& folder) = 0;
    virtual void Unload() = 0;

    // The library's entry points; called only while it is loaded.
    /// `names` null: no display names.
    virtual void SetProductDisplayName(std::int32_t type, const CKvString* names) = 0;
    virtual void EnableCrashDetection(bool on) = 0;
    virtual void Initialize(const SKvUsageProduct& product, std::int32_t mode, const CKvString& folder,
                            const CKvString& optInFamily) = 0;
    virtual void Terminate() = 0;
    /// Null: nothing is to be recorded.
    [[nodiscard]] virtual void* GetLogHandle() = 0;
    virtual void DisplayOptInOutDialog(void* parent) = 0;

    // The usage log, under a handle that `GetLogHandle` gave.
    virtual void NewDataGroup(void* handle, const char* category, const char* name, const char* action,
                              std::uint32_t& group) = 0;
    virtual void AddToGroup(void* handle, std::uint32_t group, const char* key, const char* value) = 0;
    virtual void LogEvent(void* handle, const char* category, const char* name, const char* value) = 0;
};

/// The sink of this build: there is no usage library, so none loads, no handle is given and nothing is recorded
/// or leaves the machine.
class CKvNullUsageSink final : public IKvUsageSink {
public:
    [[nodiscard]] bool IsAllowedByPolicy() override { return true; }
    [[nodiscard]] std::int32_t ReadOptIn(const CKvString&) override { return -1; }
    [[nodiscard]] bool Load(const CKvString&) override { return false; }
    void Unload() override {}
    void SetProductDisplayName(std::int32_t, const CKvString*) override {}
    void EnableCrashDetection(bool) override {}
    void Initialize(const SKvUsageProduct&, std::int32_t, const CKvString&, const CKvString&) override {}
    void Terminate() override {}
    [[nodiscard]] void* GetLogHandle() override { return nullptr; }
    void DisplayOptInOutDialog(void*) override {}
    void NewDataGroup(void*, const char*, const char*, const char*, std::uint32_t& group) override { group = 0; }
    void AddToGroup(void*, std::uint32_t, const char*, const char*) override {}
    void LogEvent(void*, const char*, const char*, const char*) override {}
};
