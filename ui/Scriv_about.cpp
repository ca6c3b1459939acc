/*
 * Builds the about window once in its constructor and fills in the version texts on every show:
 * showEvent runs FormShow, which reads version_, so a build version set beforehand is what
 * appears. The labels in the bottom row act as links through lambdas that lead to the click
 * handlers, which hand WebPage or MailAddress to the desktop or open Qt's own about dialog, while
 * the button beside them brings up the error window. The constructor ends by setting its ready bit
 * on Form1, so Form1 has to exist before this window is made.
 */
#include "ui/Scriv_about.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

#include "scriv_version.h"
#include "ui/Scriv_error.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"

#ifdef SCRIV_HAVE_LUA_H
extern "C" {
#include <lua.h>
}
#endif

namespace {
const char* const kCaption = "about this software...";
const char* const kProduct = "Scrivlog 2 ";
const char* const kSubTitle = "Verification Tool for Input . ";
const char* const kAboutText =
    "このソフトウェアは、要約筆記の入力を時間の流れに沿って読み返すための検証ツールです。\n"
    "入力者一人ひとりが、自分の入力の過程を落ち着いて振り返ることができ、\n"
    "班としての入力をよりよくしていくことを目的としています。\n\n"
    "【謝辞】\n"
    "検証に協力してくださった入力者の皆さん、試用して意見を寄せてくださった皆さんに感謝します。";
const char* const kLink1 = "ホームページ";
const char* const kLink2 = "作者へのメール";
const char* const kBadge = "Qt";
// The two link targets (left open by the maker; example addresses until they are known).
const char* const kWebPage = "https://example.com/scrivlog/";
const char* const kMail = "mailto:scrivlog@example.com";

#ifdef SCRIV_HAVE_LUA_H
// Both Lua texts are macros from lua.h, so they tell which Lua headers the program was compiled
// against; without SCRIV_HAVE_LUA_H the dashes below take their place.
const char* const kLuaRelease = LUA_RELEASE;
const char* const kLuaNotice = LUA_COPYRIGHT;
#else
const char* const kLuaRelease = "-";
const char* const kLuaNotice = "-";
#endif

// Keeps a version line from ending in nothing: an empty product version gives "Version -", while
// "2.1" gives "Version 2.1".
std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

// The parent passed in owns the label. The caption is decoded as UTF-8 because captions here hold
// Japanese text, while object names are plain Latin-1.
ClickLabel* Link(const char* name, const char* text, QWidget* parent) {
  auto* l = new ClickLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setStyleSheet("color: blue; text-decoration: underline;");
  l->setCursor(Qt::PointingHandCursor);
  return l;
}
}  // namespace

// Both fields get the same text, so the product and file versions can differ only after
// SetBuildVersion.
TForm2::BuildVersion TForm2::FromBuild() {
  return {SCRIV_VERSION_TEXT, SCRIV_VERSION_TEXT};
}

TForm2::TForm2(ScrivWindows& all)
    : ScrivWindow(all, "TForm2", QString::fromUtf8(kCaption), Qt::Window),
      version_(FromBuild()) {
  WebPage = QString::fromUtf8(kWebPage);
  MailAddress = QString::fromUtf8(kMail);
  ProductName = new QLabel(QString::fromUtf8(kProduct), this);
  ProductName->setObjectName("ProductName");
  QFont big = ProductName->font();
  // The size is relative to the default font, so a 9 point default gives a 17 point title.
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  ProductName->setFont(big);
  SubTitle = new QLabel(QString::fromUtf8(kSubTitle), this);
  SubTitle->setObjectName("SubTitle");
  ViewVersion = new QLabel(this);
  ViewVersion->setObjectName("ViewVersion");
  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  RichEdit1->setPlainText(QString::fromUtf8(kAboutText));
  LoadVer = new QPlainTextEdit(this);
  LoadVer->setObjectName("LoadVer");
  LoadVer->setReadOnly(true);
  LoadVer->setMaximumHeight(110);
  DebugBtn = new QPushButton("D", this);
  DebugBtn->setObjectName("DebugBtn");
  DebugBtn->setFixedWidth(28);
  Link1 = Link("Link1", kLink1, this);
  Link2 = Link("Link2", kLink2, this);
  Badge = Link("Badge", kBadge, this);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(ProductName);
  lay->addWidget(SubTitle);
  lay->addWidget(ViewVersion);
  // The stretch factor of 1 gives the spare height to this text; LoadVer below it is capped at 110
  // pixels.
  lay->addWidget(RichEdit1, 1);
  lay->addWidget(LoadVer);
  auto* row = new QHBoxLayout;
  row->addWidget(Link1);
  row->addWidget(Link2);
  row->addStretch(1);
  row->addWidget(Badge);
  row->addWidget(DebugBtn);
  lay->addLayout(row);

  connect(DebugBtn, &QPushButton::clicked, this, [this] { DebugBtnClick(); });
  connect(Link1, &ClickLabel::clicked, this, [this] { Link1Click(); });
  connect(Link2, &ClickLabel::clicked, this, [this] { Link2Click(); });
  connect(Badge, &ClickLabel::clicked, this, [this] { BadgeClick(); });
  resize(560, 460);
  all.Form1->SetReadyBit(TForm1::kReadyAbout);
}

void TForm2::showEvent(QShowEvent* e) {
  // Qt also sends a show event when a minimized window is restored, so FormShow can run many
  // times; it only overwrites two texts, which makes the repeat harmless.
  ScrivWindow::showEvent(e);
  FormShow();
}

void TForm2::FormShow() {
  ViewVersion->setText(QString::fromStdString("Version " + OrDash(version_.product)));
  // The first literal is wrapped in std::string because kLuaRelease is a plain char pointer, and
  // two char pointers cannot be joined with +.
  const std::string text = std::string("[importing Lua Engine]\n") + kLuaRelease + "\n" +
                           kLuaNotice + "\n[Scrivlog2 Core Version]\n" + OrDash(version_.file) +
                           "\n";
  LoadVer->setPlainText(QString::fromStdString(text));
}

void TForm2::DebugBtnClick() { all_.Scriv_ErrWnd->ShowRestore(); }
void TForm2::Link1Click() { QDesktopServices::openUrl(QUrl(WebPage)); }
// The mailto: scheme makes the desktop start the mail program here instead of the browser.
void TForm2::Link2Click() { QDesktopServices::openUrl(QUrl(MailAddress)); }
// The badge of the component library the windows are built on opens that library's own about
// dialog.
void TForm2::BadgeClick() { QMessageBox::aboutQt(this); }
