#include <ui/kit/QtTranslations.h>

#include "support/Wait.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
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
    ~KoreanQt()
    {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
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
    TestWait::spin(50);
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
