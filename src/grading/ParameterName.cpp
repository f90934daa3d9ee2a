#include "grading/ParameterName.h"

CKvString NormalizeParameterName(const CKvString& name) {
    const int length = name.GetLength();
    if (length < 2 || name.GetAt(length - 2) != '.') return name;
    char component = 0;
    switch (name.GetAt(length - 1)) {
        case 'r':
        case 'R':
        case 'h':
        case 'H':
        case 'x':
        case 'X':
            component = 'X';
            break;
        case 'g':
        case 'G':
        case 'l':
        case 'L':
        case 'y':
        case 'Y':
            component = 'Y';
            break;
        case 'b':
        case 'B':
        case 's':
        case 'S':
        case 'z':
        case 'Z':
            component = 'Z';
            break;
        case 'a':
        case 'A':
        case 'w':
        case 'W':
            component = 'W';
            break;
        default:
            return name;
    }
    CKvString normal = name;
    normal.SetAt(length - 1, component);
    return normal;
}
