#pragma once

class QString;
class QWidget;

// The keys people press in a desktop program, given to a window once it is
// built:
// - Ctrl+W and Esc press the window's close button ("戻　る", "閉じる",
//   "キャンセル") when it has one;
// - Enter on a list entry does what a double click (or, for a list that only
//   answers clicks, a click) on it does;
// - Delete on a list presses the button named in the list's "deleteButton"
//   property.
void bindWindowKeys(QWidget* window);

// True when `text` is the caption of a button that closes its window.
bool isCloseCaption(const QString& text);
