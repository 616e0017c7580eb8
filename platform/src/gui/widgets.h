// The Qt widgets that draw the program's windows. Each knows its window
// handle and turns what the person does into the window's messages: a
// click into BN_CLICKED, a chosen entry into CBN_SELCHANGE, the caption's
// close button into SC_CLOSE, Escape into IDCANCEL. Painting goes through
// the window procedure (WM_PAINT), whose default is the widget's own.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <functional>

#include "win/types.h"

class QPaintEvent;

namespace platform::gui {

// Paints `widget` through its window procedure; `native` is the widget's
// own painting, run when the procedure leaves WM_PAINT to the default.
void PaintThroughWindow(HWND window, QWidget* widget, QPaintEvent* event,
                        const std::function<void()>& native);

template <class Base>
class WindowWidget : public Base {
 public:
  WindowWidget(HWND window, QWidget* parent) : Base(parent), window_(window) {}
  [[nodiscard]] HWND Handle() const { return window_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    PaintThroughWindow(window_, this, event, [&] { Base::paintEvent(event); });
  }

 private:
  HWND window_;
};

class DialogWidget final : public WindowWidget<QWidget> {
 public:
  DialogWidget(HWND window, QWidget* parent);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class StaticWidget final : public WindowWidget<QLabel> {
 public:
  using WindowWidget::WindowWidget;
};

class ButtonWidget final : public WindowWidget<QPushButton> {
 public:
  ButtonWidget(HWND window, QWidget* parent);
};

class ComboWidget final : public WindowWidget<QComboBox> {
 public:
  ComboWidget(HWND window, QWidget* parent);
};

class ProgressWidget final : public WindowWidget<QProgressBar> {
 public:
  using WindowWidget::WindowWidget;
};

// Shows the window's system menu at `where` and sends WM_SYSCOMMAND for the
// item chosen.
void PopUpSystemMenu(HWND window, const QPoint& where);

}  // namespace platform::gui
