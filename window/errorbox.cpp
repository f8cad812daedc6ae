// SPDX-License-Identifier: GPL-3.0-or-later
// The error box and the application title it carries.
#include "window/errorbox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "platform/error.h"

namespace meteotab {
namespace {

void showMessageBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

QString applicationTitle(const QString& programPath) {
  const QString name = QFileInfo(programPath).fileName();
  const QString base = name.left(name.indexOf(u'.'));  // indexOf -1 keeps it whole
  return base.left(1) + base.mid(1).toLower();
}

namespace {

// Shows `bytes`, the box's finished text.
void showBoxText(const ErrorBoxPresenter& presenter, QWidget* parent, const std::string& bytes) {
  try {
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (presenter)
      presenter(parent, title, text);
    else
      showMessageBox(parent, title, text);
  } catch (...) {
    // Nothing is left to report with: the command has ended either way.
  }
}

}  // namespace

void showErrorBox(const ErrorBoxPresenter& presenter, QWidget* parent, std::string_view message) {
  try {
    showBoxText(presenter, parent, boxText(message));
  } catch (...) {
  }
}

void showCurrentError(const ErrorBoxPresenter& presenter, QWidget* parent) {
  try {
    showBoxText(presenter, parent, currentBoxText());
  } catch (...) {
  }
}

}  // namespace meteotab
