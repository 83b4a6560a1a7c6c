#include <ui/kit/Dialogs.h>
#include <ui/kit/OwnFileChooser.h>
#include <ui/kit/QtTranslations.h>

#include "support/Wait.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

bool hasHangul(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3)
            return true;
    return false;
}

// Qt's Korean texts for this test only; the other tests of the program keep Qt's built-in English.
struct KoreanQt {
    KoreanQt() : translator(QtTranslations::installKorean(*qApp)) {}
    ~KoreanQt() { QtTranslations::removeKorean(translator); }
    QTranslator* translator;
};

} // namespace

// The window speaks Korean whatever the session's locale (C.UTF-8 on a server, English on many desktops):
// Qt's own dialogs and menus must too.
TEST(QtTranslations, StandardDialogsAndContextMenusSpeakKoreanInAnyLocale)
{
    const QByteArray lang = qgetenv("LANG");
    qputenv("LANG", "C.UTF-8");
    const KoreanQt korean;
    ASSERT_NE(korean.translator, nullptr) << "Qt's Korean catalogue (qt6-translations-l10n) is not installed";

    QLineEdit field;
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items.append(action->text());
    ASSERT_FALSE(items.isEmpty());
    for (const QString& item : items)
        EXPECT_TRUE(hasHangul(item)) << item.toStdString();

    QFileDialog dialog(nullptr, u"첨부할 파일을 선택하세요 — 로컬 경로만 에이전트에 전달됩니다"_s,
                       QDir::tempPath());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, u"첨부"_s);
    dialog.resize(720, 440);
    dialog.show();
    ASSERT_TRUE(TestWait::until([&] {
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (!dialog.findChild<QLabel*>(QString::fromLatin1(name)))
                return false;
        return dialog.findChild<QDialogButtonBox*>() != nullptr;
    }));
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(hasHangul(label->text())) << name << ": " << label->text().toStdString();
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(hasHangul(cancel->text())) << cancel->text().toStdString();

    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty())
        dialog.grab().save(QDir(folder).filePath(u"standard-file-dialog.png"_s));
    dialog.close();
    qputenv("LANG", lang);
}

// The file dialog's list names types, sizes and dates in Korean too: Qt's catalogue has no "Folder" and the
// model writes sizes and dates in the system's locale, which here is C.
TEST(QtTranslations, TheFileDialogListsTypesSizesAndDatesInKorean)
{
    const KoreanQt korean;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"사진"_s));
    QFile notes(folder.filePath(u"notes.txt"_s));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    ASSERT_EQ(notes.write("twenty bytes of text"), 20);
    ASSERT_TRUE(notes.flush());
    ASSERT_TRUE(
        notes.setFileTime(QDateTime(QDate(2026, 3, 10), QTime(15, 30)), QFileDevice::FileModificationTime));
    notes.close();

    // The row's cells as the dialog's detail view has them: name → type, size, date.
    QHash<QString, QStringList> rows;
    bool seen = false;
    // vorn's own chooser's dialog, as its program shows it.
    const std::unique_ptr<QFileDialog> shown(OwnFileChooser::makeDialog(
        {OwnFileChooser::Kind::files, u"첨부할 파일"_s, u"첨부"_s, folder.path(), {}, {}, {}}));
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        seen = true;
        auto* view = dialog->findChild<QTreeView*>(u"treeView"_s);
        if (view) {
            QAbstractItemModel* model = view->model();
            // The folder is read on a thread of its own.
            TestWait::until([&] { return model->rowCount(view->rootIndex()) >= 2; });
            TestWait::until([&] {
                rows.clear();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                    QStringList cells;
                    for (int column = 0; column < 4; ++column)
                        cells << model->index(row, column, view->rootIndex()).data().toString();
                    rows.insert(cells.takeFirst(), cells);
                }
                return rows.value(u"notes.txt"_s).value(1) != u"txt File"_s;
            });
        }
        dialog->reject();
    });
    poll.start();
    EXPECT_EQ(shown->exec(), QDialog::Rejected);
    ASSERT_TRUE(seen) << "the dialog did not open";
    // Size, type, date modified.
    EXPECT_EQ(rows.value(u"사진"_s).value(1), u"폴더"_s);
    EXPECT_EQ(rows.value(u"사진"_s).value(0), QString());
    EXPECT_EQ(rows.value(u"notes.txt"_s),
              (QStringList{u"20 바이트"_s, u"일반 텍스트 문서"_s, u"26. 3. 10. 오후 3:30"_s}));
}
