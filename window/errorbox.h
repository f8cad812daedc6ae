// SPDX-License-Identifier: GPL-3.0-or-later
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

// What an error box's finished title and text are handed to. A window takes one
// when it is made; an empty one stands for the real box, a test gives one that
// records instead of blocking.
using ErrorBoxPresenter =
    std::function<void(QWidget* parent, const QString& title, const QString& text)>;

// Shows `message` with the full stop of boxText() through `presenter`, titled with
// the application title of the running program. With an empty presenter it opens a
// modal critical box over `parent` with one OK button and returns when the user has
// closed it. Never throws.
void showErrorBox(const ErrorBoxPresenter& presenter, QWidget* parent, std::string_view message);

// Shows the exception being handled in the error box: its message with the
// full stop, and an Error's place, when it has one, as a second line. Call it
// only inside a catch block. Never throws.
void showCurrentError(const ErrorBoxPresenter& presenter, QWidget* parent);

// Runs a command of a window: whatever it throws is shown in the error box
// over `window` and goes no further (an exception must not leave a slot).
template <typename Command>
void runCommand(const ErrorBoxPresenter& errorBox, QWidget* window, Command&& command) {
  try {
    command();
  } catch (...) {
    showCurrentError(errorBox, window);
  }
}

}  // namespace meteotab
