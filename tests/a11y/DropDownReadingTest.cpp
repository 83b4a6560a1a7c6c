// Every drop-down as a screen reader hears it over the accessibility bus: what it is for (the labels
// that name it) and what it holds (its choice), and the new choice after an arrow key.

#include "AtspiReader.h"

#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>
#include <runtime/schedules/ScheduleEditorState.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/status/GeneralSettingsView.h>

#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Heard {
    QStringList labels;
    QString choice;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out)
{
    *out << "labels [" << heard.labels.join(u", "_s).toStdString() << "], choice '"
         << heard.choice.toStdString() << "'";
}

Heard heard(const AtspiReader& reader, QComboBox* dropDown)
{
    const AtspiNode node = reader.nodeOf(dropDown);
    Heard heard{{}, reader.name(node)};
    for (const AtspiNode& label : reader.labelledBy(node))
        heard.labels.append(reader.name(label));
    return heard;
}

// The window's drop-downs in the order of the keyboard's road.
QList<QComboBox*> dropDowns(QWidget* window)
{
    QList<QComboBox*> found;
    for (QWidget* at = window->nextInFocusChain(); at && at != window; at = at->nextInFocusChain())
        if (auto* box = qobject_cast<QComboBox*>(at); box && box->isVisible())
            found.append(box);
    return found;
}

void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace

TEST(DropDownReading, TheScheduleEditorsDropDownsSayWhatTheyAreForAndWhatTheyHold)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    TempHome home;
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    const ScheduleEntry entry =
        dailySchedule({.name = u"아침 정리"_s, .alias = u"web"_s, .prompt = u"정리해 줘"_s});
    ScheduleEditorSheet sheet(entry, {u"web"_s, u"api"_s}, {}, preferences, home.path());
    showActive(&sheet);

    const QList<QComboBox*> boxes = dropDowns(&sheet);
    QList<Heard> read;
    for (QComboBox* box : boxes)
        read.append(heard(*reader, box));
    const QList<Heard> expected{
        {{u"프로젝트"_s}, u"web"_s},     {{u"주기"_s}, u"매일"_s},
        {{u"시각"_s}, u"오전"_s},        {{u"시각"_s}, u"9시"_s},
        {{u"시각"_s}, u"00분"_s},        {{u"시간대"_s}, boxes.value(5)->currentText()},
        {{u"모델"_s}, u"Opus"_s},        {{u"추론 강도(effort)"_s}, u"Medium"_s},
        {{u"권한"_s}, u"Accept edits"_s}};
    EXPECT_EQ(read, expected);
    for (QComboBox* box : boxes)
        EXPECT_EQ(reader->roleName(reader->nodeOf(box)), u"combo box"_s);

    // A change by keys is heard as the new choice, still under its label.
    const struct {
        int index;
        Heard after;
    } changes[] = {
        {1, {{u"주기"_s}, u"평일(월–금)"_s}}, {3, {{u"시각"_s}, u"10시"_s}}, {4, {{u"시각"_s}, u"01분"_s}}};
    for (const auto& change : changes) {
        QComboBox* box = boxes.at(change.index);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(heard(*reader, box), change.after);
    }
}

TEST(DropDownReading, TheAnswerLanguageIsNamedByItsLabel)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    TempHome home;
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    KeepAwakeController keepAwake(preferences);
    GeneralSettingsView pane(preferences, keepAwake);
    showActive(&pane);
    QComboBox* language = pane.languagePicker();
    EXPECT_EQ(heard(*reader, language), (Heard{{u"답변 언어"_s}, language->currentText()}));
    language->setFocus();
    QTest::keyClick(language, Qt::Key_Down);
    EXPECT_EQ(heard(*reader, language), (Heard{{u"답변 언어"_s}, language->itemText(1)}));
}

namespace {

// What a screen reader can take for the drop-down's choice: its name, and any row below it that says it is
// selected.
QStringList choicesHeard(const AtspiReader& reader, QComboBox* dropDown)
{
    const AtspiNode node = reader.nodeOf(dropDown);
    QStringList heard{reader.name(node)};
    for (const AtspiNode& list : reader.children(node))
        for (const AtspiNode& row : reader.children(list))
            if (reader.has(row, AtspiReader::State::selected))
                heard.append(reader.name(row));
    return heard;
}

void turnWheel(QComboBox* dropDown)
{
    const QPointF at(dropDown->width() / 2.0, dropDown->height() / 2.0);
    QWheelEvent wheel(at, dropDown->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(dropDown, &wheel);
}

} // namespace

// A choice refused and put back, or made by keys or the wheel while the list is closed, is the only choice
// the screen reader finds: the list that was opened before keeps no row of its own selected.
TEST(DropDownReading, AChoicePutBackOrTurnedByTheWheelIsTheOneHeard)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    TempHome home;
    {
        SCOPED_TRACE("a language the settings cannot keep");
        // A folder no one can make: every choice is refused and the picker goes back to what is in force.
        Preferences unwritable(u"/proc/vorn-no-such-folder/vorn.conf"_s);
        KeepAwakeController keepAwake(unwritable);
        GeneralSettingsView pane(unwritable, keepAwake);
        showActive(&pane);
        QComboBox* language = pane.languagePicker();
        language->setFocus(Qt::TabFocusReason);
        language->showPopup();
        ASSERT_TRUE(TestWait::until([&] { return language->view()->isVisible(); }));
        QTest::keyClick(language->view(), Qt::Key_Down);
        QTest::keyClick(language->view(), Qt::Key_Return);
        ASSERT_TRUE(TestWait::until([&] { return !language->view()->isVisible(); }));
        ASSERT_EQ(language->currentIndex(), 0) << "refused and put back";
        EXPECT_EQ(choicesHeard(*reader, language).join(u" | "_s).toStdString(),
                  language->currentText().toStdString());
        QTest::keyClick(language, Qt::Key_Down);
        ASSERT_EQ(language->currentIndex(), 0);
        EXPECT_EQ(choicesHeard(*reader, language).join(u" | "_s).toStdString(),
                  language->currentText().toStdString());
    }
    {
        SCOPED_TRACE("the schedule's hour by the wheel");
        Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
        const ScheduleEntry entry =
            dailySchedule({.name = u"아침 정리"_s, .alias = u"web"_s, .prompt = u"정리해 줘"_s});
        ScheduleEditorSheet sheet(entry, {u"web"_s, u"api"_s}, {}, preferences, home.path());
        showActive(&sheet);
        QComboBox* hour = dropDowns(&sheet).value(3);
        ASSERT_NE(hour, nullptr);
        ASSERT_EQ(hour->currentText(), u"9시"_s);
        hour->setFocus(Qt::TabFocusReason);
        hour->showPopup();
        ASSERT_TRUE(TestWait::until([&] { return hour->view()->isVisible(); }));
        hour->hidePopup();
        ASSERT_TRUE(TestWait::until([&] { return !hour->view()->isVisible(); }));
        turnWheel(hour);
        ASSERT_EQ(hour->currentText(), u"10시"_s) << "the wheel turns the drop-down the keys chose";
        EXPECT_EQ(choicesHeard(*reader, hour).join(u" | "_s).toStdString(), "10시");
        QTest::keyClick(hour, Qt::Key_Down);
        EXPECT_EQ(choicesHeard(*reader, hour).join(u" | "_s).toStdString(), "11시");
    }
}
