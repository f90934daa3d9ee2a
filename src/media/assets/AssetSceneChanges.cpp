// The asset's scene-change data: measures, thresholds, cut flags and their ".scenechanges" file.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "core/Dictionary.h"
#include "core/FileSystem.h"
#include "core/XMLReader.h"
#include "media/assets/Asset.h"
#include "media/cache/FrameCacheEntry.h"
#include "media/cache/FrameKey.h"
#include "media/cache/IFrameCache.h"
#include "media/scenes/SceneChangeData.h"
#include "platform/FileIo.h"

namespace {

constexpr std::int32_t kThresholdReach = 10;  // frames on either side that a threshold averages
constexpr double kThresholdFloor = 256.0;     // no threshold lies below: small changes of a still picture
constexpr std::uint32_t kReadAhead = 10;      // frames requested ahead of the one measured

std::string_view Trimmed(std::string_view text) {
    constexpr std::string_view space = "\n\t \r";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

template <typename Each>
void ForEachItem(std::string_view text, char separator, Each each) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        each(Trimmed(text.substr(start, end - start)));
        start = end + 1;
    }
}

bool ParseFlag(std::string_view text, bool& flag) {
    for (const char* yes : {"1", "true", "on", "yes"})
        if (text == yes) return flag = true;
    for (const char* no : {"0", "false", "off", "no"})
        if (text == no) return !(flag = false);
    return false;
}

void AppendDouble(std::string& out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;  // shortest form that reads back exactly
    out.append(text, end);
}

}  // namespace

std::uint32_t CKvAsset::SceneFrameCount() const {
    const std::int32_t count = GetFrameCount();
    return count <= 0 || count == kUnlimited ? 0u : static_cast<std::uint32_t>(count);
}

bool CKvAsset::LoadSceneChanges() {
    const std::uint32_t count = SceneFrameCount();
    if (count == 0) return false;
    if (m_scenes.measures.size() == count) return true;
    m_scenes.measures.assign(count, 0.0);
    m_scenes.cuts.assign(count, 0);
    m_scenes.thresholds.clear();
    m_scenes.largest = 0.0;
    const CKvString source = m_path;
    const std::size_t bar = std::string_view(source.GetText()).find('|');
    m_scenes.path =
        bar == std::string_view::npos ? source : CKvString(std::string_view(source.GetText()).substr(0, bar));
    m_scenes.path += ".scenechanges";
    if (!FileExists(m_scenes.path, false)) return true;

    CKvXMLReader reader;
    if (!reader.Open(m_scenes.path, true)) return false;
    try {
        reader.NextElement();
        if (reader.IsAtEnd() || reader.GetTagName() != "SceneChanges") return true;
        while (reader.NextElement() == false || reader.GetDepth() > 0) {
            if (reader.IsAtEnd()) break;
            if (reader.GetDepth() != 2) continue;
            const CKvString tag = reader.GetTagName();
            const std::string_view value = reader.GetValue() ? reader.GetValue() : "";
            if (tag == "threshold") {
                // Kept so that a sensitivity chosen by hand comes back with the cuts it gave.
                double factor = 0.0;
                const std::string_view item = Trimmed(value);
                const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), factor);
                if (error == std::errc() && end == item.data() + item.size() && factor > 0.0) m_scenes.factor = factor;
            } else if (tag == "manual") {
                (void)ParseFlag(Trimmed(value), m_scenes.editedByHand);
            } else if (tag == "cuts") {
                ForEachItem(value, ',', [&](std::string_view item) {
                    std::uint32_t index = 0;
                    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), index);
                    if (error == std::errc() && end == item.data() + item.size() && index < count)
                        m_scenes.cuts[index] = 1;
                });
            } else if (tag == "data") {
                std::uint32_t index = 0;
                ForEachItem(value, ';', [&](std::string_view item) {
                    if (index >= count || item.empty()) return;
                    double measure = 0.0;
                    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), measure);
                    if (error == std::errc() && end == item.data() + item.size()) {
                        m_scenes.measures[index] = measure;
                        m_scenes.largest = std::max(m_scenes.largest, measure);
                    }
                    ++index;
                });
            }
        }
    } catch (const CKvXMLParseError&) {
        // A damaged file keeps what was read before the fault.
    }
    return true;
}

bool CKvAsset::SaveSceneChanges(CKvString* error) const {
    if (m_scenes.path.IsEmpty()) {
        if (error) *error = "No scene change data is held for " + m_path;
        return false;
    }
    std::string text = "<?xml version=\"1.0\" ?>\n<SceneChanges>\n  <manual>";
    text += m_scenes.editedByHand ? "1" : "0";
    text += "</manual>\n  <threshold>";
    AppendDouble(text, m_scenes.factor);
    text += "</threshold>\n  <cuts>";
    bool first = true;
    for (std::size_t i = 0; i < m_scenes.cuts.size(); ++i) {
        if (!m_scenes.cuts[i]) continue;
        if (!first) text += ',';
        text += std::to_string(i);
        first = false;
    }
    text += "</cuts>\n  <data>";
    for (std::size_t i = 0; i < m_scenes.measures.size(); ++i) {
        if (i) text += ';';
        AppendDouble(text, m_scenes.measures[i]);
    }
    text += "</data>\n</SceneChanges>\n";
    const platform::Status status = platform::ReplaceFile(m_scenes.path.GetText(), text);
    if (!status && error) *error = CKvString(status.message);
    return status.Ok();
}

void CKvAsset::ComputeThresholds() {
    const auto count = static_cast<std::int32_t>(m_scenes.measures.size());
    m_scenes.thresholds.assign(m_scenes.measures.size(), 0.0);
    for (std::int32_t i = 0; i < count; ++i) {
        double sum = 0.0, weights = 0.0;
        const std::int32_t last = std::min(count, i + kThresholdReach + 1);
        for (std::int32_t k = i - std::min(i, kThresholdReach); k < last; ++k) {
            if (k == i) continue;
            const double weight = kThresholdReach + 1 - std::abs(k - i);
            sum += weight * m_scenes.measures[static_cast<std::size_t>(k)];
            weights += weight;
        }
        const double mean = weights > 1e-9 ? sum / weights : sum;
        m_scenes.thresholds[static_cast<std::size_t>(i)] = std::max(kThresholdFloor, mean * m_scenes.factor);
    }
}

bool CKvAsset::PrepareThresholds() {
    if (m_scenes.measures.empty()) return false;
    if (m_scenes.thresholds.size() != m_scenes.measures.size()) ComputeThresholds();
    return true;
}

void CKvAsset::RecomputeCuts() {
    if (!PrepareThresholds()) return;
    for (std::size_t i = 0; i < m_scenes.measures.size(); ++i)
        m_scenes.cuts[i] = m_scenes.measures[i] > m_scenes.thresholds[i] ? 1 : 0;
    m_scenes.editedByHand = false;
}

void CKvAsset::SetCut(std::int32_t index, bool cut) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_scenes.cuts.size()) return;
    m_scenes.cuts[static_cast<std::size_t>(index)] = cut ? 1 : 0;
    m_scenes.editedByHand = true;
}

void CKvAsset::SetSceneThreshold(double factor) {
    if (factor == m_scenes.factor) return;
    m_scenes.factor = factor;
    if (m_scenes.measures.empty()) return;
    ComputeThresholds();
    RecomputeCuts();
}

double CKvAsset::GetSceneMeasure(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_scenes.measures.size()) return 0.0;
    return m_scenes.measures[static_cast<std::size_t>(index)];
}

double CKvAsset::GetThreshold(std::int32_t index) {
    if (!PrepareThresholds() || index < 0 || static_cast<std::size_t>(index) >= m_scenes.thresholds.size())
        return m_scenes.largest + 1.0;
    return m_scenes.thresholds[static_cast<std::size_t>(index)];
}

bool CKvAsset::IsCut(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_scenes.cuts.size()) return false;
    return index == 0 || m_scenes.cuts[static_cast<std::size_t>(index)] != 0;
}

std::int32_t CKvAsset::NextCut(std::int32_t index) const {
    const auto count = static_cast<std::int32_t>(m_scenes.cuts.size());
    for (std::int32_t i = std::max(index + 1, 0); i < count; ++i)
        if (IsCut(i)) return i;
    return -1;
}

std::int32_t CKvAsset::PreviousCut(std::int32_t index) const {
    const auto count = static_cast<std::int32_t>(m_scenes.cuts.size());
    if (index <= 0 || index > count || count == 0) return -1;
    for (std::int32_t i = index - 1; i > 0; --i)
        if (IsCut(i)) return i;
    return 0;
}

CKvString CKvAsset::SceneFrameKey(std::uint32_t index) const {
    if (m_kind == EAssetKind::VideoFile) {
        CKvString key;
        key.Format("%s%s::%u%s", kVideoKeyPrefix, m_path.GetText(), index, kRgbOnlyDecoration);
        return key;
    }
    const CKvReelSequence* entry = m_reel ? m_reel->GetSequence(index) : nullptr;
    return entry ? entry->GetPath() + kRgbOnlyDecoration : CKvString();
}

bool CKvAsset::DetectSceneChanges(IKvFrameCache& cache, IKvProgress* progress, bool deleteOldFile) {
    if (deleteOldFile && !m_scenes.path.IsEmpty() && FileExists(m_scenes.path, false)) (void)DeleteFile(m_scenes.path);
    if (!LoadSceneChanges() || !PrepareThresholds()) return false;
    const auto count = static_cast<std::uint32_t>(m_scenes.measures.size());
    CKvSceneChangeData data;
    if (!data.Allocate(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::uint32_t ahead = 0; ahead < kReadAhead && i + ahead < count; ++ahead) {
            const CKvString key = SceneFrameKey(i + ahead);
            if (!key.IsEmpty()) (void)cache.Request(key, static_cast<std::int32_t>(ahead), kNoCachePosition, nullptr);
        }
        cache.NextRound();
        const CKvString key = SceneFrameKey(i);
        if (key.IsEmpty()) return false;
        for (;;) {
            const std::uint64_t seen = cache.GetLoadCount();
            bool noPicture = false;
            CKvString error;
            CKvFrameCacheEntry* entry = cache.Lock(key, kNoCachePosition, noPicture, error, nullptr);
            if (entry) {
                const CKvFrameBuffer* frame = entry->GetFrame();
                const bool usable = frame && !noPicture && error.IsEmpty();
                if (usable) data.Detect(*frame);
                (void)cache.Unlock(key);
                if (!usable) return false;
                break;
            }
            if (noPicture || !error.IsEmpty()) return false;
            if (progress && progress->IsAborted()) return false;
            cache.WaitForLoad(seen, std::chrono::milliseconds(50));
        }
        if (progress) {
            if (count > 1) progress->SetProgress(static_cast<double>(i) / (count - 1));
            const CKvString format =
                CKvDictionary::Instance().Translate("$$$/SceneChange/ProgressBar/Frame=Frame %d of %d");
            CKvString text;
            text.Format(format.GetText(), static_cast<int>(i + 1), static_cast<int>(count));
            progress->SetText(text);
            if (progress->IsAborted()) return false;
        }
    }
    m_scenes.largest = data.GetMaximum();
    for (std::uint32_t i = 0; i < count; ++i) m_scenes.measures[i] = data.GetMeasure(i);
    ComputeThresholds();
    RecomputeCuts();
    return true;
}
