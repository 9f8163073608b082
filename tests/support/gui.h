#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <functional>

#include "events.h"

// Finds a control by its objectName under root (root itself included).
template <class T>
T* findControl(QObject* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) {
        if (auto* t = qobject_cast<T*>(root)) return t;
    }
    return root->findChild<T*>(name);
}

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The working-file fixtures (Windows byte format) and other test data.
QString fixturePath(const QString& relative);
// The temporary HOME of this test process.
QString testHome();
