// The error box and the application title it carries.
#include "window/errorbox.h"

#include <utility>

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

ErrorBoxPresenter& presenter() {
  static ErrorBoxPresenter current = showMessageBox;
  return current;
}

}  // namespace

QString applicationTitle(const QString& programPath) {
  const QString name = QFileInfo(programPath).fileName();
  const QString base = name.left(name.indexOf(u'.'));  // indexOf -1 keeps it whole
  return base.left(1) + base.mid(1).toLower();
}

void showErrorBox(QWidget* parent, std::string_view message) {
  try {
    const std::string text = boxText(message);
    presenter()(parent, applicationTitle(QCoreApplication::applicationFilePath()),
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  } catch (...) {
    // Nothing is left to report with: the command has ended either way.
  }
}

ErrorBoxPresenter setErrorBoxPresenter(ErrorBoxPresenter replacement) {
  if (!replacement) replacement = showMessageBox;
  return std::exchange(presenter(), std::move(replacement));
}

}  // namespace meteotab
