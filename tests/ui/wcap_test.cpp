// The display window capture offscreen: the picture of the screen below the toolbar, the pen,
// "字消", the modes and the step through the proof-reading sentences.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_wcap.h"

namespace {

// Fixture for tests that call the window's slots and mouse handlers directly, so no real pointer
// input is needed.
class WcapTest : public ShellTest {
 protected:
  // Start() must come first because windows_ is dereferenced right after it. The window is
  // returned already shown, so each test begins in standby.
  TScrivW& Window() {
    Start();
    TScrivW& w = *windows_->ScrivW;
    w.show();
    return w;
  }
  static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
  // Draws a stroke with the mouse across the picture.
  static void Stroke(TScrivW& w, Qt::MouseButton button, QPoint from, QPoint to) {
    // The move goes through the midpoint, so a stroke from (10, 10) to (200, 10) reaches the
    // window as two segments joined at (105, 10).
    w.PaintLayerMouseDown(button, from);
    w.PaintLayerMouseMove((from + to) / 2);
    w.PaintLayerMouseMove(to);
    w.PaintLayerMouseUp(button, to);
  }
};

TEST_F(WcapTest, ShowingStartsInStandbyAcrossTheTop) {
  TScrivW& w = Window();
  EXPECT_FALSE(w.writing());
  EXPECT_EQ(w.geometry(), QRect(Screen().x(), Screen().y(), Screen().width(), w.Panel1->height()));
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  // The drawing surface has the full screen size from the start, although the window itself is
  // only a strip as high as the toolbar.
  EXPECT_EQ(w.PaintLayer->bitmap.size(), Screen().size());
  EXPECT_EQ(w.PenColor(), w.CColorGrid1->ForegroundColor());
  EXPECT_EQ(w.Button2->text().toStdString(), "字消");
  EXPECT_EQ(w.getMojirenOnly->text().toStdString(), "Mojirenのみ取得");
}

// No window of the Mojiren class is found here, so the checked box falls back to copying the
// screen; SourceWasWindow() tells the two cases apart.
TEST_F(WcapTest, MojirenOnlyWithoutMojirenCopiesTheScreenBelowTheToolbar) {
  TScrivW& w = Window();
  QWidget screenContent;  // what is on the screen: green
  screenContent.setAutoFillBackground(true);
  QPalette pal = screenContent.palette();
  pal.setColor(QPalette::Window, Qt::green);
  screenContent.setPalette(pal);
  screenContent.setWindowFlags(Qt::FramelessWindowHint);
  screenContent.setGeometry(Screen());
  screenContent.show();
  // Both windows start at the screen's top edge, so the toolbar is put back in front, and the
  // events are processed to get the green painted before the copy.
  w.raise();
  QCoreApplication::processEvents();
  w.getMojirenOnly->setChecked(true);
  w.Button1->click();
  EXPECT_EQ(w.BackGround.pixelColor(Screen().width() / 2, Screen().height() / 2), QColor(Qt::green));
  EXPECT_FALSE(w.SourceWasWindow());
  const int top = w.Panel1->height();
  // Row 0 of the picture is screen row top: with a 40 pixel toolbar on a 600 pixel screen the
  // picture is 560 high and its row 300 shows screen row 340.
  EXPECT_EQ(w.SourceRect(), QRect(0, top, Screen().width(), Screen().height() - top));
  EXPECT_EQ(w.BackGround.size(), QSize(Screen().width(), Screen().height() - top));
  EXPECT_EQ(w.BackGround.format(), QImage::Format_RGB32);
  EXPECT_EQ(w.PaintLayer->bitmap, w.BackGround);
  EXPECT_TRUE(w.Panel1->isEnabled());
  EXPECT_FALSE(w.writing());  // "写" keeps standby
}

TEST_F(WcapTest, EraseRestoresTheLastPictureNotTheLiveScreen) {
  TScrivW& w = Window();
  w.Button1Click();
  // QImage shares its data until one side is written to, so this copy keeps the captured picture
  // whatever is drawn later.
  const QImage first = w.BackGround;
  w.Button4->click();
  EXPECT_TRUE(w.writing());

  w.CColorGrid1->SetForegroundIndex(9);  // red
  EXPECT_EQ(w.PenColor(), QColor(255, 0, 0));
  Stroke(w, Qt::LeftButton, {10, 10}, {200, 10});
  EXPECT_NE(w.PaintLayer->bitmap, first);
  EXPECT_EQ(w.PaintLayer->bitmap.pixelColor(100, 10), QColor(255, 0, 0));
  // 5 pixels wide.
  EXPECT_EQ(w.PaintLayer->bitmap.pixelColor(100, 8), QColor(255, 0, 0));
  EXPECT_EQ(w.PaintLayer->bitmap.pixelColor(100, 12), QColor(255, 0, 0));
  // A 5 pixel pen centred on row 10 covers rows 8 to 12, so row 14 lies clear of the stroke.
  EXPECT_NE(w.PaintLayer->bitmap.pixelColor(100, 14), QColor(255, 0, 0));
  EXPECT_FALSE(w.drawing());

  // The screen changes meanwhile; "字消" gives the picture of the last "写" back.
  QWidget cover;
  cover.setAutoFillBackground(true);
  QPalette pal = cover.palette();
  pal.setColor(QPalette::Window, Qt::green);
  cover.setPalette(pal);
  cover.setGeometry(Screen());
  cover.show();
  QCoreApplication::processEvents();
  w.Button2->click();
  EXPECT_EQ(w.PaintLayer->bitmap, first);
  // The captured picture was not green here, so the match above can't come from a fresh copy of
  // the covered screen.
  EXPECT_NE(first.pixelColor(300, 300), QColor(Qt::green));

  // Standby keeps the drawing; a right-button stroke draws nothing.
  Stroke(w, Qt::LeftButton, {10, 40}, {200, 40});
  const QImage drawn = w.PaintLayer->bitmap;
  w.Button3->click();
  EXPECT_FALSE(w.writing());
  EXPECT_EQ(w.PaintLayer->bitmap, drawn);
  // Row 80 is clear of the stroke on row 40, so a mark left by this one would change the bitmap.
  Stroke(w, Qt::RightButton, {10, 80}, {200, 80});
  EXPECT_EQ(w.PaintLayer->bitmap, drawn);
}

TEST_F(WcapTest, EndAndShowAgainKeepsThePictures) {
  TScrivW& w = Window();
  w.Button1Click();
  const QImage picture = w.BackGround;
  Stroke(w, Qt::LeftButton, {5, 5}, {50, 5});
  w.Button2Click();
  // Writing is switched on before the window is closed, so the later check proves that showing it
  // returns to standby.
  w.Button4Click();
  w.Button5->click();
  EXPECT_FALSE(w.isVisible());
  w.show();
  EXPECT_FALSE(w.writing());
  EXPECT_EQ(w.height(), w.Panel1->height());
  EXPECT_EQ(w.BackGround, picture);
  // The surface may be larger than the picture, so only the top left part of the picture's size is
  // compared.
  EXPECT_EQ(w.PaintLayer->bitmap.copy(QRect(QPoint(0, 0), picture.size())), picture);
}

TEST_F(WcapTest, ArrowsStepTheSentencesAndCopyTheAnalysisWindow) {
  TScrivW& w = Window();
  std::vector<std::string> calls;
  // Recorders take the place of the sentence steps, so the test sees just which arrow calls which
  // step and in what order.
  w.previousSentence = [&] { calls.push_back("prev"); };
  w.nextSentence = [&] { calls.push_back("next"); };
  w.getMojirenOnly->setChecked(true);
  w.Button7->click();
  w.Button6->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"next", "prev"}));
  TAnalyzeWnd& ana = *windows_->AnalyzeWnd;
  EXPECT_TRUE(ana.isVisible());
  EXPECT_EQ(ana.PageControl1->currentWidget(), ana.PageControl2);
  EXPECT_FALSE(w.getMojirenOnly->isChecked());  // the screen copy takes the whole screen
  EXPECT_FALSE(w.SourceWasWindow());
  // Unlike "写", which stays in standby, an arrow leaves the window ready to write on the new copy.
  EXPECT_TRUE(w.writing());
}

}  // namespace
