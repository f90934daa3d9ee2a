#pragma once

#include "core/String.h"

#include <array>
#include <cstdint>

class IKvSettings;

/// The 16-byte unique identifier of assets, reels, clips, timelines, render jobs and remote peers, with its
/// 8-4-4-4-12 text form. New identifiers are time-based (RFC 4122 version 1), made unique across workstations
/// by a 48-bit node: the first network adapter's address, else one kept in the user settings.
class CKvGuid {
public:
    /// The settings key of the node, an unsigned 64-bit value holding it in its low six bytes.
    static constexpr const char* kNodeIdKey = "System.GUID.NodeID";

    /// All zero.
    CKvGuid() = default;
    /// A copy takes the 16 bytes; its text is formatted anew when asked.
    CKvGuid(const CKvGuid& other)
        : m_data1(other.m_data1), m_data2(other.m_data2), m_data3(other.m_data3), m_data4(other.m_data4) {}
    CKvGuid& operator=(const CKvGuid& other);

    /// Lower-case "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"; or the text given to `FromText`, unchanged, until the
    /// identifier changes.
    [[nodiscard]] const CKvString& ToText() const;
    /// True when the text has all 11 hexadecimal groups (either case); the object is unchanged otherwise.
    [[nodiscard]] bool FromText(const CKvString& text);
    /// A new version-1 identifier. The first call of the process picks the node and stores it under
    /// `kNodeIdKey` in `userSettings`. Safe to call from any thread.
    void Generate(IKvSettings& userSettings);
    /// The same with the user settings of the process's environment.
    void Generate();

    /// The node of the first generation: the adapter address "00:1A:2B:3C:4D:5E" when given and not zero, else
    /// the node kept in the settings, else six random bytes; the one chosen is stored in the settings.
    [[nodiscard]] static std::array<std::uint8_t, 6> ChooseNode(const CKvString& adapterMac, IKvSettings& settings);
    /// The current UTC time in 100-nanosecond units since 1582-10-15 00:00.
    [[nodiscard]] static std::uint64_t Timestamp();

    [[nodiscard]] std::uint32_t GetData1() const { return m_data1; }
    [[nodiscard]] std::uint16_t GetData2() const { return m_data2; }
    [[nodiscard]] std::uint16_t GetData3() const { return m_data3; }
    [[nodiscard]] const std::array<std::uint8_t, 8>& GetData4() const { return m_data4; }

    friend bool operator==(const CKvGuid& a, const CKvGuid& b) {
        return a.m_data1 == b.m_data1 && a.m_data2 == b.m_data2 && a.m_data3 == b.m_data3 && a.m_data4 == b.m_data4;
    }

private:
    std::uint32_t m_data1 = 0;
    std::uint16_t m_data2 = 0;
    std::uint16_t m_data3 = 0;
    std::array<std::uint8_t, 8> m_data4{};
    mutable CKvString m_text;  // the cached text form
    mutable bool m_textValid = false;
};
