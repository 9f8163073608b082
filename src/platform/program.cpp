/*
 * Keeps one instance per registered window name. form() builds a window through its registered
 * factory on first request, prepares it, and stores it in a QPointer map; a window destroyed since
 * then reads back as null and is rebuilt on the next request. showForm loads, restores and places
 * a hidden secondary window over the main window's page area before bringing it forward.
 */
#include "program.h"

#include "controltable.h"
#include "pageview.h"
#include "placement.h"
#include "windowkeys.h"

Program::Program(QObject* parent) : QObject(parent) {}

Program::~Program() {
    // Windows are top-level and parentless; they go with the program.
    for (auto& w : m_forms)
        if (w) delete w.data();
}

void Program::registerForm(const QString& name, FormFactory factory) {
    m_factories.insert(name, std::move(factory));
}

bool Program::hasForm(const QString& name) const { return m_factories.contains(name); }

QStringList Program::formNames() const {
    QStringList names = m_factories.keys();
    names.sort();
    return names;
}

QWidget* Program::form(const QString& name) {
    if (QWidget* w = loadedForm(name)) return w;
    const auto it = m_factories.constFind(name);
    if (it == m_factories.cend()) return nullptr;
    // A factory that returns nullptr stores nothing, so the next call tries it again.
    QWidget* w = (*it)(*this);
    if (w) {
        if (w->objectName().isEmpty()) w->setObjectName(name);
        // The main window gets neither the window keys nor the fit to its controls.
        if (name != QLatin1String(kMainForm)) bindWindowKeys(w);
        // Captions laid out for another system's font are made to fit here.
        fitCaptions(w);
        if (name != QLatin1String(kMainForm)) fitWindowToControls(w);
        m_forms.insert(name, w);
    }
    return w;
}

QWidget* Program::loadedForm(const QString& name) const {
    const auto it = m_forms.constFind(name);
    return it == m_forms.cend() ? nullptr : it->data();
}

QWidget* Program::showForm(const QString& name) {
    QWidget* w = form(name);
    if (!w) return nullptr;
    if (w->isMinimized()) w->showNormal();
    // Placement happens only while a non-main window is hidden, and placeSecondaryWindow acts on
    // each window only once.
    if (!w->isVisible() && name != QLatin1String(kMainForm)) {
        BrowserApi* main = loadedBrowser();
        placeSecondaryWindow(w, name, main ? main->window() : nullptr, main ? main->pageView() : nullptr);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// dynamic_cast yields nullptr if the main form does not implement BrowserApi; unlike
// loadedBrowser, this call loads the window.
BrowserApi* Program::browser() { return dynamic_cast<BrowserApi*>(form(kMainForm)); }

BrowserApi* Program::loadedBrowser() const { return dynamic_cast<BrowserApi*>(loadedForm(kMainForm)); }
