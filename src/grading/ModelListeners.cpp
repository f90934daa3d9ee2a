#include "grading/ModelListeners.h"

CKvGlobalListeners<IKvSharedDataListener>& SharedDataListeners() {
    static CKvGlobalListeners<IKvSharedDataListener> listeners;
    return listeners;
}

CKvGlobalListeners<IKvGradingListener>& GradingListeners() {
    static CKvGlobalListeners<IKvGradingListener> listeners;
    return listeners;
}

CKvGlobalListeners<IKvGradingListener>& LookLayerListeners() {
    static CKvGlobalListeners<IKvGradingListener> listeners;
    return listeners;
}

CKvGlobalListeners<IKvKeyframedGradingListener>& KeyframedGradingListeners() {
    static CKvGlobalListeners<IKvKeyframedGradingListener> listeners;
    return listeners;
}

void NotifyGradingListeners(const CKvGrading* grading) {
    GradingListeners().NotifyAll(&IKvGradingListener::OnGradingChanged, grading);
}
