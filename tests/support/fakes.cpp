/*
 * While a FakeFactories object lives, both factories create fakes and record each one; the
 * destructor clears both factories.
 */
#include "fakes.h"

FakeFactories::FakeFactories() {
    PageView::setFactory([this](QWidget* parent) -> PageView* {
        auto* view = new FakePageView(parent);
        lastPageView = view;
        pageViews << view;
        return view;
    });
    Inet::setFactory([this](QObject* parent) -> Inet* {
        auto* inet = new FakeInet(parent);
        lastInet = inet;
        inets << inet;
        return inet;
    });
}

FakeFactories::~FakeFactories() {
    PageView::setFactory({});
    Inet::setFactory({});
}
