#include "app/HostWidget.h"

#include "app/KvosApp.h"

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
