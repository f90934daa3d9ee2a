#include "grading/ModelListeners.h"

// The lists are never destroyed: gradings that static objects hold (the undo history among them) still notify
// while the program exits, after a function-local list would have gone.

CKvGlobalListeners<IKvSharedDataListener>& SharedDataListeners() {
    static auto* const listeners = new CKvGlobalListeners<IKvSharedDataListener>();
    return *listeners;
}

CKvGlobalListeners<IKvGradingListener>& GradingListeners() {
    static auto* const listeners = new CKvGlobalListeners<IKvGradingListener>();
    return *listeners;
}

CKvGlobalListeners<IKvGradingListener>& LookLayerListeners() {
    static auto* const listeners = new CKvGlobalListeners<IKvGradingListener>();
    return *listeners;
}

CKvGlobalListeners<IKvKeyframedGradingListener>& KeyframedGradingListeners() {
    static auto* const listeners = new CKvGlobalListeners<IKvKeyframedGradingListener>();
    return *listeners;
}

void NotifyGradingListeners(const CKvGrading* grading) {
    GradingListeners().NotifyAll(&IKvGradingListener::OnGradingChanged, grading);
}

CKvGlobalListeners<IKvLayerListener>& LayerListeners() {
    static auto* const listeners = new CKvGlobalListeners<IKvLayerListener>();
    return *listeners;
}

void NotifyLayerListeners(const CKvGradingLayer* layer) {
    LayerListeners().NotifyAll(&IKvLayerListener::OnLayerChanged, layer);
}
