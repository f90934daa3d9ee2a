#include "media/reels/ReelMetadata.h"

#include <algorithm>

#include "media/reels/ReelTimeCode.h"

#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/XMLParseError.h"
#include "core/XMLReader.h"
#include "core/settings/Property.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"

namespace {

// The path of a sequence or reel up to its first '|': every part made by `Split` shares its parent's files.
CKvString StripPathSuffix(const CKvString& path) {
    const int bar = path.FindChar('|');
    return bar < 0 ? path : path.Left(bar);
}

// The take information that a frame's source properties show, in this order.
// Builds the "Grading" elements of every tree; made on first use and kept until exit.
CKvGrading& GradingPrototype() {
    static CKvGrading* const prototype = [] {
        auto grading = MakeRef<CKvGrading>();
        grading->AddRef();
        return grading.Get();
    }();
    return *prototype;
}

// The reel's mask as an object of its tree: a "Mask" element that holds the mask's own XML.
class CReelMaskObject : public CKvSharedObject, public IKvSettingsObject {
public:
    explicit CReelMaskObject(CKvRef<CKvMask> mask) : m_mask(std::move(mask)) {}
    void WriteXml(CKvString& out, std::uint32_t indent) const override {
        const CKvString blanks(std::string(indent, ' '));
        out += blanks + "<Mask>\n";
        m_mask->WriteXml(out, indent + 2, true);
        out += blanks + "</Mask>\n";
    }
    [[nodiscard]] CKvSettingsObjectPtr Clone() const override {
        return CKvSettingsObjectPtr(new CReelMaskObject(MakeRef<CKvMask>(*m_mask)));
    }
    void Release() override { CKvSharedObject::Release(); }
    [[nodiscard]] CKvMask* GetMask() const { return m_mask.Get(); }

private:
    CKvRef<CKvMask> m_mask;
};

class CReelMaskFactory : public IKvSettingsObjectFactory {
public:
    [[nodiscard]] CKvSettingsObjectPtr CreateFromXml(CKvXMLReader& reader) override {
        std::unique_ptr<CKvError> error;
        CKvRef<CKvMask> mask = CKvMask::ReadXml(reader, error);
        if (!mask) return nullptr;
        return CKvSettingsObjectPtr(new CReelMaskObject(std::move(mask)));
    }
};

CReelMaskFactory& MaskFactory() {
    static CReelMaskFactory factory;
    return factory;
}

// One reference of the grading, for a store to hold.
CKvSettingsObjectPtr StoreReference(CKvGrading& grading) {
    grading.AddRef();
    return CKvSettingsObjectPtr(&grading);
}

constexpr const char* kTakeFields[] = {"Scene", "Take", "CameraID", "LabReel", "CameraReel", "ShootDate", "Notes"};

}  // namespace

CKvString CKvReel::GetMetadataFilePath() const {
    if (m_isFolderReel) {
        CKvString folder = GetFolder(m_path);
        if (folder.EndsWith("/") && folder.GetLength() > 1) folder.RemoveRight(1);
        return folder + (m_isSubtree ? ".subtree" : ".dir") + ".reel";
    }
    return StripPathSuffix(m_path) + ".reel";
}

CKvString CKvReel::FrameKey(CKvReelSequence* entry) const {
    CKvString key;
    key.Format("Frame%d", entry->GetFrameNumber());
    return key;
}

CKvReel::Section* CKvReel::MakeSection(const CKvString& name, const CKvString& sequencePath) {
    auto section = std::make_unique<Section>();
    section->name = name;
    section->sequencePath = sequencePath;
    section->view = std::make_unique<CKvSettingsSection>(*m_metadata, name);
    m_sections.push_back(std::move(section));
    return m_sections.back().get();
}

IKvSettings* CKvReel::NodeFor(const CKvString& sequencePath, bool& isNew) {
    isNew = false;
    if (!m_isFolderReel) return m_metadata.get();
    for (const auto& section : m_sections) {
        if (section->sequencePath == sequencePath) return section->view.get();
    }
    // A sequence that the file does not know gets the next free section number and records its path, so that
    // its keys are found again after the tree has been written and read back.
    std::uint32_t number = 1;
    for (;; ++number) {
        if (m_metadata->GetString(CKvString("Sequence") + CKvString::FromUInt(number) + ".Path", "").IsEmpty()) break;
    }
    const CKvString name = CKvString("Sequence") + CKvString::FromUInt(number);
    m_metadata->Set(name + ".Path", sequencePath);
    isNew = true;
    return MakeSection(name, sequencePath)->view.get();
}

IKvSettings* CKvReel::GetMetadataTree(CKvReelSequence* entry) {
    CKvMutexLock lock(m_mutex.get());
    bool treeIsNew = false;
    if (!m_metadata) {
        m_metadata = std::make_unique<CKvReelMetadata>(GetMetadataFilePath());
        m_metadata->RegisterObjectFactory("Grading", &GradingPrototype());
        m_metadata->RegisterObjectFactory("Mask", &MaskFactory());
        const bool loaded = FileExists(m_metadata->GetFilePath(), false) && m_metadata->Load();
        if (loaded) {
            if (m_isFolderReel) {
                for (std::uint32_t k = 1;; ++k) {
                    const CKvString name = CKvString("Sequence") + CKvString::FromUInt(k);
                    const CKvString path = m_metadata->GetString(name + ".Path", "");
                    if (path.IsEmpty()) break;
                    bool known = false;
                    for (const auto& section : m_sections) known = known || section->sequencePath == path;
                    if (!known) MakeSection(name, path);
                }
            }
            SortSequences();
            for (const auto& each : m_entriesByPath) {
                IKvSettings* node = GetMetadataTree(each.get());
                if (!node) continue;
                const CKvString key = FrameKey(each.get());
                const CKvString slateText = node->GetString(key + ".Slate.TimeCode", "");
                const CKvString atText = node->GetString(key + ".Slate.AtFrame", "");
                std::int32_t atFrame = 0;
                if (slateText.IsEmpty() || !atText.ToInt(atFrame)) continue;
                const CKvTimeCode slate = CKvTimeCode::FromText(slateText);
                if (slate.IsValid()) SetSlate(each.get(), slate, atFrame);
            }
        }
        treeIsNew = true;
    }
    if (!entry) return m_metadata.get();
    bool isNew = false;
    IKvSettings* node = NodeFor(entry->GetSequencePath(), isNew);
    if (isNew || (treeIsNew && !m_isFolderReel)) MergeLegacyFiles(*node, entry, entry->GetSequencePath());
    return node;
}

void CKvReel::MergeLegacyFiles(IKvSettings& node, CKvReelSequence* entry, const CKvString& sequencePath) {
    const CKvString metaPath = StripPathSuffix(sequencePath) + ".meta";
    if (FileExists(metaPath, false)) {
        CKvSettings legacy(metaPath, "values", true);
        if (legacy.Load()) {
            m_importedMetaFiles.push_back(metaPath);
            for (std::uint32_t i = 0; i < legacy.GetCount(); ++i) {
                const CKvString* name = legacy.GetPropertyName(i);
                const CKvProperty* property = legacy.GetPropertyAt(i);
                if (name && property) node.Set(*name, *property);
            }
        }
    }
    MergeReelInfo(node, entry, sequencePath);
}

void CKvReel::MergeReelInfo(IKvSettings& node, CKvReelSequence* entry, const CKvString& sequencePath) {
    std::int32_t first = 0;
    if (!node.GetString("FirstFrameNo", "").ToInt(first)) {
        if (!entry) return;
        CKvMutexLock lock(m_mutex.get());
        std::int32_t at = FindSequence(entry->GetPath());
        if (at < 0) return;
        while (at > 0 && IsSameFilePath(m_entriesByPath[at - 1]->GetSequencePath(), sequencePath)) --at;
        first = m_entriesByPath[at]->GetFrameNumber();
        node.Set("FirstFrameNo", first);
    }
    const CKvString infoPath = StripPathSuffix(sequencePath) + ".ReelInfo";
    if (!FileExists(infoPath, false)) return;
    CKvXMLReader reader;
    if (!reader.Open(infoPath, true)) return;
    try {
        if (reader.NextElement() || reader.IsAtEnd()) return;  // the root element
        while (!reader.NextElement() && !reader.IsAtEnd()) {
            if (!reader.GetTagName().EqualsNoCase("keyframe")) {
                if (!reader.SkipElement()) return;
                continue;
            }
            CKvString time;
            CKvString take;
            while (!reader.NextElement() && !reader.IsAtEnd()) {
                if (reader.GetTagName().EqualsNoCase("time")) time = reader.Text();
                if (reader.GetTagName().EqualsNoCase("take")) take = reader.Text();
                if (!reader.SkipElement()) return;
            }
            std::uint32_t t = 0;
            if (!time.ToUInt(t)) continue;
            const std::int64_t frame = static_cast<std::int64_t>(first) + t;
            if (frame > INT32_MAX) continue;
            CKvString key;
            key.Format("Frame%lld", static_cast<long long>(frame));
            if (node.GetString(key + ".Keyframe", "").IsEmpty()) m_metadata->SetModified(true);
            node.Set(key + ".Keyframe", "1");
            std::uint32_t takeNumber = 0;
            if (take.ToUInt(takeNumber) && node.GetString(key + ".Take", "").IsEmpty())
                node.Set(key + ".Take", takeNumber);
        }
    } catch (const CKvXMLParseError&) {
        // A malformed take list adds what was read before the fault.
    }
}

void CKvReel::ApplyReelInfoFiles() {
    CKvMutexLock lock(m_mutex.get());
    IKvSettings* tree = GetMetadataTree(nullptr);
    if (!tree) return;
    if (!m_isFolderReel) {
        MergeReelInfo(*tree, m_entriesByPath.empty() ? nullptr : GetSequence(0), StripPathSuffix(m_path));
        return;
    }
    for (const auto& section : m_sections) MergeReelInfo(*section->view, nullptr, section->sequencePath);
}

CKvProperty* CKvReel::GetMetadataValue(CKvReelSequence* entry, const CKvString& key) {
    CKvMutexLock lock(m_mutex.get());
    IKvSettings* node = GetMetadataTree(entry);
    return node ? node->FindProperty(key) : nullptr;
}

CKvProperty* CKvReel::SetMetadataValue(CKvReelSequence* entry, const CKvString& key) {
    CKvMutexLock lock(m_mutex.get());
    IKvSettings* node = GetMetadataTree(entry);
    if (!node) return nullptr;
    if (!node->FindProperty(key)) node->Set(key, CKvString());
    m_metadata->SetModified(true);
    return node->FindProperty(key);
}

IKvSettingsObject* CKvReel::GetMetadataBinary(CKvReelSequence* entry, const CKvString& name) {
    CKvMutexLock lock(m_mutex.get());
    IKvSettings* node = GetMetadataTree(entry);
    return node ? node->FindObject(name) : nullptr;
}

void CKvReel::AssignKeyframes() {
    CKvMutexLock lock(m_mutex.get());
    if (m_keyframesAssigned) return;
    SortSequences();
    std::int32_t groupStart = 0;
    for (std::size_t i = 0; i < m_entriesByPath.size(); ++i) {
        CKvReelSequence* entry = m_entriesByPath[i].get();
        bool starts = i == 0;
        if (!starts) {
            IKvSettings* node = GetMetadataTree(entry);
            starts = node && node->GetBool(FrameKey(entry) + ".Keyframe", false);
        }
        if (starts) groupStart = static_cast<std::int32_t>(i);
        entry->SetKeyframe(starts, groupStart);
    }
    m_keyframesAssigned = true;
}

bool CKvReel::AddKeyframe(CKvReelSequence* entry) {
    CKvMutexLock lock(m_mutex.get());
    IKvSettings* node = GetMetadataTree(entry);
    if (!node) return false;
    const CKvString key = FrameKey(entry) + ".Keyframe";
    if (node->GetBool(key, false)) return false;
    node->Set(key, true);
    m_metadata->SetModified(true);
    Invalidate(false);
    AssignKeyframes();
    for (std::size_t i = static_cast<std::size_t>(entry->GetKeyframeIndex()); i < m_entriesByPath.size(); ++i) {
        CKvReelSequence* member = m_entriesByPath[i].get();
        if (i > static_cast<std::size_t>(entry->GetKeyframeIndex()) && member->IsKeyframe()) break;
        member->ClearRelativeTimeCode();
    }
    return true;
}

bool CKvReel::RemoveKeyframe(CKvReelSequence* entry) {
    CKvMutexLock lock(m_mutex.get());
    AssignKeyframes();
    if (entry->GetKeyframeIndex() == 0) return false;
    CKvReelSequence* head = m_entriesByPath[static_cast<std::size_t>(entry->GetKeyframeIndex())].get();
    IKvSettings* node = GetMetadataTree(head);
    if (!node || !node->GetBool(FrameKey(head) + ".Keyframe", false)) return false;
    // Every key of that frame goes: in a folder reel inside the section's prefix.
    CKvString prefix = FrameKey(head) + ".";
    for (const auto& section : m_sections) {
        if (section->view.get() == node) prefix = section->name + "." + prefix;
    }
    for (std::uint32_t i = m_metadata->GetCount(); i-- > 0;) {
        const CKvString* name = m_metadata->GetPropertyName(i);
        if (name && name->StartsWith(prefix, false)) (void)m_metadata->DetachPropertyAt(i);
    }
    (void)m_metadata->DetachObject(prefix + "Grading");
    m_metadata->SetModified(true);
    Invalidate(false);
    AssignKeyframes();
    // The merged group takes its time codes from its own slate again, or has none.
    CKvReelSequence* merged = m_entriesByPath[static_cast<std::size_t>(head->GetKeyframeIndex())].get();
    IKvSettings* mergedNode = GetMetadataTree(merged);
    const CKvString mergedKey = FrameKey(merged);
    const CKvTimeCode slate = CKvTimeCode::FromText(mergedNode->GetString(mergedKey + ".Slate.TimeCode", ""));
    std::int32_t atFrame = 0;
    if (slate.IsValid() && mergedNode->GetString(mergedKey + ".Slate.AtFrame", "").ToInt(atFrame) &&
        !mergedNode->GetString(mergedKey + ".Slate.TimeCode", "").IsEmpty()) {
        SetSlate(merged, slate, atFrame);
    } else {
        for (std::size_t i = static_cast<std::size_t>(merged->GetKeyframeIndex()); i < m_entriesByPath.size(); ++i) {
            CKvReelSequence* member = m_entriesByPath[i].get();
            if (i > static_cast<std::size_t>(merged->GetKeyframeIndex()) && member->IsKeyframe()) break;
            member->ClearRelativeTimeCode();
        }
    }
    return true;
}

void CKvReel::CopyFrameMetadata(CKvReelSequence* from, CKvReelSequence* to) {
    CKvMutexLock lock(m_mutex.get());
    IKvSettings* source = GetMetadataTree(from);
    IKvSettings* target = GetMetadataTree(to);
    if (!source || !target) return;
    CKvString sourcePrefix = FrameKey(from) + ".";
    for (const auto& section : m_sections) {
        if (section->view.get() == source) sourcePrefix = section->name + "." + sourcePrefix;
    }
    bool copied = false;
    for (std::uint32_t i = 0; i < m_metadata->GetCount(); ++i) {
        const CKvString* name = m_metadata->GetPropertyName(i);
        if (!name || !name->StartsWith(sourcePrefix, false)) continue;
        const CKvString field = name->Mid(sourcePrefix.GetLength());
        if (field.FindChar('.') >= 0) continue;  // one level deep: not the slate
        const CKvProperty* property = m_metadata->GetPropertyAt(i);
        if (!property) continue;
        const CKvProperty copy(*property);
        target->Set(FrameKey(to) + "." + field, copy);
        copied = true;
    }
    if (copied) m_metadata->SetModified(true);
}

void CKvReel::UpdateCircleTakes(CKvReelSequence* entry, CKvMetadata& out) {
    CKvMutexLock lock(m_mutex.get());
    if (entry->HasRelativeTimeCode()) out.Add("Src.TimeCodeSlate", entry->GetRelativeTimeCode().Format(0));
    AssignKeyframes();
    const auto groupIndex = static_cast<std::size_t>(entry->GetKeyframeIndex());
    CKvReelSequence* head = groupIndex < m_entriesByPath.size() ? m_entriesByPath[groupIndex].get() : entry;
    IKvSettings* node = GetMetadataTree(head);
    if (!node) return;
    const CKvString prefix = FrameKey(head) + ".";
    for (const char* field : kTakeFields) {
        const CKvString value = node->GetString(prefix + field, "");
        if (!value.IsEmpty()) out.Add(CKvString("Src.") + field, value);
    }
    const CKvString circle = node->GetString(prefix + "CircleTake", "");
    if (!circle.IsEmpty()) {
        bool on = false;
        out.Add("Src.CircleTake", circle.ToBool(on) && on ? "Yes" : "No");
    }
}

CKvString CKvReel::GetSceneTake() {
    CKvMutexLock lock(m_mutex.get());
    const CKvGrading* current = m_grading->GetKeyframes().GetCurrent();
    if (!current || !m_metadata) return CKvString();
    AssignKeyframes();
    for (const auto& entry : m_entriesByPath) {
        if (!entry->IsKeyframe() && entry.get() != m_entriesByPath.front().get()) continue;
        IKvSettings* node = GetMetadataTree(entry.get());
        const CKvString prefix = FrameKey(entry.get()) + ".";
        if (!node || node->FindObject(prefix + "Grading") != current) continue;
        const CKvString scene = node->GetString(prefix + "Scene", "");
        const CKvString take = node->GetString(prefix + "Take", "");
        if (scene.IsEmpty() || take.IsEmpty()) return CKvString();
        return scene + "-" + take;
    }
    return CKvString();
}

void CKvReel::ReloadMetadata(bool drop) {
    CKvMutexLock lock(m_mutex.get());
    if (drop) {
        m_sections.clear();
        m_metadata.reset();
        Invalidate(false);
    }
    (void)GetMetadataTree(m_entriesByPath.empty() ? nullptr : GetSequence(0));
}

bool CKvReel::SaveMetadata() {
    CKvMutexLock lock(m_mutex.get());
    if (!m_metadata || !m_metadata->IsModified()) return true;
    if (!GetReelSettings().GetOrInitBool("Desktop.WriteReels", false)) return true;
    if (!m_metadata->Save(true)) return false;
    m_metadata->SetModified(false);
    for (const CKvString& path : m_importedMetaFiles) (void)DeleteFile(path);
    m_importedMetaFiles.clear();
    return true;
}

void CKvReel::CopyMetadataFrom(CKvReel& source) {
    m_metadata = std::make_unique<CKvReelMetadata>(source.m_metadata->GetFilePath());
    CKvReelMetadata& from = *source.m_metadata;
    for (std::uint32_t i = 0; i < from.GetCount(); ++i) {
        const CKvString* name = from.GetPropertyName(i);
        const CKvProperty* property = from.GetPropertyAt(i);
        if (name && property) m_metadata->Set(*name, *property);
    }
    m_metadata->RegisterObjectFactory("Grading", &GradingPrototype());
    m_metadata->RegisterObjectFactory("Mask", &MaskFactory());
    for (const auto& section : source.m_sections) MakeSection(section->name, section->sequencePath);
    // The attached objects, each cloned under its name: the gradings of the frames and the reel's mask.
    std::vector<CKvString> keys{"Mask"};
    for (const auto& entry : source.m_entriesByPath) {
        CKvString prefix;
        for (const auto& section : source.m_sections) {
            if (section->sequencePath == entry->GetSequencePath()) prefix = section->name + ".";
        }
        keys.push_back(prefix + source.FrameKey(entry.get()) + ".Grading");
    }
    for (const CKvString& key : keys) {
        if (const IKvSettingsObject* object = from.FindObject(key)) (void)m_metadata->SetObject(key, object->Clone());
    }
    m_metadata->SetModified(from.IsModified());
    m_importedMetaFiles = source.m_importedMetaFiles;
}

void CKvReel::LoadMetadata(int order) {
    CKvMutexLock lock(m_mutex.get());
    if (order < 0 || order > 2) return;
    if (m_metadataLoaded && order == m_metadataOrder) return;
    AssignKeyframes();
    std::vector<CKvReelSequence*> list;
    if (order == 0) {
        SortSequences();
        for (const auto& entry : m_entriesByPath) list.push_back(entry.get());
    } else if (order == 1) {
        SortFrames();
        list = m_entriesByFrame;
    } else {
        ScanTimeCodes();
        list = m_entriesByTimeCode;
    }
    CKvGradingKeyframes& keys = m_grading->MakeUnique();
    keys.Clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        CKvReelSequence* entry = list[i];
        if (i != 0 && !entry->IsKeyframe()) continue;
        IKvSettings* node = GetMetadataTree(entry);
        if (!node) continue;
        const CKvString key = FrameKey(entry) + ".Grading";
        auto* grading = dynamic_cast<CKvGrading*>(node->FindObject(key));
        if (!grading) {
            auto fresh = MakeRef<CKvGrading>();
            fresh->SetTween(false);
            grading = fresh.Get();
            (void)node->SetObject(key, StoreReference(*grading));
        }
        grading->SetTime(static_cast<double>(i));
        keys.Append(CKvRef<CKvGrading>::Retain(grading));
    }
    keys.SetFrame(keys.GetFrame());
    keys.Refresh();
    if (auto* held = dynamic_cast<CReelMaskObject*>(m_metadata->FindObject("Mask"))) {
        m_mask = CKvRef<CKvMask>::Retain(held->GetMask());
    } else {
        m_mask = MakeRef<CKvMask>();
        (void)m_metadata->SetObject("Mask", CKvSettingsObjectPtr(new CReelMaskObject(m_mask)));
    }
    m_metadataOrder = order;
    m_metadataLoaded = true;
}

CKvGrading* CKvReel::GetGradingForEntry(const CKvReelSequence* entry) const {
    CKvMutexLock lock(m_mutex.get());
    const CKvGradingKeyframes& keys = m_grading->GetKeyframes();
    if (!m_metadataLoaded || !entry || keys.GetCount() == 0) return keys.GetCurrent();
    std::ptrdiff_t position = -1;
    if (m_metadataOrder == 0) {
        const auto found = std::find_if(m_entriesByPath.begin(), m_entriesByPath.end(),
                                        [&](const auto& owned) { return owned.get() == entry; });
        if (found != m_entriesByPath.end()) position = found - m_entriesByPath.begin();
    } else {
        const std::vector<CKvReelSequence*>& list = m_metadataOrder == 1 ? m_entriesByFrame : m_entriesByTimeCode;
        const auto found = std::find(list.begin(), list.end(), entry);
        if (found != list.end()) position = found - list.begin();
    }
    if (position < 0) return keys.GetCurrent();
    // Keyframes are in time order; the first one serves the entries before it.
    CKvGrading* shown = keys.GetAt(0);
    for (std::uint32_t i = 1; i < keys.GetCount(); ++i) {
        if (keys.GetAt(i)->GetTime() > static_cast<double>(position)) break;
        shown = keys.GetAt(i);
    }
    return shown;
}

void CKvReel::SelectGradingNode(CKvGrading* grading) {
    CKvMutexLock lock(m_mutex.get());
    if (!grading) return;
    LoadMetadata(m_metadataOrder);
    const CKvGrading* current = m_grading->GetKeyframes().GetCurrent();
    // Every place of the tree that holds the current grading takes the new one.
    for (const auto& entry : m_entriesByPath) {
        if (!entry->IsKeyframe() && entry.get() != m_entriesByPath.front().get()) continue;
        IKvSettings* node = GetMetadataTree(entry.get());
        const CKvString key = FrameKey(entry.get()) + ".Grading";
        if (node && current && node->FindObject(key) == current) (void)node->SetObject(key, StoreReference(*grading));
    }
    m_grading->MakeUnique().SetGradingAtCurrent(CKvRef<CKvGrading>::Retain(grading));
    m_metadata->SetModified(true);
}

void CKvReel::SelectMaskNode(CKvMask* mask) {
    CKvMutexLock lock(m_mutex.get());
    if (!mask) return;
    LoadMetadata(m_metadataOrder);
    if (mask == m_mask.Get()) return;
    m_mask = CKvRef<CKvMask>::Retain(mask);
    (void)m_metadata->SetObject("Mask", CKvSettingsObjectPtr(new CReelMaskObject(m_mask)));
    // The tree differs from its file now: without this the new mask would be written only with another change.
    m_metadata->SetModified(true);
}
