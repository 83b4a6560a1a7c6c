// Every drop-down as a screen reader hears it over the accessibility bus: what it is for (the labels
// that name it) and what it holds (its choice), and the new choice after an arrow key.

#include "AtspiReader.h"
#include "Desk.h"

#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>
#include <runtime/schedules/ScheduleEditorState.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/shell/WindowId.h>
#include <ui/status/GeneralSettingsView.h>
#include <ui/status/SettingsOpener.h>
#include <ui/status/SettingsWindowView.h>

#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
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
        // Put back once the write is told.
        ASSERT_TRUE(TestWait::stateWritten());
        ASSERT_EQ(language->currentIndex(), 0) << "refused and put back";
        EXPECT_EQ(choicesHeard(*reader, language).join(u" | "_s).toStdString(),
                  language->currentText().toStdString());
        QTest::keyClick(language, Qt::Key_Down);
        ASSERT_TRUE(TestWait::stateWritten());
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

namespace {

// What a screen reader says each time the focus comes to `node`: the name it was last told of, or `first`,
// the name it read before, while it was told of none.
QStringList saidOnFocus(const AtspiReader& reader, const AtspiNode& node, const QString& first)
{
    QString known = first;
    QStringList said;
    for (const AtspiEvent& event : reader.toldEvents()) {
        if (event.node != node)
            continue;
        if (event.kind == AtspiEvent::Kind::name)
            known = event.name;
        else
            said.append(known);
    }
    return said;
}

// The last name the reader was told of for `node`, or `first`.
QString lastTold(const AtspiReader& reader, const AtspiNode& node, const QString& first)
{
    QString known = first;
    for (const AtspiEvent& event : reader.toldEvents())
        if (event.node == node && event.kind == AtspiEvent::Kind::name)
            known = event.name;
    return known;
}

// The drop-down's list open as the window system has it: shown, and given the keyboard. A busy X server
// tells of that focus late; told after the list has closed again, it makes the list's window the active one
// for a moment, and the focus comes back to the drop-down a second time.
bool listOpen(QComboBox* dropDown)
{
    QAbstractItemView* list = dropDown->view();
    return list->isVisible() && list->hasFocus() && QGuiApplication::focusWindow() &&
           QGuiApplication::focusWindow() == list->window()->windowHandle();
}

// A key pressed in the drop-down's open list, acting once the registry has seen it.
void pressInList(QComboBox* dropDown, Qt::Key key)
{
    QTest::keyClick(dropDown->view(), key);
}

} // namespace

// Qt gives the focus back to a drop-down before it applies the choice made in its list: the reader is told
// of the new choice before the focus, so it says the new one (not the old one, then the new one). A list
// closed with nothing chosen says the choice that stays.
TEST(DropDownReading, TheChoiceMadeInTheOpenListIsTheOneHeardAsTheFocusComesBack)
{
    AccessibleWindows::install();
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    TempHome home;
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    // The language cannot be kept there: a choice is refused and put back.
    Preferences unwritable(u"/proc/vorn-no-such-folder/vorn.conf"_s);
    KeepAwakeController keepAwake(unwritable);
    const ScheduleEntry entry =
        dailySchedule({.name = u"아침 정리"_s, .alias = u"web"_s, .prompt = u"정리해 줘"_s});
    enum class Close { returnKey, escape, click };
    const struct {
        const char* what;
        bool language;
        Close close;
        std::string heard;
        std::string after;
    } cases[] = {
        {"Return on the next hour", false, Close::returnKey, "10시", "10시"},
        {"a click on the next hour", false, Close::click, "10시", "10시"},
        {"Escape after moving to the next hour", false, Close::escape, "9시", "9시"},
        {"Return on a language refused", true, Close::returnKey, "한국어", "자동 (강제 안 함)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScheduleEditorSheet sheet(entry, {u"web"_s, u"api"_s}, {}, preferences, home.path());
        GeneralSettingsView pane(unwritable, keepAwake);
        QWidget* window = c.language ? static_cast<QWidget*>(&pane) : &sheet;
        ASSERT_NO_FATAL_FAILURE(showActive(window));
        QComboBox* box = c.language ? pane.languagePicker() : dropDowns(&sheet).value(3);
        ASSERT_NE(box, nullptr);
        box->setFocus(Qt::TabFocusReason);
        const AtspiNode node = reader->nodeOf(box);
        const QString before = reader->name(node);
        const int first = box->currentIndex();
        reader->listenForFocus();
        const auto quiet = qScopeGuard([&] { reader->stopListening(); });
        QTest::keyClick(box, Qt::Key_Space);
        ASSERT_TRUE(TestWait::until([&] { return listOpen(box); }));
        pressInList(box, Qt::Key_Down);
        ASSERT_TRUE(TestWait::until([&] { return box->view()->currentIndex().row() == first + 1; }));
        reader->forgetFocusEvents();
        switch (c.close) {
        case Close::returnKey:
            pressInList(box, Qt::Key_Return);
            break;
        case Close::escape:
            pressInList(box, Qt::Key_Escape);
            break;
        case Close::click:
            QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, {},
                              box->view()->visualRect(box->view()->currentIndex()).center());
            break;
        }
        ASSERT_TRUE(TestWait::until([&] { return !box->view()->isVisible() && box->hasFocus(); }));
        ASSERT_TRUE(TestWait::until([&] { return !saidOnFocus(*reader, node, before).isEmpty(); }));
        // Whatever else is told comes meanwhile; what is to be told is waited for.
        TestWait::spin(200);
        EXPECT_EQ_SOON(saidOnFocus(*reader, node, before).join(u" | "_s).toStdString(), c.heard);
        EXPECT_EQ(lastTold(*reader, node, before).toStdString(), c.after);
        EXPECT_EQ(box->currentText().toStdString(), c.after);
        EXPECT_EQ(reader->name(node).toStdString(), c.after);
    }
}

// Escape on a drop-down's open list in the settings window, which Escape closes, closes the list: the focus
// is heard back on the drop-down, and the window stays until Escape is pressed again. The window's key
// took Escape before the list, so both went.
TEST(DropDownReading, EscapeOnAnOpenListInTheSettingsClosesOnlyTheList)
{
    AtspiReader* reader = AtspiReader::instance();
    ASSERT_NE(reader, nullptr) << "the bridge did not register the application";
    Desk desk;
    // The window goes once closed.
    QPointer settings = qobject_cast<SettingsWindowView*>(desk.open(WindowId::settings()));
    ASSERT_NE(settings, nullptr);
    settings->showPane(SettingsOpener::Pane::general);
    ASSERT_NO_FATAL_FAILURE(showActive(settings));
    QComboBox* language = settings->general()->languagePicker();
    language->setFocus(Qt::TabFocusReason);
    const AtspiNode node = reader->nodeOf(language);
    reader->listenForFocus();
    const auto quiet = qScopeGuard([&] { reader->stopListening(); });
    QTest::keyClick(language, Qt::Key_Space);
    ASSERT_TRUE(TestWait::until([&] { return listOpen(language); }));
    reader->forgetFocusEvents();
    QTest::keyClick(language->view(), Qt::Key_Escape);
    ASSERT_TRUE(TestWait::until([&] { return !language->view()->isVisible(); }));
    EXPECT_TRUE(TestWait::until([&] { return reader->focusEvents().contains(node); }))
        << "the focus is heard back on the drop-down";
    // Whatever else the key would close has had its turn.
    TestWait::spin(300);
    ASSERT_TRUE(settings && settings->isVisible()) << "the settings window stays";
    QStringList heard;
    for (const AtspiNode& focused : reader->focusEvents())
        heard.append(reader->describe(focused));
    EXPECT_EQ(heard.constLast().toStdString(), reader->describe(node).toStdString())
        << heard.join(u" | "_s).toStdString();

    // While someone listens the bridge holds a copy of each key, and never frees it once the key's widget is
    // gone, as this key's is.
    reader->stopListening();
    QTest::keyClick(language, Qt::Key_Escape);
    EXPECT_TRUE(TestWait::until([&] { return !settings->isVisible(); })) << "then Escape closes the window";
}
