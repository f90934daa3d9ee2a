#include "playback/display/ImageAnalysis.h"

CKvImageAnalysis& CKvImageAnalysis::FirstInstance() {
    static CKvImageAnalysis first;
    return first;
}

CKvImageAnalysis& CKvImageAnalysis::SecondInstance() {
    static CKvImageAnalysis second;
    return second;
}
