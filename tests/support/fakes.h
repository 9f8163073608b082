#pragma once

#include <QHash>
#include <QStringList>

#include "inet.h"
#include "pageview.h"

// A page view that records what it was asked and reports what the test says.
class FakePageView : public PageView {
    Q_OBJECT
public:
    explicit FakePageView(QWidget* parent = nullptr) : PageView(parent) {}

    void Navigate(const QString& address) override { calls << "Navigate:" + address; m_url = address; }
    void GoBack() override { calls << "GoBack"; }
    void GoForward() override { calls << "GoForward"; }
    void GoSearch() override { calls << "GoSearch"; }
    void Refresh() override { calls << "Refresh"; }
    // As the real view: a stopped load is no longer busy.
    void Stop() override {
        calls << "Stop";
        busy = false;
    }
    QString LocationURL() const override { return m_url; }
    QString LocationName() const override { return m_name; }
    bool Busy() const override { return busy; }

    // Plays a finished load: NavigateComplete2, then DownloadComplete.
    void finishLoad(const QString& url, const QString& title) {
        busy = false;
        m_url = url;
        m_name = title;
        emit NavigateComplete2(url);
        emit DownloadComplete();
    }
    void setLocation(const QString& url, const QString& title) { m_url = url; m_name = title; }
    // Plays the start of a load and a progress report during it.
    void beginLoad() {
        busy = true;
        emit DownloadBegin();
    }
    void progress(int percent) { emit ProgressChange(percent); }

    QStringList calls;
    bool busy = false;

private:
    QString m_url;
    QString m_name;
};

// A transfer control that answers from a table and records the addresses asked.
class FakeInet : public Inet {
    Q_OBJECT
public:
    explicit FakeInet(QObject* parent = nullptr) : Inet(parent) {}
    QString OpenURL(const QString& url) override { requested << url; return QString::fromUtf8(bodies.value(url)); }
    QByteArray OpenURL(const QString& url, int) override { requested << url; return bodies.value(url); }
    bool OpenURLToFile(const QString& url, QIODevice* out) override {
        const QByteArray body = OpenURL(url, 1);
        return out->write(body) == body.size();
    }

    QHash<QString, QByteArray> bodies;
    QStringList requested;
};

// Installs the stand-ins as the factories' products for its lifetime.
// The last created instances are kept in lastPageView / lastInet.
class FakeFactories {
public:
    FakeFactories();
    ~FakeFactories();
    FakePageView* lastPageView = nullptr;
    FakeInet* lastInet = nullptr;
    QList<FakePageView*> pageViews;
    QList<FakeInet*> inets;
};
