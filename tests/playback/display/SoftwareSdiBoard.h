#pragma once

// An SDI board in software: it keeps everything the output hands it (configuration, presents read back from the
// render targets, ancillary records) and answers with a clock and query results the test controls.

#include <GL/gl.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "compositing/gl/GLRenderTarget.h"
#include "playback/display/SdiDevice.h"

class CSoftwareSdiBoard final : public IKvSdiDevice {
public:
    /// One present as the board saw it: the red byte of each field's picture (a whole frame repeats set A's).
    struct Shown {
        bool fields = false;
        bool dual = false;
        std::uint32_t field0 = 0, field1 = 0;
        std::uint32_t query = 0;
        std::vector<CKvSdiAncillaryRecord> ancillary;  ///< sent for this frame
        std::vector<std::uint32_t> probed;             ///< set A's stream 1 at `probes`, red in the lowest byte
        std::vector<std::uint32_t> probedSecond;       ///< and its stream 2 on a dual link
    };

    // What the test sets.
    bool present = true;
    bool videoExtensions = true;
    std::vector<SKvSdiDataFormatEntry> dataFormats{{6, 1}, {13, 1}, {9, 0}, {99, 1}};
    std::int32_t openCode = 0;
    std::int32_t configCode = 0;
    SKvSdiSyncStatus sync;
    bool frameLockCompatible = true;
    std::uint64_t clock = 1000;
    /// Pixels of set A read back with each present, in the target's rows (row 0 at the bottom).
    std::vector<std::pair<std::int32_t, std::int32_t>> probes;

    // What the board saw.
    std::vector<SKvSdiConfig> configs;
    std::vector<Shown> shown;
    int opens = 0, closes = 0, detections = 0, ancillaryInits = 0;
    bool bound = false;
    std::vector<CKvSdiAncillaryRecord> waiting;  ///< ancillary records for the next present

    /// The timed presents whose completion has arrived, by query.
    std::map<std::uint32_t, std::uint64_t> completions;
    std::vector<std::uint32_t> issuedQueries;

    [[nodiscard]] bool Probe() override { return present; }
    [[nodiscard]] bool EnumDataFormat(std::uint32_t index, SKvSdiDataFormatEntry& entry) override {
        if (index >= dataFormats.size()) return false;
        entry = dataFormats[index];
        return true;
    }
    [[nodiscard]] bool HasVideoOutputExtensions() override { return videoExtensions; }
    [[nodiscard]] std::int32_t Open() override {
        if (openCode == 0) ++opens;
        return openCode;
    }
    void CloseDevice() override { ++closes; }
    [[nodiscard]] std::int32_t IsRunning() override { return configs.empty() ? 0 : 1; }
    void Stop() override {}
    [[nodiscard]] std::uint32_t DetectSync() override {
        ++detections;
        return 0;
    }
    [[nodiscard]] SKvSdiSyncStatus GetSyncStatus() override { return sync; }
    [[nodiscard]] bool IsFrameLockCompatible(std::int32_t, std::int32_t) override { return frameLockCompatible; }
    [[nodiscard]] std::int32_t SetConfig(const SKvSdiConfig& config) override {
        configs.push_back(config);
        return configCode;
    }
    [[nodiscard]] bool BindVideoDevice(void*, bool bind) override {
        bound = bind;
        return true;
    }
    [[nodiscard]] std::uint64_t GetVideoClock() override { return clock; }
    void Present(const SKvSdiPresent& frame) override {
        Shown entry;
        entry.fields = frame.fields;
        entry.dual = frame.setA[1] != nullptr;
        entry.field0 = Red(frame.setA[0]);
        entry.field1 = frame.fields ? Red(frame.setB[0]) : entry.field0;
        entry.query = frame.query;
        entry.ancillary.swap(waiting);
        for (const auto& [x, y] : probes) entry.probed.push_back(Pixel(frame.setA[0], x, y));
        if (frame.setA[1])
            for (const auto& [x, y] : probes) entry.probedSecond.push_back(Pixel(frame.setA[1], x, y));
        if (frame.query) issuedQueries.push_back(frame.query);
        shown.push_back(entry);
    }
    [[nodiscard]] std::uint32_t CreateQuery() override { return ++m_nextQuery; }
    void DeleteQuery(std::uint32_t query) override { completions.erase(query); }
    [[nodiscard]] bool GetQueryResult(std::uint32_t query, std::uint64_t& completion) override {
        const auto found = completions.find(query);
        if (found == completions.end()) return false;
        completion = found->second;
        completions.erase(found);
        return true;
    }
    [[nodiscard]] bool InitializeAncillary() override {
        ++ancillaryInits;
        return true;
    }
    void ReleaseAncillary() override {}
    void SendAncillary(const CKvSdiAncillaryRecord& record) override { waiting.push_back(record); }

    /// Every timed present issued so far has been shown at `time`.
    void CompleteAll(std::uint64_t time) {
        for (std::uint32_t query : issuedQueries) completions[query] = time;
        issuedQueries.clear();
    }

    /// The pictures of every field sent so far, in order.
    [[nodiscard]] std::vector<std::uint32_t> FieldStream() const {
        std::vector<std::uint32_t> stream;
        for (const Shown& entry : shown) {
            stream.push_back(entry.field0);
            stream.push_back(entry.field1);
        }
        return stream;
    }

private:
    /// The colour bytes of one pixel, red in the lowest.
    static std::uint32_t Pixel(CKvGLRenderTarget* target, std::int32_t x, std::int32_t y) {
        if (!target) return 0;
        target->Bind();
        std::uint8_t rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        target->Unbind();
        return rgba[0] | std::uint32_t(rgba[1]) << 8 | std::uint32_t(rgba[2]) << 16;
    }
    /// The red byte of the target's bottom-left pixel.
    static std::uint32_t Red(CKvGLRenderTarget* target) { return Pixel(target, 0, 0) & 0xFF; }

    std::uint32_t m_nextQuery = 0;
};
