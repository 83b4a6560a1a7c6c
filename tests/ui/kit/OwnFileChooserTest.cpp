// vorn's own file chooser as its program runs it: the question read from the arguments vorn gives it, the
// dialog it makes of it, answered as people answer it, and the answer it prints for vorn.

#include <ui/kit/OwnFileChooser.h>
#include <ui/kit/QtTranslations.h>

#include "support/Wait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Kind = OwnFileChooser::Kind;

// Answers the dialog once it shows and its folder is listed, as the user would; then what it chose, none
// when it was not accepted.
std::optional<QStringList> answered(const OwnFileChooser::Question& question,
                                    const std::function<void(QFileDialog&)>& answer)
{
    const std::unique_ptr<QFileDialog> dialog(OwnFileChooser::makeDialog(question));
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* view = dialog->findChild<QTreeView*>(u"treeView"_s);
        if (!dialog->isVisible() || !view || view->model()->rowCount(view->rootIndex()) == 0)
            return;
        poll.stop();
        answer(*dialog);
    });
    poll.start();
    // A warning the dialog gives (a name it does not find) is read and closed, as the user would close it.
    QTimer warnings;
    warnings.setInterval(20);
    QObject::connect(&warnings, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "the dialog refused it: " << box->text().toStdString();
            box->reject();
        }
    });
    warnings.start();
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return OwnFileChooser::chosen(*dialog);
}

void typeAndReturn(QFileDialog& dialog, const QString& typed)
{
    auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
    ASSERT_NE(name, nullptr);
    // Typed into the focused field, as the dialog opens with it: the dialog's list then follows the typing
    // instead of overwriting it.
    dialog.activateWindow();
    name->setFocus();
    ASSERT_TRUE(TestWait::until([&] { return name->hasFocus(); }));
    name->selectAll();
    QTest::keyClicks(name, typed);
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : name,
                    Qt::Key_Return);
}

void clickEntry(QFileDialog& dialog, const QString& entry)
{
    auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
    ASSERT_NE(view, nullptr);
    const QModelIndexList found =
        view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole, entry);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found.first()).center());
}

// Escape as often as it takes: the first closes the completions the field may be showing.
void escape(QFileDialog& dialog)
{
    QPointer<QFileDialog> open(&dialog);
    for (int i = 0; i < 3 && open && open->isVisible(); ++i)
        QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : open.data(),
                        Qt::Key_Escape);
}

QPushButton* acceptButton(QFileDialog& dialog)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s);
    return buttons ? buttons->button(dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                    : QDialogButtonBox::Open)
                   : nullptr;
}

QString buttonText(QFileDialog& dialog, QDialogButtonBox::StandardButton which)
{
    auto* buttons = dialog.findChild<QDialogButtonBox*>(u"buttonBox"_s);
    QPushButton* button = buttons ? buttons->button(which) : nullptr;
    return button ? button->text() : u"(none)"_s;
}

// Qt's Korean catalogue, as the chooser's program installs it, while this lives.
struct KoreanQt {
    KoreanQt() : translator(QtTranslations::installKorean(*qApp)) {}
    ~KoreanQt() { QtTranslations::removeKorean(translator); }
    QTranslator* translator;
};

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

} // namespace

// The question goes to the program as arguments and is read back as it was, whatever its texts hold: a
// title that looks like one of Qt's own options, quotes, a line break, nothing at all. What is not a
// question is read as none.
TEST(OwnFileChooser, TheQuestionIsReadBackFromItsArgumentsAsItWasPut)
{
    const OwnFileChooser::Question questions[] = {
        {Kind::folder,
         u"프로젝트 폴더를 선택하세요"_s,
         u"Open"_s,
         u"/home/me/code"_s,
         {},
         {},
         u"x11:3a0000f"_s,
         QRect(1200, 300, 900, 700)},
        {Kind::files,
         u"-style"_s,
         u"첨부"_s,
         u"/tmp/그 \"따옴표\""_s,
         {},
         u"한 줄\n두 줄"_s,
         {},
         QRect(-1600, 40, 800, 600)},
        {Kind::saveFile, u"--name"_s, u"저장"_s, {}, u"W-001 \"초안\".md"_s, {}, {}},
        {Kind::files, {}, {}, {}, {}, {}, {}},
    };
    for (const OwnFileChooser::Question& question : questions) {
        SCOPED_TRACE(question.title.toStdString());
        const std::optional<OwnFileChooser::Question> read =
            OwnFileChooser::fromArguments(OwnFileChooser::arguments(question));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, question);
    }
    EXPECT_FALSE(OwnFileChooser::fromArguments({}));
    EXPECT_FALSE(OwnFileChooser::fromArguments({u"--kind"_s, u"everything"_s}));
    EXPECT_FALSE(OwnFileChooser::fromArguments({u"--kind"_s, u"files"_s, u"--title"_s}));
    EXPECT_FALSE(OwnFileChooser::fromArguments({u"--kind"_s, u"files"_s, u"--colour"_s, u"red"_s}));
}

// The dialog stands centred over the window that asked, kept whole on that window's screen: a window near
// the screen's edge, one larger than the screen, one on a screen left of the first.
TEST(OwnFileChooser, TheDialogStandsCentredOverTheWindowThatAsked)
{
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        const char* name;
        QSize size;
        QRect over;
        QRect screen;
        QPoint placed;
    } cases[] = {
        {"centred", {401, 201}, {100, 100, 801, 601}, screen, {300, 300}},
        {"a window past the right and bottom edges", {600, 400}, {1700, 900, 400, 300}, screen, {1320, 680}},
        {"a dialog larger than the screen", {2000, 1200}, {100, 100, 800, 600}, screen, {0, 0}},
        {"a screen left of the first",
         {401, 201},
         {-1900, 100, 801, 601},
         {-1920, 0, 1920, 1080},
         {-1700, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OwnFileChooser::placeOver(c.size, c.over, c.screen), c.placed);
    }

    // The dialog itself, over a window in the lower right of its screen: not where it would stand by itself.
    const QRect screenArea = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect available(screenArea.center(), screenArea.bottomRight());
    QTemporaryDir dir;
    OwnFileChooser::Question question;
    question.title = u"첨부할 파일"_s;
    question.folder = dir.path();
    question.over = available;
    const std::unique_ptr<QFileDialog> dialog(OwnFileChooser::makeDialog(question));
    dialog->show();
    ASSERT_TRUE(TestWait::until([&] { return dialog->isVisible(); }));
    const QRect shown = dialog->frameGeometry();
    EXPECT_LE(std::abs(shown.center().x() - available.center().x()), 3) << shown.x() << "," << shown.y();
    EXPECT_LE(std::abs(shown.center().y() - available.center().y()), 3) << shown.x() << "," << shown.y();
    dialog->reject();
}

// The date column is as wide as the Korean dates it writes ("26. 12. 28. 오후 10:58"), not cut in the middle.
TEST(OwnFileChooser, TheDateColumnIsWideEnoughForItsDates)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(u"a.txt"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a\n");
    file.close();
    // A date whose month, day and hour take two digits each.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QFileDevice::FileModificationTime));
    file.close();
    OwnFileChooser::Question question;
    question.title = u"첨부할 파일"_s;
    question.folder = dir.path();
    const std::unique_ptr<QFileDialog> dialog(OwnFileChooser::makeDialog(question));
    dialog->show();
    auto* view = dialog->findChild<QTreeView*>(u"treeView"_s);
    ASSERT_NE(view, nullptr);
    QModelIndex date;
    ASSERT_TRUE(TestWait::until([&] {
        if (view->model()->rowCount(view->rootIndex()) == 0)
            return false;
        date = view->model()->index(0, 3, view->rootIndex());
        return !date.data().toString().isEmpty();
    }));
    const QString text = date.data().toString();
    EXPECT_TRUE(text.contains(u"오후"_s)) << text.toStdString();
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    EXPECT_GE(view->header()->sectionSize(3), QFontMetrics(view->font()).horizontalAdvance(text) + margins)
        << text.toStdString();
    dialog->reject();
}

// The answer's lines name each path as it is, a line break, a percent sign, a hash and Hangul among them,
// and end with the line that says the answer is whole.
TEST(OwnFileChooser, TheAnswerNamesEachPathAsItIs)
{
    const QStringList paths = {u"/tmp/plain.txt"_s, u"/tmp/그 \"따옴표\"/파일.md"_s,
                               u"/tmp/100% #1 a b.txt"_s, u"/tmp/two\nlines"_s};
    const QStringList lines = QString::fromUtf8(OwnFileChooser::answerText(paths)).split(u'\n');
    ASSERT_EQ(lines.size(), paths.size() + 2) << "a line each, the end, and nothing after it";
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(OwnFileChooser::pathOfLine(lines.at(i)).value_or(u"(none)"_s), paths.at(i));
    EXPECT_EQ(lines.at(paths.size()), QString::fromLatin1(OwnFileChooser::answerEnd));
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_EQ(QString::fromUtf8(OwnFileChooser::answerText({})), u".\n"_s) << "a cancel";
    EXPECT_FALSE(OwnFileChooser::pathOfLine(u"."_s));
    EXPECT_FALSE(OwnFileChooser::pathOfLine(u"https://example.invalid/a"_s));
}

// Each question's dialog is what it asks, in Korean: its title, its accepting button (Qt's own "Open" in
// Qt's Korean), the folder it opens in, the kind of choice, the name proposed for a file to save, and the
// note under its controls; and its name field offers no list of completions, a popup that would hold the
// desktop's pointer and keys should the chooser stop in a folder while it shows.
TEST(OwnFileChooser, EachQuestionsDialogIsWhatItAsksInKorean)
{
    const KoreanQt korean;
    ASSERT_NE(korean.translator, nullptr) << "Qt's Korean catalogue (qt6-translations-l10n) is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        OwnFileChooser::Question question;
        QFileDialog::FileMode mode;
        QFileDialog::AcceptMode acceptMode;
        QString accept;
        QDialogButtonBox::StandardButton acceptButton;
    } cases[] = {
        {{Kind::folder,
          u"프로젝트 폴더를 선택하세요"_s,
          u"Open"_s,
          folder.path(),
          {},
          u"왜 여기서 여는지"_s,
          {}},
         QFileDialog::Directory,
         QFileDialog::AcceptOpen,
         u"열기"_s,
         QDialogButtonBox::Open},
        {{Kind::files, u"첨부할 파일"_s, u"첨부"_s, folder.path(), {}, {}, {}},
         QFileDialog::ExistingFiles,
         QFileDialog::AcceptOpen,
         u"첨부"_s,
         QDialogButtonBox::Open},
        {{Kind::saveFile, u"다른 곳에 저장"_s, u"저장"_s, folder.path(), u"W-001.md"_s, {}, {}},
         QFileDialog::AnyFile,
         QFileDialog::AcceptSave,
         u"저장"_s,
         QDialogButtonBox::Save},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question.title.toStdString());
        const std::unique_ptr<QFileDialog> dialog(OwnFileChooser::makeDialog(c.question));
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->windowTitle(), c.question.title);
        EXPECT_EQ(dialog->directory().absolutePath(), folder.path());
        EXPECT_EQ(dialog->fileMode(), c.mode);
        EXPECT_EQ(dialog->acceptMode(), c.acceptMode);
        EXPECT_EQ(buttonText(*dialog, c.acceptButton).toStdString(), c.accept.toStdString());
        EXPECT_EQ(buttonText(*dialog, QDialogButtonBox::Cancel).toStdString(), "취소");
        const auto* name = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), c.question.fileName);
        EXPECT_EQ(name->completer(), nullptr) << "a completion list would take the whole desktop's input";
        const auto* note = dialog->findChild<QLabel*>(u"startNote"_s);
        EXPECT_EQ(note ? note->text() : QString(), c.question.note);
    }
}

// The dialog answered as people answer it: a typed path and Return (quotes in its name and all), a click on
// a folder and the accepting button, Escape, and ".." with Return, which goes up a folder and chooses
// nothing, as in Qt's own dialog; a file typed with quotes in its name, to attach or to save. (Typed keys
// are letters of the keyboard's own: the names are ASCII.)
TEST(OwnFileChooser, TheDialogTakesTypedPathsClicksAndEscapeAsTheDesktopsChooserDoes)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString code = home.filePath(u"code"_s);
    const QString web = code + u"/web"_s;
    const QString quotedFolder = code + u"/the \"quoted\" folder"_s;
    ASSERT_TRUE(QDir().mkpath(web + u"/src"_s));
    ASSERT_TRUE(QDir().mkpath(quotedFolder));
    const QString notes = web + u"/notes \"quoted\".txt"_s;
    touch(notes);
    touch(web + u"/plain.txt"_s);
    touch(web + u"/a.txt"_s);

    const struct {
        const char* name;
        Kind kind;
        QString start;
        std::function<void(QFileDialog&)> answer;
        std::optional<QStringList> chosen;
    } cases[] = {
        {"a typed folder and Return", Kind::folder, home.path(),
         [&](QFileDialog& d) { typeAndReturn(d, web); }, QStringList{web}},
        {"a typed folder with quotes in its name and Return", Kind::folder, home.path(),
         [&](QFileDialog& d) { typeAndReturn(d, quotedFolder); }, QStringList{quotedFolder}},
        {"a click on a folder and the accepting button", Kind::folder, code,
         [](QFileDialog& d) {
             clickEntry(d, u"web"_s);
             QTest::mouseClick(acceptButton(d), Qt::LeftButton);
         },
         QStringList{web}},
        {"Escape", Kind::folder, code, [](QFileDialog& d) { escape(d); }, std::nullopt},
        {"\"..\" and Return, then a folder there", Kind::folder, web,
         [&](QFileDialog& d) {
             typeAndReturn(d, u".."_s);
             ASSERT_TRUE(d.isVisible()) << "the dialog chose the folder above";
             EXPECT_EQ(d.directory().absolutePath().toStdString(), code.toStdString());
             typeAndReturn(d, u"web"_s);
         },
         QStringList{web}},
        {"a file with quotes in its name typed whole", Kind::files, home.path(),
         [&](QFileDialog& d) { typeAndReturn(d, notes); }, QStringList{notes}},
        {"a file with quotes in its name typed in its folder", Kind::files, web,
         [&](QFileDialog& d) { typeAndReturn(d, u"notes \"quoted\".txt"_s); }, QStringList{notes}},
        {"two files each in quotes, as Qt's dialog lists them", Kind::files, web,
         [&](QFileDialog& d) { typeAndReturn(d, u"\"plain.txt\" \"a.txt\""_s); },
         QStringList{web + u"/plain.txt"_s, web + u"/a.txt"_s}},
        {"a new file to save with quotes in its name", Kind::saveFile, web,
         [&](QFileDialog& d) { typeAndReturn(d, u"W-001 \"draft\".md"_s); },
         QStringList{web + u"/W-001 \"draft\".md"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QStringList> chosen =
            answered({c.kind, u"고르세요"_s, {}, c.start, {}, {}, {}}, [&](QFileDialog& d) {
                c.answer(d);
                // A dialog the answer left open is sent away: it did not take what was typed.
                if (d.isVisible())
                    escape(d);
            });
        EXPECT_EQ(chosen.value_or(QStringList{u"(none)"_s}).join(u" | "_s).toStdString(),
                  c.chosen.value_or(QStringList{u"(none)"_s}).join(u" | "_s).toStdString());
    }
}
