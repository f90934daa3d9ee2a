#pragma once

#include <QWidget>

class KvosApp;

/// A top-level window of the program: it draws nothing itself and hands every Qt event to the application host,
/// which turns input into the program's own events. The main and the secondary window are of this kind.
class CKvHostWidget : public QWidget {
public:
    CKvHostWidget(KvosApp& host, bool secondary);

    [[nodiscard]] bool IsSecondary() const { return m_secondary; }

protected:
    bool event(QEvent* event) override;

private:
    KvosApp& m_host;
    const bool m_secondary;
};

/// Qt's events for the whole application that the host hears: the tablet pen coming near and leaving, which Qt
/// gives the application rather than a window.
class CKvApplicationEventFilter : public QObject {
public:
    explicit CKvApplicationEventFilter(KvosApp& host) : m_host(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KvosApp& m_host;
};
