// The analysis window's external-analyser pages offscreen, with fake tools in shell scripts
// that print the tools' output form.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <QTextBlock>
#include <QTextCursor>
#include <filesystem>
#include <fstream>

#include "analysis/morph_tools.h"

#include "core/codec.h"
#include "replay/play_data.h"
#include "session/analyze_file.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/shell_fixture.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_ana_morph.h"

namespace {

using scriv::test::ReadBytes;
using scriv::test::WriteBytes;

std::string Data(const char* name) { return std::string(SCRIV_MORPH_DATA) + "/" + name; }

// Tests of a tool run put fake tools into tools_, write their paths into the window's edits and
// then click its buttons or call its handlers, so that processes really start.
class AnaMorphTest : public ShellTest {
 protected:
  TAnaMorph& Morph() {
    Start();
    return *windows_->AnalyzeWnd->AnaMorph;
  }
  // The file name is part of the setup: a script called knp brings the combination notice in
  // DependencyTreeOfTheSelectedSentence, whatever its body does.
  std::string Tool(const std::string& name, const std::string& body) {
    const std::string path = tools_.file(name);
    WriteBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Prints the fixture into the file after -o (ChaSen, CaboCha).
  std::string OutputTool(const std::string& name, const char* fixture) {
    // The loop remembers the previous argument and takes the one that follows -o as the output
    // file: from "-o /tmp/r in.txt" it keeps /tmp/r. The copy ignores the input, so a test has to
    // set sentences that fit the fixture.
    return Tool(
        name,
        "out=; prev=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; prev=\"$a\"; done\n"
        "cp '" +
            Data(fixture) + "' \"$out\"\n");
  }
  std::string Status() { return windows_->AnalyzeWnd->StatusText().toStdString(); }
  static QColor Background(QTextEdit* view, int position) {
    QTextCursor c(view->document());
    c.setPosition(position + 1);  // the format of the character before the cursor
    return c.charFormat().background().color();
  }
  scriv::test::TempDir tools_;
};

TEST_F(AnaMorphTest, PagesAreMountedOnTheReviewPageWithThePathEdits) {
  TAnaMorph& m = Morph();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  // After the proof-reading text's own sub-pages.
  const int first = w.PageControl2->indexOf(m.MorphPage);
  ASSERT_GE(first, 0);
  ASSERT_EQ(w.PageControl2->count(), first + 2);
  EXPECT_EQ(w.PageControl2->tabText(first).toStdString(), "形態素解析");
  EXPECT_EQ(w.PageControl2->tabText(first + 1).toStdString(), "係り受け解析");
  // Both names must point at the same edit; together with the count of one below, this rules out a
  // second path edit beside the mounted one.
  EXPECT_EQ(w.ChasenPath, m.ChasenPath);
  EXPECT_TRUE(m.MorphPage->isAncestorOf(m.ChasenPath));
  EXPECT_TRUE(m.KakariPage->isAncestorOf(m.CabochaPath));
  EXPECT_EQ(m.Kakariuke2->toPlainText().toStdString(),
            "【個別解析時に表示される枠です】\n右クリックで入力してください。");
  EXPECT_EQ(m.Label29->text().toStdString(), "茶筌はこちらからダウンロード");
  EXPECT_EQ(m.SetCabochaPath->text().toStdString(), "南");
  EXPECT_EQ(w.findChildren<QLineEdit*>("ChasenPath").size(), 1);
}

TEST_F(AnaMorphTest, PathButtonsTakeTheInstalledToolsAndJumanWithoutDictionaryIsTold) {
  TAnaMorph& m = Morph();
  if (!std::filesystem::exists("/usr/bin/chasen") || !std::filesystem::exists("/usr/bin/juman"))
    GTEST_SKIP() << "the Debian ChaSen and JUMAN are not installed";
  m.ChasenPath->clear();
  m.SetChaPath->click();
  EXPECT_EQ(m.ChasenPath->text().toStdString(), "/usr/bin/chasen");
  EXPECT_TRUE(prompt_.boxes().empty());
  // Both buttons write into the same edit, so this path replaces the ChaSen one.
  m.SetJumanPath->click();
  EXPECT_EQ(m.ChasenPath->text().toStdString(), "/usr/bin/juman");
  // The notice depends on the machine: it is expected only from a JUMAN without a usable
  // dictionary, so the path is checked before this skip.
  if (!scriv::JumanDictionaryProblem()) GTEST_SKIP() << "this JUMAN has a dictionary";
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "ご注意ください");
  EXPECT_NE(prompt_.boxes()[0].text.find("JUMANの辞書が使えません"), std::string::npos);
}

TEST_F(AnaMorphTest, ChosenPartsOfSpeechAreHighlighted) {
  TAnaMorph& m = Morph();
  m.ChasenPath->setText(QString::fromStdString(OutputTool("chasen", "chasen_result.txt")));
  m.SetSentences({"今日は良い天気です。", "太郎は花子が読んでいる本を次郎に渡した。"});
  // The click returns only when the run is over, which is why the status can be read straight
  // after it.
  m.Button9->click();
  EXPECT_EQ(Status(), "解析終了。");
  EXPECT_EQ(m.Morph->toPlainText().toStdString(),
            "今日は良い天気です。\n太郎は花子が読んでいる本を次郎に渡した。\n");
  ASSERT_EQ(m.MorphList->count(), 6);
  EXPECT_TRUE(m.MorphList->item(0)->text() < m.MorphList->item(1)->text());  // sorted
  for (int i = 0; i < m.MorphList->count(); ++i)
    EXPECT_EQ(m.MorphList->item(i)->checkState(), Qt::Unchecked);
  EXPECT_EQ(Background(m.Morph, 0), QColor(Qt::white));

  m.MorphList->findItems("名詞", Qt::MatchExactly).front()->setCheckState(Qt::Checked);
  m.MorphListDblClick();
  EXPECT_EQ(m.MorphList->count(), 6);  // no part of speech twice
  const QColor blue(0, 0, 255);
  // Positions count through the whole document: the first sentence fills 0 to 9, the line break is
  // 10, and the second sentence starts at 11.
  EXPECT_EQ(Background(m.Morph, 0), blue);  // 今日
  EXPECT_EQ(Background(m.Morph, 1), blue);
  EXPECT_EQ(Background(m.Morph, 2), QColor(Qt::white));   // は
  EXPECT_EQ(Background(m.Morph, 5), blue);                // 天気
  EXPECT_EQ(Background(m.Morph, 11), blue);               // 太郎, on the second line
  EXPECT_EQ(Background(m.Morph, 13), QColor(Qt::white));  // は
}

TEST_F(AnaMorphTest, ToolThatCannotStartGivesTheNotice) {
  TAnaMorph& m = Morph();
  // The folder "nowhere" is never created, so it is the start of the process that fails and not
  // the reading of its output.
  m.ChasenPath->setText(QString::fromStdString(tools_.file("nowhere/chasen")));
  m.SetSentences({"文。"});
  m.Button9->click();
  EXPECT_EQ(Status(), "解析失敗。");
  EXPECT_EQ(m.Morph->toPlainText().toStdString(),
            "【起動できなかったようです。】\n\nインストールや設定を確認してください。");
}

TEST_F(AnaMorphTest, ClosingTheWindowEndsARunningTool) {
  TAnaMorph& m = Morph();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  w.show();
  // exec puts sleep in the shell's own process, so ending the tool leaves no child behind. Its 30
  // seconds exceed the 10 allowed below, so a close that does not stop the tool fails the test.
  m.ChasenPath->setText(QString::fromStdString(Tool("juman", "exec sleep 30\n")));
  m.SetSentences({"文。"});
  // Queued before the click because the click blocks until the run ends; the timer fires from the
  // events processed meanwhile, while the tool is still asleep.
  QTimer::singleShot(200, &w, [&w, &m] {
    EXPECT_TRUE(m.running());
    EXPECT_FALSE(m.Button9->isEnabled());
    w.close();
  });
  const auto t0 = std::chrono::steady_clock::now();
  m.Button9->click();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_FALSE(m.running());
  EXPECT_TRUE(m.Button9->isEnabled());
  EXPECT_EQ(Status(), "解析失敗。");
}

TEST_F(AnaMorphTest, DependencyTreeOfTheSelectedSentence) {
  TAnaMorph& m = Morph();
  m.ChasenPath->setText("/usr/bin/chasen");
  m.CabochaPath->setText(QString::fromStdString(OutputTool("cabocha", "cabocha_result.txt")));
  m.SetSentences({"今日は良い天気です。", "太郎は花子が読んでいる本を次郎に渡した。"});
  ASSERT_EQ(m.KakariMoto->count(), 2);
  m.Button10->click();
  EXPECT_EQ(m.Kakariuke->toPlainText().toStdString(), "←１行えらんでください。");

  m.KakariMoto->setCurrentRow(1);
  m.KakariMotoDblClick();
  EXPECT_EQ(Status(), "解析終了。");
  EXPECT_EQ(m.Kakariuke->toPlainText().toStdString(),
            "　　　太郎は━━━━━┓\n"
            "　　　　　花子が┓　　┃\n"
            "　　　　読んでいる┓　┃\n"
            "　　　　　　　　本を━┫\n"
            "　　　　　　　　次郎に┫\n"
            "　　　　　　　　　渡した。");

  // KNP needs JUMAN as the morphological tool.
  m.CabochaPath->setText(QString::fromStdString(Tool("knp", "cat\n")));
  // Row 1 is still selected, so the refusal comes from the pair of tools: the morphological path
  // still names ChaSen.
  m.Button10->click();
  EXPECT_EQ(Status(), "解析失敗。");
  EXPECT_EQ(m.Kakariuke->toPlainText().toStdString(),
            "【組み合わせがちがいます】\n\nknpを使うときは、形態素解析はjumanを使って下さい。");
}

TEST_F(AnaMorphTest, SingleSentenceGoesToTheSecondView) {
  TAnaMorph& m = Morph();
  // Saves its standard input before it prints the fixture, so the test can check what the window
  // piped in.
  m.ChasenPath->setText(
      QString::fromStdString(Tool("juman", "cat > '" + tools_.file("juman.in") + "'\ncat '" +
                                               Data("juman_result.txt") + "'\n")));
  // Reads its input to the end before printing, so the writing side does not meet a closed pipe.
  m.CabochaPath->setText(QString::fromStdString(
      Tool("knp", "cat >/dev/null\ncat '" + Data("knp_result.txt") + "'\n")));
  prompt_.answerPath(std::string("太郎と花子が本を読んだ。"));
  m.I1Click();
  ASSERT_EQ(prompt_.boxes().size(), 1u);
  EXPECT_EQ(prompt_.boxes()[0].caption, "個別入力");
  EXPECT_EQ(prompt_.boxes()[0].text, "解析したい文章は？");
  EXPECT_EQ(ReadBytes(tools_.file("juman.in")), "太郎と花子が本を読んだ。\n");
  EXPECT_EQ(m.Kakariuke2->toPlainText().toStdString(),
            "\n太郎と━━-　┓\n　花子が━■─┫\n　　　本を┓┃\n　　　読んだ。\n");
  EXPECT_EQ(m.Kakariuke->toPlainText().toStdString(), "");  // untouched

  prompt_.answerPath(std::nullopt);  // cancelled: nothing runs
  m.I1Click();
  EXPECT_EQ(m.Kakariuke2->toPlainText().toStdString().substr(0, 1), "\n");
}

TEST_F(AnaMorphTest, AnalysisRunFillsTheSentenceList) {
  Start();
  TAnalyzeWnd& w = *windows_->AnalyzeWnd;
  const std::string path = root_ + "/log.cap";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path, std::ios::binary) << scriv::EncodeCp932(
      "1,192.168.0.11,6711,今日は晴れ。明日は\r\n2,192.168.0.11,6711,雨です。\r\n");
  scriv::PlayData data;
  scriv::LoadPlayDataFile(path, {}, data);
  w.SetPlayData(std::make_shared<const scriv::PlayData>(data));
  // Watching starts before the click, so an end signalled during the click is counted; the wait
  // below is for a run still going, 30 seconds at most.
  QSignalSpy ended(&w, &TAnalyzeWnd::RunEnded);
  w.TntButton1->click();
  ASSERT_TRUE(ended.count() > 0 || ended.wait(30000));
  ASSERT_EQ(w.AnaMorph->KakariMoto->count(), 2);
  EXPECT_EQ(w.AnaMorph->KakariMoto->item(0)->text().toStdString(), "今日は晴れ。");
  // Sentences run across records: 明日は from the end of the first and 雨です。 from the second make one
  // entry.
  EXPECT_EQ(w.AnaMorph->KakariMoto->item(1)->text().toStdString(), "明日は雨です。");
}

}  // namespace
