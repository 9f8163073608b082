#pragma once

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

#include "fakes.h"
#include "inet.h"
#include "program.h"

// The main window as the other windows see it: a real transfer control, a
// page view stand-in, and a record of what it was asked to do.
class StandInBrowser : public QWidget, public BrowserApi {
public:
    // showsItself: Show() also makes the stand-in visible, as the real one does.
    explicit StandInBrowser(bool showsItself = false)
        : QWidget(nullptr, Qt::Window), m_showsItself(showsItself) {
        setObjectName(QStringLiteral("Frm_Browser"));
        Inet1 = new Inet(this);
        view = new FakePageView(this);
        view->setLocation(QStringLiteral("about:blank"), QStringLiteral("表示中のページ"));
    }

    QWidget* window() override { return this; }
    Inet* inet1() override { return Inet1; }
    PageView* pageView() override { return view; }
    void Sub_PSENT(const QVariant& psent, const QString& msg) override {
        progress << psent.toInt();
        progressText << msg;
        if (onProgress) onProgress(psent.toInt());
    }
    QString addressText() const override { return address; }
    QString scratchText() const override { return scratch; }
    void setScratchText(const QString& text) override { scratch = text; }
    void setCaption(const QString& caption) override { captions << caption; }
    void setBusyCursor(bool busy) override { busyCursor = busy; }
    void Navigate(const QString& a) override {
        navigated << a;
        view->Navigate(a);
    }
    void Show() override {
        ++shows;
        if (m_showsItself) show();
    }

    Inet* Inet1 = nullptr;
    FakePageView* view = nullptr;
    QString address;
    QString scratch;
    QStringList captions;
    QList<int> progress;
    QStringList progressText;
    QStringList navigated;
    std::function<void(int)> onProgress;
    bool busyCursor = false;
    int shows = 0;

private:
    bool m_showsItself = false;
};
