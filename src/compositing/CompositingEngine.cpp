#include "compositing/CompositingEngine.h"

CKvString GetCompositionInputName(const CKvString& composition) {
    CKvString rest = composition;
    CKvString term;
    while (rest.NextToken(CKvString("|"), term))
        if (!term.IsEmpty() && term.GetAt(0) != '*' && term != CKvString("?")) return term;
    return CKvString("*rgb");
}
