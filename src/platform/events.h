#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Lets pending window events run (the stop and cancel buttons of long loops).
void DoEvents();

// Starts a program from a command line; false when it could not be started.
bool Shell(const QString& commandLine);

// A timer whose interval 0 means stopped, like the Windows timer control.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);
    int Interval() const { return m_interval; }
    void setInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    bool isRunning() const { return m_timer.isActive(); }

signals:
    void timeout();  // the Timer event

private:
    void apply();
    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = true;
};
