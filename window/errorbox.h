// The error box: how a failed command of the window reaches the user.
#pragma once

#include <functional>
#include <string_view>

#include <QString>

class QWidget;

namespace meteotab {

// The application title: the program file's name without its folder and without
// everything from its first "." on, the first letter as it is and every later one
// in lower case ("build/meteotab" -> "meteotab", "METEO.TAB.exe" -> "Meteo").
QString applicationTitle(const QString& programPath);

// Shows `message` with the full stop of boxText() in a modal critical box over
// `parent`, titled with the application title of the running program and with one
// OK button. Returns when the user has closed the box. Never throws.
void showErrorBox(QWidget* parent, std::string_view message);

// What showErrorBox hands the finished title and text to. The default opens the real
// QMessageBox; a test puts in one that records instead of blocking.
using ErrorBoxPresenter = std::function<void(QWidget* parent, const QString& title,
                                             const QString& text)>;

// Replaces the presenter and returns the one in force before; an empty one restores
// the real box.
ErrorBoxPresenter setErrorBoxPresenter(ErrorBoxPresenter presenter);

}  // namespace meteotab
