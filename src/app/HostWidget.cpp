#include "app/HostWidget.h"

#include "app/KvosApp.h"

#include <QCoreApplication>

CKvHostWidget::CKvHostWidget(KvosApp& host, bool secondary) : m_host(host), m_secondary(secondary) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setAutoFillBackground(false);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
}

bool CKvHostWidget::event(QEvent* event) {
    if (m_host.HandleHostWidgetEvent(*this, *event)) return true;
    return QWidget::event(event);
}

bool CKvApplicationEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != QCoreApplication::instance()) return false;
    if (event->type() != QEvent::TabletEnterProximity && event->type() != QEvent::TabletLeaveProximity) return false;
    m_host.HandlePenProximity(event->type() == QEvent::TabletEnterProximity);
    return false;
}
