// Proof that the GUI layer's toolkit works on this machine: Qt Widgets on the
// offscreen platform render a small window with text and a progress bar that
// a test can grab into an image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>
#include <QWidget>

#include "gui_test_support.h"

namespace {

class QtOffscreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // ctest sets it for every test program; set it too for direct runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The GUI layer's tests share the process's one application.
    gui_test::EnsureApplication();
  }
};

// Number of distinct colours in a rectangle of the image.
int DistinctColours(const QImage& image, const QRect& area) {
  QSet<QRgb> colours;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

TEST_F(QtOffscreen, WindowWithLabelAndProgressBarRendersIntoAPng) {
  ASSERT_EQ(QApplication::platformName(), QStringLiteral("offscreen"));

  QWidget window;
  auto* layout = new QVBoxLayout(&window);  // owned by the window
  auto* label = new QLabel(QStringLiteral("Flashwright: updating firmware"), &window);
  auto* progress = new QProgressBar(&window);
  progress->setRange(0, 100);
  progress->setValue(60);
  progress->setTextVisible(false);
  layout->addWidget(label);
  layout->addWidget(progress);
  window.resize(320, 120);
  window.show();
  QApplication::processEvents();

  const QImage image = window.grab().toImage();
  ASSERT_EQ(image.size(), QSize(320, 120));
  EXPECT_GT(DistinctColours(image, image.rect()), 2);

  // The label's text was drawn: its area is not one flat colour (a missing
  // font would leave it blank).
  const QRect labelArea = label->geometry();
  EXPECT_GT(DistinctColours(image, labelArea), 1);

  // The bar is filled to 60 %: the groove's left part looks unlike its right.
  const QRect bar = progress->geometry();
  const int middle = bar.center().y();
  const QRgb filled = image.pixel(bar.left() + bar.width() / 4, middle);
  const QRgb empty = image.pixel(bar.left() + bar.width() * 9 / 10, middle);
  EXPECT_NE(filled, empty);

  const QString path =
      QDir(QCoreApplication::applicationDirPath()).filePath("qt_offscreen_proof.png");
  ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
  const QImage reloaded(path);
  ASSERT_FALSE(reloaded.isNull());
  EXPECT_EQ(reloaded.size(), image.size());
  EXPECT_EQ(reloaded.convertToFormat(QImage::Format_RGB32),
            image.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
