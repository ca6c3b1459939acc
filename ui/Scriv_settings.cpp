// The keys of Scrivlog.ini and the controls that hold them, in the file's order.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include "ui/Scriv_about.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_balwnd.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_mon.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_statistics.h"
#include "ui/Scriv_view.h"
#include "ui/Scriv_windows.h"

using scriv::IniAccess;
using scriv::SettingsTable;

namespace {

constexpr int kWhite = 0xFFFFFF;

void Placement(SettingsTable& t, const std::string& s, ScrivWindow* w, bool sizeRead = true) {
  t.addInt(
      s, "Top", std::nullopt, IniAccess::ReadWrite, [w] { return w->PlaceTop(); },
      [w](int v) { w->SetTop(v); });
  t.addInt(
      s, "Left", std::nullopt, IniAccess::ReadWrite, [w] { return w->PlaceLeft(); },
      [w](int v) { w->SetLeft(v); });
  const IniAccess size = sizeRead ? IniAccess::ReadWrite : IniAccess::Write;
  t.addInt(
      s, "Width", std::nullopt, size, [w] { return w->width(); }, [w](int v) { w->SetWidth(v); });
  t.addInt(
      s, "Height", std::nullopt, size, [w] { return w->height(); },
      [w](int v) { w->SetHeight(v); });
}

void View(SettingsTable& t, const std::string& s, QWidget* w, bool def) {
  t.addBool(
      s, "View", def, IniAccess::ReadWrite, [w] { return w->isVisible(); },
      [w](bool v) { w->setVisible(v); });
}

void Check(SettingsTable& t, const std::string& s, const std::string& key, QCheckBox* c,
           std::optional<bool> def, IniAccess access = IniAccess::ReadWrite) {
  t.addBool(
      s, key, def, access, [c] { return c->isChecked(); }, [c](bool v) { c->setChecked(v); });
}

}  // namespace

SettingsTable BuildSettingsTable(ScrivWindows& w) {
  SettingsTable t;

  TForm1* m = w.Form1.get();
  Placement(t, "main", m);
  View(t, "main", m, true);
  Check(t, "main", "Kumomo", m->UseKumomo, false);
  Check(t, "main", "OnlyOwn", m->OnlyOwnInput, false);
  Check(t, "main", "NoRecord6712", m->NoRecord6712, false);
  Check(t, "main", "FilterIPEnable", m->FilterIPEnable, false);
  t.addList(
      "main", "FilterCount", "FilterIP_%03d", [m] { return m->WhiteIPItems(); },
      [m](std::vector<std::string> items) { m->SetWhiteIPItems(items); });

  TTPlayWnd* p = w.TPlayWnd.get();
  Placement(t, "play", p);
  View(t, "play", p, false);
  // Three states on screen; only "checked" is kept, so a grayed box is saved as unchecked.
  t.addBool(
      "play", "VBroadcastEnabled", true, IniAccess::ReadWrite,
      [p] { return p->VBroadcastEnabled->checkState() == Qt::Checked; },
      [p](bool v) { p->VBroadcastEnabled->setCheckState(v ? Qt::Checked : Qt::Unchecked); });
  Check(t, "play", "IgnoreAddGroup", p->IgnoreAddGroup, true);
  Check(t, "play", "EnabledRubi", p->EnabledRubi, false);
  Check(t, "play", "EnabledColor", p->EnabledColor, false);
  Check(t, "play", "Send8mon_Client", p->Send8mon_Client, true);
  Check(t, "play", "InputStartTime", p->InputStartTime, false);
  Check(t, "play", "ListLock", p->ListLock, false);
  t.addInt(
      "play", "Speed", 100, IniAccess::ReadWrite, [p] { return p->PlaySpeed->value(); },
      [p](int v) { p->PlaySpeed->setValue(v); });
  Check(t, "play", "BalCheck", p->BalCheck, false);
  t.addInt(
      "play", "BalShowTime", 5, IniAccess::ReadWrite, [p] { return p->BalShowTime->value(); },
      [p](int v) { p->BalShowTime->setValue(v); });
  t.addInt(
      "play", "BalWnd_Mode", 0, IniAccess::ReadWrite,
      [p] { return p->BalWnd_Mode->currentIndex(); },
      [p](int v) { p->BalWnd_Mode->setCurrentIndex(v); });
  Check(t, "play", "InputUser_Anonymous", p->InputUser_Anonymous, false);
  // Loading gives all ten balloons the same values; saving takes them from the second one.
  auto balloons = [p](auto apply) {
    for (int i = 0; i < TTPlayWnd::kBalloonCount; ++i) apply(p->Balloon(i));
  };
  t.addInt(
      "play", "BalWnd_FC", kWhite, IniAccess::ReadWrite, [p] { return p->Balloon(1).FontColor(); },
      [balloons](int v) { balloons([v](TScriv_Bal& b) { b.SetFontColor(v); }); });
  t.addInt(
      "play", "BalWnd_SIZE", 20, IniAccess::ReadWrite, [p] { return p->Balloon(1).FontSize(); },
      [balloons](int v) { balloons([v](TScriv_Bal& b) { b.SetFontSize(v); }); });
  t.addInt(
      "play", "BalWnd_Width", 500, IniAccess::ReadWrite,
      [p] { return p->Balloon(1).BalloonWidth(); },
      [balloons](int v) { balloons([v](TScriv_Bal& b) { b.SetBalloonWidth(v); }); });
  t.addInt(
      "play", "BalWnd_BC", 0, IniAccess::ReadWrite, [p] { return p->Balloon(1).BackColor(); },
      [balloons](int v) { balloons([v](TScriv_Bal& b) { b.SetBackColor(v); }); });
  t.addInt(
      "play", "BalWnd_BC", 0, IniAccess::Read, [p] { return p->ColorDialogColor(); },
      [p](int v) { p->SetColorDialogColor(v); });

  TAnalyzeWnd* a = w.AnalyzeWnd.get();
  Placement(t, "ana", a);
  Check(t, "ana", "NameStay", a->NameStay, std::nullopt);
  Check(t, "ana", "TotalCalInput", a->TotalCalInput, std::nullopt);
  t.addInt(
      "ana", "OverCharLine", std::nullopt, IniAccess::ReadWrite,
      [a] { return a->OverCharLine->value(); }, [a](int v) { a->OverCharLine->setValue(v); });
  t.addString(
      "ana", "ChasenPath", std::nullopt, IniAccess::ReadWrite,
      [a] { return a->ChasenPath->text().toStdString(); },
      [a](std::string v) { a->ChasenPath->setText(QString::fromStdString(v)); });
  t.addString(
      "ana", "CabochaPath", std::nullopt, IniAccess::ReadWrite,
      [a] { return a->CabochaPath->text().toStdString(); },
      [a](std::string v) { a->CabochaPath->setText(QString::fromStdString(v)); });
  View(t, "ana", a, false);
  Check(t, "ana", "TimePlotMode", a->TimePlotMode, std::nullopt);
  Check(t, "ana", "PlotEnabled", a->PlotEnabled, std::nullopt);
  Check(t, "ana", "MakeGraph_ByUser", a->MakeGraph_ByUser, std::nullopt);
  Check(t, "ana", "BarProtEnable", a->BarProtEnable, std::nullopt);
  Check(t, "ana", "UseCollisionCheck", a->UseCollisionCheck, std::nullopt);
  Check(t, "ana", "CountWordSense", a->CountWordSense, std::nullopt, IniAccess::Write);

  TScv_Fwd* f = w.Scv_Fwd.get();
  Placement(t, "fwd", f);
  View(t, "fwd", f, false);
  Check(t, "fwd", "EnabledFwd", f->EnabledFwd, false);
  Check(t, "fwd", "ListLock", f->ListLock, false);

  Placement(t, "mon", w.Scv_Mon.get());
  View(t, "mon", w.Scv_Mon.get(), false);

  Placement(t, "about", w.Form2.get(), false);
  View(t, "about", w.Form2.get(), false);

  Placement(t, "ViewData", w.ViewData.get());
  View(t, "ViewData", w.ViewData.get(), false);

  Placement(t, "RecOp", w.RecOp.get(), false);
  View(t, "RecOp", w.RecOp.get(), false);

  TPlayVoice* v = w.PlayVoice.get();
  Placement(t, "PlayVoice", v, false);
  View(t, "PlayVoice", v, false);
  Check(t, "PlayVoice", "PlayWithData", v->PlayWithData, false);
  Check(t, "PlayVoice", "UseDLL", v->UseDLL, false);

  Placement(t, "Scriv_Stat", w.Scriv_Stat.get());
  View(t, "Scriv_Stat", w.Scriv_Stat.get(), false);
  return t;
}
