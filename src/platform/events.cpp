/*
 * Wraps Qt's event loop, detached process start and QTimer. Timer keeps the interval and the
 * enabled flag itself and re-applies both after each change.
 */
#include "events.h"

#include <QCoreApplication>
#include <QProcess>

void DoEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool Shell(const QString& commandLine) {
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty()) return false;
    const QString program = args.takeFirst();
    return QProcess::startDetached(program, args);
}

Timer::Timer(QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
}

void Timer::setInterval(int ms) {
    // A negative interval is clamped to 0, which stops the timer.
    m_interval = ms < 0 ? 0 : ms;
    apply();
}

void Timer::setEnabled(bool on) {
    m_enabled = on;
    apply();
}

void Timer::apply() {
    if (m_enabled && m_interval > 0) {
        m_timer.start(m_interval);
    } else {
        m_timer.stop();
    }
}
