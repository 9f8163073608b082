/*
 * Adds desktop keys to a finished window. bindWindowKeys ties Ctrl+W and Esc to the first button
 * captioned as a close button. It also puts one shared ListKeys filter on every QListWidget
 * already in the window. The filter turns Enter into the item signal the list listens for, and
 * Delete into a click on the button named by the list's "deleteButton" property. Lists created
 * after the call get no filter.
 */
#include "windowkeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMetaMethod>
#include <QPointer>
#include <QShortcut>

namespace {

// Lets the key filter ask whether anyone listens to a list's signals:
// QObject::isSignalConnected is protected, but named through a class that
// makes it public it yields a pointer to QObject's member, which any list
// can be asked through (no cast of the list to a type it is not).
struct ListPeek : QListWidget {
    using QObject::isSignalConnected;
};

// Used to pick which item signal Enter should stand in for, by asking whether anything is
// connected to it.
bool listens(QListWidget* list, void (QListWidget::*signal)(QListWidgetItem*)) {
    constexpr bool (QObject::*isConnected)(const QMetaMethod&) const = &ListPeek::isSignalConnected;
    return (list->*isConnected)(QMetaMethod::fromSignal(signal));
}

class ListKeys : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* list = qobject_cast<QListWidget*>(watched);
        if (!list) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier except the keypad flag, such as Shift+Enter or Ctrl+Delete, leaves the key
        // to the list.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            QListWidgetItem* item = list->currentItem();
            // Lists that answer Enter themselves keep it.
            if (!item || listens(list, &QListWidget::itemActivated)) return false;
            // A double-click listener wins over a click listener; with neither, the key goes on to
            // the list unchanged.
            if (listens(list, &QListWidget::itemDoubleClicked)) emit list->itemDoubleClicked(item);
            else if (listens(list, &QListWidget::itemClicked)) emit list->itemClicked(item);
            else return false;
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            const QString name = list->property("deleteButton").toString();
            if (name.isEmpty() || !list->currentItem()) return false;
            // The button is looked up by object name anywhere in the list's top-level window, and
            // a disabled one is not pressed.
            auto* button = list->window()->findChild<QAbstractButton*>(name);
            if (!button || !button->isEnabled()) return false;
            button->click();
            return true;
        }
        return false;
    }
};

}  // namespace

bool isCloseCaption(const QString& text) {
    QString bare = text;
    bare.remove(QChar(0x3000)).remove(' ').remove('&');
    return bare == QStringLiteral("戻る") || bare == QStringLiteral("閉じる") || bare == QStringLiteral("キャンセル");
}

void bindWindowKeys(QWidget* window) {
    if (!window) return;
    QAbstractButton* close = nullptr;
    for (auto* b : window->findChildren<QAbstractButton*>()) {
        // Buttons inside a separate child window are skipped, and only the first match is used.
        if (b->window() == window && isCloseCaption(b->text())) {
            close = b;
            break;
        }
    }
    if (close) {
        // The guarded pointer keeps a shortcut from clicking a button that has since been deleted.
        QPointer<QAbstractButton> target = close;
        for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)}) {
            auto* s = new QShortcut(keys, window);
            s->setContext(Qt::WindowShortcut);
            QObject::connect(s, &QShortcut::activated, window, [target] {
                if (target && target->isEnabled()) target->click();
            });
        }
    }
    // One filter serves all lists and is owned by the window, so it is deleted with the window.
    auto* filter = new ListKeys(window);
    for (auto* list : window->findChildren<QListWidget*>()) list->installEventFilter(filter);
}
