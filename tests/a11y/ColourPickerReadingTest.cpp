// A project's colour popover worked by keys as a screen reader hears it: opened from the tile it takes the
// focus, each swatch it moves to is told by its colour's name, and Escape hands the focus back to the tile.

#include "AtspiReader.h"
#include "Desk.h"

#include <ui/kit/ProjectColorPicker.h>
#include <ui/shell/ContentView.h>
#include <ui/shell/SidebarView.h>
#include <ui/shell/WindowId.h>

#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ColourPickerReading, TheSwatchesAreHeardByTheirColoursAndEscapeReturnsToTheTile)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    auto* main = qobject_cast<ContentView*>(desk.open(WindowId::main()));
    ASSERT_NE(main, nullptr);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ProjectRow* row = main->sidebar()->row(u"web"_s);
    ASSERT_NE(row, nullptr);
    QAbstractButton* tile = row->tileButton();
    tile->setFocus(Qt::TabFocusReason);
    reader->listenForFocus();
    const auto quiet = qScopeGuard([&] { reader->stopListening(); });
    const auto heard = [&](QWidget* widget) {
        const AtspiNode node = reader->nodeOf(widget);
        return TestWait::until([&] { return reader->focusEvents().contains(node); });
    };

    QTest::keyClick(tile, Qt::Key_Return);
    ProjectColorPicker* picker = nullptr;
    ASSERT_TRUE(TestWait::until([&] {
        picker = row->colorPopover() ? row->colorPopover()->findChild<ProjectColorPicker*>() : nullptr;
        return picker && QApplication::focusWidget() == picker->swatches().value(0);
    })) << "the popover takes the focus on its first swatch";
    const QList<QAbstractButton*> swatches = picker->swatches();
    EXPECT_TRUE(heard(swatches.at(0)));
    EXPECT_EQ(reader->describe(reader->nodeOf(swatches.at(0))).toStdString(),
              "push button '파란색' (QAbstractButton)");
    EXPECT_EQ(reader->name(reader->nodeOf(row->colorPopover())), u"프로젝트 색"_s);
    // Every swatch is named in the tree, not only the one with the focus.
    QStringList names;
    for (QAbstractButton* swatch : swatches)
        names.append(reader->name(reader->nodeOf(swatch)));
    EXPECT_EQ(names.join(u" "_s).toStdString(),
              "파란색 주황색 초록색 분홍색 보라색 빨간색 청록색 남색 갈색 하늘색");

    // Down goes to the swatch below, told by its colour.
    QTest::keyClick(swatches.at(0), Qt::Key_Down);
    ASSERT_TRUE(TestWait::until([&] { return QApplication::focusWidget() == swatches.at(5); }));
    EXPECT_TRUE(heard(swatches.at(5)));
    EXPECT_EQ(reader->focused(reader->nodeOf(row->colorPopover())),
              std::optional(reader->nodeOf(swatches.at(5))));

    // Escape closes it and the tile is heard again.
    reader->forgetFocusEvents();
    QTest::keyClick(swatches.at(5), Qt::Key_Escape);
    ASSERT_TRUE(TestWait::until(
        [&] { return row->colorPopover() == nullptr && QApplication::focusWidget() == tile; }));
    EXPECT_TRUE(heard(tile));
    EXPECT_EQ(reader->name(reader->nodeOf(tile)), u"색 변경"_s);
}
