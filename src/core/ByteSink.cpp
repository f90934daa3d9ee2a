#include "core/ByteSink.h"

#include "core/TextLayout.h"

bool CKvByteSink::WriteText(const CKvString& text, bool appendNewline) {
    CKvString copy(text);
    if (appendNewline) copy.Append("\n");
    ConvertLineEnds(copy, ELineEnds::CarriageReturn);
    return WriteAll(copy.GetText(), static_cast<std::uint64_t>(copy.GetLength()));
}
