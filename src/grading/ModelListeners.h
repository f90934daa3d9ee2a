#pragma once

#include "core/ListenerList.h"
#include "core/Mutex.h"
#include "core/RunTimeTypeInfo.h"

class CKvGrading;
class CKvGradingLayer;
class CKvKeyframedGrading;

/// Told about models that the compositing engines cache by identity: a grading layer whose payload was
/// replaced, and a grading layer or a grading that is going away. The identity is the object's type-info part; it is
/// only compared, never dereferenced after `OnObjectDestroyed` returns.
class IKvSharedDataListener {
public:
    virtual ~IKvSharedDataListener() = default;
    virtual void OnSharedDataChanged(const CKvRunTimeTypeInfo& object) = 0;
    virtual void OnObjectDestroyed(const CKvRunTimeTypeInfo& object) = 0;
};

/// Told when a grading changed (null: "something changed") or a look layer of the look panel did.
class IKvGradingListener {
public:
    virtual ~IKvGradingListener() = default;
    virtual void OnGradingChanged(const CKvGrading* grading) = 0;
};

/// Told when the data of one grading layer was changed directly (its mask modes, its opacity) by an editor.
class IKvLayerListener {
public:
    virtual ~IKvLayerListener() = default;
    virtual void OnLayerChanged(const CKvGradingLayer* layer) = 0;
};

/// Told when a keyframed grading is destroyed, so that views holding it by pointer let go of it.
class IKvKeyframedGradingListener {
public:
    virtual ~IKvKeyframedGradingListener() = default;
    virtual void OnModelDestroyed(const CKvKeyframedGrading& grading) = 0;
};

/// A process-wide list of listeners, guarded by its own mutex: layers die on render threads too, while the
/// engines register on the main thread.
template <class TListener>
class CKvGlobalListeners {
public:
    bool Add(TListener* listener) {
        CKvMutexLock lock(&m_mutex);
        return m_list.Add(listener);
    }
    bool Remove(const TListener* listener) {
        CKvMutexLock lock(&m_mutex);
        return m_list.Remove(listener);
    }
    template <class Operation, class... Arguments>
    void NotifyAll(Operation operation, const Arguments&... arguments) {
        CKvMutexLock lock(&m_mutex);
        m_list.NotifyAll(operation, arguments...);
    }

private:
    CKvMutex m_mutex;
    CKvListenerList<TListener> m_list;
};

/// The engines' list: told when a grading layer's payload is replaced and when a layer or a grading is destroyed.
[[nodiscard]] CKvGlobalListeners<IKvSharedDataListener>& SharedDataListeners();
/// The grading change list that `NotifyGradingListeners` calls.
[[nodiscard]] CKvGlobalListeners<IKvGradingListener>& GradingListeners();
/// The look panel's list of changed look layers and gradings.
[[nodiscard]] CKvGlobalListeners<IKvGradingListener>& LookLayerListeners();
[[nodiscard]] CKvGlobalListeners<IKvKeyframedGradingListener>& KeyframedGradingListeners();
/// The list that `NotifyLayerListeners` calls.
[[nodiscard]] CKvGlobalListeners<IKvLayerListener>& LayerListeners();

/// Calls every listener of the grading change list with the changed grading (null allowed).
void NotifyGradingListeners(const CKvGrading* grading);
/// Calls every listener of the layer list with the changed layer (null allowed).
void NotifyLayerListeners(const CKvGradingLayer* layer);
