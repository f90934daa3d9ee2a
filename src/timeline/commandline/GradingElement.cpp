#include "timeline/commandline/GradingElement.h"

#include "core/FileSystem.h"
#include "core/Path.h"
#include "core/PathOps.h"
#include "grading/Grading.h"
#include "grading/KeyframedGrading.h"
#include "grading/Mask.h"

namespace {

// Writes text made at indent 0 line by line at the writer's depth.
void WriteLines(CKvXMLWriter& writer, const CKvString& text) {
    CKvString rest = text;
    CKvString line;
    int start = 0;
    while (start < rest.GetLength()) {
        int end = rest.FindChar('\n', start);
        if (end < 0) end = rest.GetLength();
        line = rest.Mid(start, end - start);
        line.Trim("\r");
        if (!line.IsEmpty()) writer.WriteLine(line);
        start = end + 1;
    }
}

bool WriteLook(CKvXMLWriter& writer, const CKvString& file) {
    CKvString text;
    if (!LoadFromFile(text, file, false)) return false;
    auto grading = MakeRef<CKvGrading>();
    CKvRef<CKvMask> mask;
    if (!grading->ReadLookFile(text, &mask, nullptr, true)) return false;
    CKvString name = GetFileName(file);
    name.Truncate(name.GetLength() - 5);  // ".look"
    auto keyframed = MakeRef<CKvKeyframedGrading>(grading);
    keyframed->SetName(name);
    CKvString body;
    keyframed->WriteXml(body, 0);  // the name, then the one keyframe
    WriteLines(writer, body);
    if (mask && !mask->HoldsNoShape()) {
        CKvXMLElementScope maskElement(writer, "mask");
        writer.WriteValue("name", name);
        CKvXMLElementScope data(writer, "data");
        CKvString maskText;
        mask->WriteXml(maskText, 0, true);
        WriteLines(writer, maskText);
    }
    return true;
}

void WriteLut(CKvXMLWriter& writer, const CKvString& name, const CKvString& file) {
    writer.WriteValue("name", name);
    CKvXMLElementScope keyframe(writer, "keyframe");
    writer.WriteValue("time", "0");
    writer.WriteValue("tween", "0");
    CKvXMLElementScope base(writer, "base");
    writer.WriteValue("visible", "1");
    CKvXMLElementScope sublayer(writer, "sublayer0");
    writer.WriteValue("opacity", "1");
    CKvXMLElementScope parameters(writer, "parameters");
    writer.WriteValue("BaseLUT", file);
}

}  // namespace

void KvWriteGradingElement(const CKvString& tag, const CKvString& name, CKvXMLWriter& writer, const CKvString& file) {
    if (file.IsEmpty()) return;
    CKvXMLElementScope element(writer, tag);
    if (GetFileExtension(file).EqualsNoCase(".look") && WriteLook(writer, file)) return;
    WriteLut(writer, name, file);
}

CKvString KvResolveCommandLineLut(const CKvString& path) {
    if (path.IsEmpty() || IsAbsolutePath(path)) return path;
    const CKvString inCurrent = MakeAbsolutePath(path, GetCurrentFolder());
    const bool bare = GetFolder(path).IsEmpty();
    if (!bare || FileExists(inCurrent, false)) return inCurrent;
    return path;
}
