// The application's error box: a modal message box with the stop icon and one OK button, kept within the screen.
#pragma once

class QString;
class QWidget;

// Shows text in the error box over parent and waits for OK. A message too tall
// for the screen (a very long file name) scrolls inside the box, so nothing is
// cut and OK stays on screen.
void showErrorBox(QWidget* parent, const QString& caption, const QString& text);
