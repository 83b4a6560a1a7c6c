#include <agent/transcripts/ClaudeSessionHistory.h>
#include <core/audit/AuditLogger.h>
#include <core/prefs/Preferences.h>
#include <core/process/Clock.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/projects/ProjectFolder.h>
#include <core/storage/AppPaths.h>
#include <core/storage/JsonStateFile.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleRule.h>
#include <runtime/schedules/ScheduleStore.h>
#include <runtime/schedules/ScheduleSupervisor.h>
#include <ui/kit/AccessibleWindows.h>
#include <ui/kit/ViewStyle.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListModel.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/schedules/ScheduleRowControls.h>
#include <ui/schedules/ScheduleRowDelegate.h>

#include "ScheduleTimes.h"
#include "support/DialogAnswers.h"
#include "support/LoopWorkProbe.h"
#include "support/RecordedUsage.h"
#include "support/Schedules.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/DrawnText.h"
#include "ui/PointerWheel.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ScheduleEntry entry(const QString& name, const QString& alias)
{
    return dailySchedule({.name = name,
                          .alias = alias,
                          .prompt = u"오늘 바뀐 것을 정리해 줘"_s,
                          .createdAt = utc(2026, 1, 1, 0, 0)});
}

// A controller over real files in a temporary home: one project, and schedules written through the store.
struct WindowFixture {
    // `projectPath`, relative to the home: where the project "vorn" lies; the home itself when empty.
    explicit WindowFixture(const QList<ScheduleEntry>& schedules, bool withProject = true,
                           const QString& projectPath = {})
    {
        const QDir support(AppPaths::appSupportDir());
        QDir().mkpath(support.path());
        QJsonArray projects;
        if (withProject) {
            ProjectCatalogEntry project;
            project.alias = u"vorn"_s;
            project.path = projectPath.isEmpty() ? home.path() : home.path() + u'/' + projectPath;
            projects.append(project.toJson());
        }
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(projects).toJson());
        catalog.close();
        schedulesPath = support.filePath(u"schedules.json"_s);
        QJsonArray list;
        for (const ScheduleEntry& e : schedules)
            list.append(e.toJson());
        EXPECT_TRUE(JsonStateFile::write(schedulesPath, list, JsonStateFile::Privacy::Private));
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(*logger, support.filePath(u"projects.json"_s), schedulesPath,
                                            support.filePath(u"rate-limits.json"_s),
                                            support.filePath(u"accounts.json"_s));
        runtime->setPreferences(preferences.get());
        runtime->start();
        view = std::make_unique<ScheduleListView>(runtime->scheduleSupervisor(), runtime->projectService(),
                                                  runtime->windowTracker(), *preferences);
        view->body()->home = home.path();
        view->resize(900, 620);
    }
    ~WindowFixture()
    {
        view.reset();
        runtime->stop();
        runtime.reset();
        TestWait::spin(20);
    }

    QList<ScheduleEntry> stored() const
    {
        // Written off the main thread: what the file holds once the writes asked have landed and been told.
        EXPECT_TRUE(TestWait::stateWritten());
        ScheduleStore store(schedulesPath);
        EXPECT_TRUE(store.load().has_value());
        return store.entries();
    }

    ScheduleListBody& body() const { return *view->body(); }

    // The window shown and active, a new schedule's editor open and active over it, and its prompt
    // "무엇을 시킬까"; none when any of it did not come.
    QPlainTextEdit* openNewEditorsPrompt()
    {
        view->show();
        view->activateWindow();
        if (!QTest::qWaitForWindowActive(view.get()))
            return nullptr;
        body().openEditor(std::nullopt);
        ScheduleEditorSheet* sheet = body().editor();
        if (!sheet)
            return nullptr;
        sheet->activateWindow();
        if (!TestWait::until([&] { return QApplication::activeWindow() == sheet; }))
            return nullptr;
        return sheet->findChild<QPlainTextEdit*>();
    }

    TempHome home;
    QString schedulesPath;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
    std::unique_ptr<ScheduleListView> view;
};

template <typename T> T* findByText(QWidget* root, const QString& text)
{
    for (T* widget : root->findChildren<T*>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

void savePng(QWidget* widget, const QString& name)
{
    // Written only when asked for, outside the work tree; never committed.
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(QDir(folder).filePath(u"schedules-"_s + name + u".png"_s)));
}

} // namespace

TEST(ScheduleListWindow, ListsTheStoredRunsWithTheirStateAndMarksTheWindowOpen)
{
    ScheduleEntry daily = entry(u"아침 시황 정리"_s, u"vorn"_s);
    ScheduleEntry off = entry(u"주간 보고"_s, u"vorn"_s);
    off.isEnabled = false;
    off.rule.kind = u"weekly"_s;
    off.rule.weekday = 6;
    ScheduleEntry failed = entry(u"야간 빌드 점검"_s, u"vorn"_s);
    failed.profile.permissionRaw = u"full"_s;
    failed.lastFiredAt = utc(2026, 3, 5, 14, 0);
    failed.lastOutcome = ScheduleRunOutcome{u"failed"_s, std::nullopt, u"exit 1"_s, utc(2026, 3, 5, 14, 3)};
    ScheduleEntry chained = entry(QString(), u"vorn"_s);
    chained.rule = ScheduleRuleSpec::afterRun(QUuid::createUuid(), {ScheduleRunOutcome::Kind::succeeded}, 8);
    ScheduleEntry elsewhere = entry(u"다른 폴더"_s, u"Vorn"_s);
    WindowFixture f({daily, off, failed, chained, elsewhere});
    f.view->show();
    EXPECT_TRUE(f.runtime->windowTracker().scheduleWindowOpen());

    ScheduleListModel* model = f.body().model();
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_FALSE(model->rowAt(0)->projectMissing);
    EXPECT_TRUE(model->rowAt(3)->sourceMissing);
    // Aliases are compared exactly: a difference of case is a missing project.
    EXPECT_TRUE(model->rowAt(4)->projectMissing);
    // The enabled runnable entries of the known project (a waiting chain counts), one with full access.
    EXPECT_EQ(f.body().summaryLine(), u"3개 활성 · ⚠️ Full access 1개"_s);
    EXPECT_FALSE(f.body().summaryLine().contains(u"반복 작업: "_s));
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    savePng(f.view.get(), u"list"_s);

    f.view->hide();
    EXPECT_FALSE(f.runtime->windowTracker().scheduleWindowOpen());
}

TEST(ScheduleListWindow, RowSwitchAndDeleteChangeTheFile)
{
    ScheduleEntry first = entry(u"첫째"_s, u"vorn"_s);
    ScheduleEntry second = entry(QString(), u"vorn"_s);
    DialogAnswers dialogs;
    WindowFixture f({first, second});
    f.view->show();

    emit f.body().delegate()->toggled(0, false);
    EXPECT_FALSE(f.stored().at(0).isEnabled);
    EXPECT_FALSE(f.body().model()->rowAt(0)->entry.isEnabled);

    // Cancelling the confirmation removes nothing.
    f.body().askDelete(second);
    ASSERT_EQ(dialogs.openSheets(), 1);
    QTextDocument message;
    message.setHtml(dialogs.asked.last().message.informativeText);
    EXPECT_EQ(message.toPlainText(), u"‘’의 프롬프트와 설정이 사라집니다. 되돌릴 수 없습니다."_s);
    dialogs.answerSheet(u"취소"_s);
    EXPECT_EQ(f.stored().size(), 2);

    f.body().askDelete(second);
    dialogs.answerSheet(u"지우기"_s);
    ASSERT_EQ(f.stored().size(), 1);
    EXPECT_EQ(f.stored().first().id, first.id);
    EXPECT_EQ(f.body().model()->rowCount(), 1);
}

TEST(ScheduleListWindow, NewEntryIsSavedOnlyOnceNamedAndGivenAPrompt)
{
    WindowFixture f({});
    f.view->show();
    EXPECT_EQ(f.body().list()->isVisible(), false);
    EXPECT_NE(findByText<QLabel>(f.view.get(), u"반복 작업이 없습니다"_s), nullptr);

    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    f.body().openEditor(std::nullopt);
    ScheduleEditorSheet* sheet = f.body().editor();
    ASSERT_NE(sheet, nullptr);
    QPushButton* save = findByText<QPushButton>(sheet, u"저장"_s);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());

    QLineEdit* name = nullptr;
    for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
        if (edit->placeholderText() == u"예: 아침 시황 정리"_s)
            name = edit;
    ASSERT_NE(name, nullptr);
    name->setText(u"  아침 정리 "_s);
    EXPECT_FALSE(save->isEnabled());
    sheet->findChild<QPlainTextEdit*>()->setPlainText(u"정리해 줘"_s);
    EXPECT_TRUE(save->isEnabled());
    save->click();

    const QList<ScheduleEntry> stored = f.stored();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, u"아침 정리"_s);
    EXPECT_EQ(stored.first().alias, u"vorn"_s);
    EXPECT_EQ(stored.first().rule.hour, 9);
    EXPECT_GE(stored.first().createdAt, before);
    EXPECT_EQ(f.body().editor(), nullptr);
    EXPECT_EQ(f.body().model()->rowCount(), 1);
}

TEST(ScheduleListWindow, EditorShowsProblemsInPlaceAndOffersOnlyOtherEntriesAsSources)
{
    ScheduleEntry edited = entry(u"편집할 것"_s, u"vorn"_s);
    edited.usesRemoteControl = true;
    edited.profile.permissionRaw = u"full"_s;
    edited.profile.maxBudgetUSD = 0.5;
    ScheduleEntry other = entry(QString(), u"vorn"_s);
    WindowFixture f({edited, other});
    f.view->show();
    f.body().openEditor(edited);
    ScheduleEditorSheet* sheet = f.body().editor();
    ASSERT_NE(sheet, nullptr);
    sheet->show();

    EXPECT_FALSE(findByText<QPushButton>(sheet, u"저장"_s)->isEnabled());
    // The budget holds a value, so the advanced sections stay open and the switch is off and disabled.
    QCheckBox* advanced = findByText<QCheckBox>(sheet, u"고급 설정 보기"_s);
    EXPECT_FALSE(advanced->isChecked());
    EXPECT_FALSE(advanced->isEnabled());
    const QString conflict = u"는 같이 못 씁니다."_s;
    bool conflictShown = false;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        conflictShown |= label->isVisible() && label->text().contains(conflict);
    EXPECT_TRUE(conflictShown);

    QComboBox* kind = nullptr;
    for (QComboBox* box : sheet->findChildren<QComboBox*>())
        if (box->findText(u"작업이 끝나면(사건)"_s) >= 0)
            kind = box;
    ASSERT_NE(kind, nullptr);
    kind->setCurrentIndex(4);
    QComboBox* source = nullptr;
    for (QComboBox* box : sheet->findChildren<QComboBox*>())
        if (box->findText(u"이 작업이 끝나면(스스로 반복)"_s) >= 0)
            source = box;
    ASSERT_NE(source, nullptr);
    // Itself, a divider, and the one other entry listed without a name.
    EXPECT_EQ(source->count(), 3);
    EXPECT_EQ(source->itemText(2), u"(이름 없음)"_s);
    EXPECT_EQ(source->findText(u"편집할 것"_s), -1);
    ASSERT_TRUE(TestWait::laidOut(sheet));
    savePng(sheet, u"editor"_s);
    savePng(sheet->findChild<QScrollArea*>()->widget(), u"editor-form"_s);

    // Cancelling leaves the stored entry as it was.
    findByText<QPushButton>(sheet, u"취소"_s)->click();
    EXPECT_EQ(f.stored().first(), edited);
}

namespace {

QComboBox* comboWith(QWidget* root, const QString& item)
{
    for (QComboBox* box : root->findChildren<QComboBox*>())
        if (box->findText(item) >= 0)
            return box;
    return nullptr;
}

bool shows(QWidget* root, const QString& fragment)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->text().contains(fragment))
            return true;
    return false;
}

} // namespace

TEST(ScheduleListWindow, EditorShowsTheControlsOfEachRuleKind)
{
    WindowFixture f({});
    f.body().openEditor(std::nullopt);
    ScheduleEditorSheet* sheet = f.body().editor();
    ASSERT_NE(sheet, nullptr);
    QComboBox* kind = comboWith(sheet, u"N시간마다"_s);
    QComboBox* weekday = comboWith(sheet, u"월요일"_s);
    QComboBox* zone = comboWith(sheet, u"Europe/London"_s);
    QComboBox* source = comboWith(sheet, u"이 작업이 끝나면(스스로 반복)"_s);
    ASSERT_TRUE(kind && weekday && zone && source);
    struct Case {
        int kindIndex;
        bool weekday, zone, source, stepper;
    };
    const Case cases[] = {{0, false, true, false, false},
                          {1, false, true, false, false},
                          {2, true, true, false, false},
                          {3, false, false, false, true},
                          {4, false, false, true, false}};
    for (const Case& c : cases) {
        kind->setCurrentIndex(c.kindIndex);
        EXPECT_EQ(weekday->isVisibleTo(sheet), c.weekday) << c.kindIndex;
        EXPECT_EQ(zone->isVisibleTo(sheet), c.zone) << c.kindIndex;
        EXPECT_EQ(source->isVisibleTo(sheet), c.source) << c.kindIndex;
        EXPECT_EQ(shows(sheet, u"시간마다"_s), c.stepper) << c.kindIndex;
        EXPECT_TRUE(shows(sheet, u"앱이 떠 있고 컴퓨터가 깨어 있을 때만 실행됩니다."_s));
    }

    // No siblings: the source picker offers only the entry itself.
    EXPECT_EQ(source->count(), 1);
    kind->setCurrentIndex(4);
    EXPECT_FALSE(shows(sheet, u"같은 이유로 계속 실패하는 루프"_s));
    comboWith(sheet, u"성공·실패·시간 초과 모두"_s)->setCurrentIndex(1);
    EXPECT_TRUE(shows(sheet, u"같은 이유로 계속 실패하는 루프"_s));

    // The zone caption follows the picker; the first row stands for no fixed zone.
    kind->setCurrentIndex(0);
    EXPECT_TRUE(shows(sheet, u"시간대를 시스템에 맡기면"_s));
    zone->setCurrentIndex(zone->findText(u"Europe/London"_s));
    EXPECT_TRUE(shows(sheet, u"기기가 어디에 있든 <b>Europe/London의 오전 9:00</b>에 돕니다."_s));
    EXPECT_EQ(sheet->state().timeZoneID, u"Europe/London"_s);
    zone->setCurrentIndex(0);
    EXPECT_EQ(sheet->state().timeZoneID, std::nullopt);
}

TEST(ScheduleListWindow, AdvancedSectionsFollowTheSharedSwitchUnlessAFieldHoldsAValue)
{
    WindowFixture f({});
    f.body().openEditor(std::nullopt);
    ScheduleEditorSheet* sheet = f.body().editor();
    QCheckBox* advanced = findByText<QCheckBox>(sheet, u"고급 설정 보기"_s);
    ASSERT_NE(advanced, nullptr);
    QLineEdit* budget = nullptr;
    for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
        if (edit->placeholderText() == u"비우면 상한 없음 · 예: 0.50"_s)
            budget = edit;
    ASSERT_NE(budget, nullptr);
    EXPECT_FALSE(budget->isVisibleTo(sheet));

    advanced->setChecked(true);
    EXPECT_TRUE(f.preferences->boolean(QString::fromLatin1(ScheduleEditorSheet::showsAdvancedKey)));
    EXPECT_TRUE(budget->isVisibleTo(sheet));
    budget->setText(u"0"_s);
    EXPECT_TRUE(shows(sheet, u"0보다 큰 금액이어야 합니다"_s));
    EXPECT_FALSE(findByText<QPushButton>(sheet, u"저장"_s)->isEnabled());
    advanced->setChecked(false);
    // Forced open: the sections stay, the switch is off and disabled.
    EXPECT_TRUE(budget->isVisibleTo(sheet));
    EXPECT_FALSE(advanced->isEnabled());
    EXPECT_TRUE(shows(sheet, u"이미 값이 들어 있어 접을 수 없습니다"_s));
    budget->clear();
    EXPECT_FALSE(budget->isVisibleTo(sheet));
    EXPECT_TRUE(advanced->isEnabled());
}

TEST(ScheduleListWindow, WithoutProjectsNothingCanBeCreated)
{
    WindowFixture f({}, false);
    f.view->show();
    EXPECT_FALSE(findByText<QPushButton>(f.view.get(), u"스케줄 만들기"_s)->isEnabled());
    EXPECT_TRUE(shows(f.view.get(), u"먼저 메인 윈도우 사이드바에서 프로젝트(폴더)를 추가하세요"_s));
    int visibleCreateButtons = 0;
    for (QPushButton* button : f.view->findChildren<QPushButton*>())
        visibleCreateButtons += button->text() == u"스케줄 만들기"_s && button->isVisibleTo(f.view.get());
    EXPECT_EQ(visibleCreateButtons, 1);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    savePng(f.view.get(), u"empty"_s);
}

TEST(ScheduleListWindow, TheEmptyWindowNamesTheApplication)
{
    WindowFixture f({});
    f.view->show();
    EXPECT_TRUE(shows(f.view.get(), u"정해진 시각에 Vorn이 사람 없이 세션을 띄우고"_s));
    EXPECT_FALSE(shows(f.view.get(), u"drovik"_s)) << "the old state folder's name is not the product's";
}

namespace {

// The widget the pointer meets at `point` of the list's viewport, as a click would.
QWidget* widgetAt(QListView* list, const QPoint& point)
{
    QWidget* hit = list->viewport()->childAt(point);
    return hit ? hit : list->viewport();
}

void clickAt(QListView* list, const QPoint& point)
{
    QWidget* target = widgetAt(list, point);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(list->viewport(), point));
}

QLabel* visibleLabelWith(QWidget* root, const QString& fragment)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->text().contains(fragment))
            return label;
    return nullptr;
}

} // namespace

// Where the allowed tools open the shell, the editor says what such a run can change: the deny rules stop
// only the writes the CLI reads off a command line.
TEST(ScheduleListWindow, OpeningTheShellSaysTheRunCanChangeAnyFile)
{
    WindowFixture f({});
    f.view->show();
    f.body().openEditor(std::nullopt);
    ScheduleEditorSheet* sheet = f.body().editor();
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    QCheckBox* advanced = findByText<QCheckBox>(sheet, u"고급 설정 보기"_s);
    ASSERT_NE(advanced, nullptr);
    QTest::mouseClick(advanced, Qt::LeftButton, {}, QPoint(8, advanced->height() / 2));
    QLineEdit* tools = nullptr;
    for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
        if (edit->accessibleName() == u"허용 도구"_s)
            tools = edit;
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tools->isVisibleTo(sheet));
    const QString warning =
        u"셸(Bash)을 열면 이 회차는 내 계정이 바꿀 수 있는 파일을 모두 바꿀 수 있습니다"_s;
    EXPECT_FALSE(shows(sheet, warning));

    struct Case {
        const char* typed;
        bool warns;
    };
    const Case cases[] = {
        {"WebFetch, WebSearch", false}, {"Bash", true},  {"WebFetch, Bash(git log:*)", true},
        {" Bash (npm test)", true},     {"bash", false}, {"Read(Bash)", false},
    };
    for (const Case& c : cases) {
        tools->setFocus();
        QTest::keyClick(tools, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(tools, Qt::Key_Backspace);
        QTest::keyClicks(tools, QString::fromUtf8(c.typed));
        ASSERT_EQ(tools->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shows(sheet, warning), c.warns) << c.typed;
        if (c.warns) {
            QLabel* label = visibleLabelWith(sheet, warning);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->property("symbolName").toString(),
                      u"symbol:exclamationmark.triangle:"_s +
                          QString::number(int(ViewStyle::TintRole::orange)));
            // It names what the CLI does not stop.
            EXPECT_TRUE(label->text().contains(u".git/hooks"_s)) << label->text().toStdString();
            EXPECT_TRUE(label->text().contains(u"git config"_s)) << label->text().toStdString();
        }
    }
    QTest::keyClicks(tools, u", Bash"_s);
    ASSERT_TRUE(TestWait::laidOut(sheet));
    savePng(sheet->findChild<QScrollArea*>()->widget(), u"editor-shell"_s);
    tools->setFocus();
    QTest::keyClick(tools, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(tools, Qt::Key_Backspace);
    EXPECT_FALSE(shows(sheet, warning));
}

// Each control sits where the row draws it, a click there reaches it and nothing else, and a click on the
// row's text selects the row instead.
TEST(ScheduleListWindow, TheRowsClickMapReachesEachControl)
{
    WindowFixture f({entry(u"첫째"_s, u"vorn"_s), entry(u"둘째"_s, u"vorn"_s)});
    QList<QUuid> started;
    f.runtime->scheduleSupervisor().scheduleRunner = [&](const ScheduleEntry& e) { started.append(e.id); };
    f.view->show();
    QListView* list = f.body().list();
    ScheduleRowDelegate* delegate = f.body().delegate();
    // The second row's controls are placed on it once the list has laid out its rows.
    ASSERT_TRUE(TestWait::until([&] {
        const ScheduleRowControls* placed = f.body().rowControls(1);
        const QRect row = list->visualRect(f.body().model()->index(1));
        return placed && widgetAt(list, delegate->partRect(row, ScheduleRowDelegate::Part::menu).center()) ==
                             placed->menu();
    }));
    QSignalSpy toggled(delegate, &ScheduleRowDelegate::toggled);
    QSignalSpy runNow(delegate, &ScheduleRowDelegate::runNowClicked);
    QSignalSpy edit(delegate, &ScheduleRowDelegate::editClicked);
    QSignalSpy menu(delegate, &ScheduleRowDelegate::menuRequested);

    using Part = ScheduleRowDelegate::Part;
    const QRect second = list->visualRect(f.body().model()->index(1));
    ScheduleRowControls* controls = f.body().rowControls(1);
    ASSERT_NE(controls, nullptr);
    struct Case {
        Part part;
        QWidget* control;
        QSignalSpy* spy;
    };
    const Case cases[] = {{Part::toggle, controls->toggle(), &toggled},
                          {Part::runNow, controls->runNow(), &runNow},
                          {Part::edit, controls->edit(), &edit},
                          {Part::menu, controls->menu(), &menu}};
    for (const Case& c : cases) {
        const QPoint centre = delegate->partRect(second, c.part).center();
        EXPECT_EQ(widgetAt(list, centre), c.control) << int(c.part);
        const qsizetype before = toggled.size() + runNow.size() + edit.size() + menu.size();
        clickAt(list, centre);
        ASSERT_EQ(c.spy->size(), 1) << int(c.part);
        EXPECT_EQ(c.spy->first().first().toInt(), 1) << "the row clicked";
        EXPECT_EQ(toggled.size() + runNow.size() + edit.size() + menu.size(), before + 1);
        if (f.body().editor())
            findByText<QPushButton>(f.body().editor(), u"취소"_s)->click();
        if (f.body().rowMenu())
            f.body().rowMenu()->close();
    }
    // The switch's click turned the entry off and the row follows the file; "지금 실행" ran the second.
    EXPECT_FALSE(f.stored().at(1).isEnabled);
    EXPECT_EQ(started, QList<QUuid>{f.stored().at(1).id});
    EXPECT_FALSE(controls->toggle()->isChecked());

    // The name column is the list's: a click there selects the row and starts nothing.
    const qsizetype actions = toggled.size() + runNow.size() + edit.size() + menu.size();
    const QPoint text(delegate->partRect(second, Part::toggle).right() + 60, second.top() + 14);
    EXPECT_EQ(widgetAt(list, text), list->viewport());
    clickAt(list, text);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(toggled.size() + runNow.size() + edit.size() + menu.size(), actions);
}

// The controls are focusable widgets with names for a screen reader; Tab walks them, Space works them,
// and reaching one makes its row current.
TEST(ScheduleListWindow, RowControlsAreReachedByKeyboardAndAssistiveTechnology)
{
    WindowFixture f({entry(u"첫째"_s, u"vorn"_s), entry(u"야간 점검"_s, u"vorn"_s)});
    f.runtime->scheduleSupervisor().scheduleRunner = [](const ScheduleEntry&) {};
    f.view->show();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    ScheduleRowDelegate* delegate = f.body().delegate();
    QSignalSpy runNow(delegate, &ScheduleRowDelegate::runNowClicked);
    ASSERT_TRUE(TestWait::until([&] { return f.body().rowControls(1) != nullptr; }));
    ScheduleRowControls* controls = f.body().rowControls(1);

    struct Case {
        QWidget* control;
        QString name;
        QAccessible::Role role;
    };
    const Case cases[] = {{controls->toggle(), u"자동 실행"_s, QAccessible::CheckBox},
                          {controls->runNow(), u"지금 실행"_s, QAccessible::Button},
                          {controls->edit(), u"편집"_s, QAccessible::Button},
                          {controls->menu(), u"더 보기"_s, QAccessible::Button}};
    for (const Case& c : cases) {
        EXPECT_NE(c.control->focusPolicy() & Qt::TabFocus, 0) << c.name.toStdString();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), c.name);
        EXPECT_EQ(face->role(), c.role) << c.name.toStdString();
        EXPECT_TRUE(face->text(QAccessible::Description).contains(u"야간 점검"_s)) << c.name.toStdString();
    }
    EXPECT_EQ(controls->menu()->toolTip(), u"더 보기"_s);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(controls->toggle())->state().checked);
    // The row itself reads out what it shows.
    EXPECT_TRUE(f.body()
                    .model()
                    ->data(f.body().model()->index(1), Qt::AccessibleDescriptionRole)
                    .toString()
                    .contains(u"아직 한 번도 실행되지 않았습니다"_s));

    controls->toggle()->setFocus();
    EXPECT_EQ(f.body().list()->currentIndex().row(), 1);
    QTest::keyClick(controls->toggle(), Qt::Key_Tab);
    EXPECT_EQ(f.view->focusWidget(), controls->runNow());
    QTest::keyClick(controls->runNow(), Qt::Key_Space);
    ASSERT_EQ(runNow.size(), 1);
    EXPECT_EQ(runNow.first().first().toInt(), 1);

    controls->toggle()->setFocus();
    QTest::keyClick(controls->toggle(), Qt::Key_Space);
    EXPECT_FALSE(f.stored().at(1).isEnabled);
    EXPECT_TRUE(f.stored().at(0).isEnabled);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(controls->toggle())->state().checked);

    // "지금 실행" is not offered while the entry runs.
    ScheduleRowState running = *f.body().model()->rowAt(1);
    running.isRunning = true;
    controls->sync(running);
    EXPECT_FALSE(controls->runNow()->isEnabled());
}

// Return (or Enter) on a row's focused "지금 실행" or "더 보기" presses it, as Space does; it does not open
// the row's editor under it, which is what Return on the row itself does.
TEST(ScheduleListWindow, ReturnOnARowsFocusedButtonPressesIt)
{
    WindowFixture f({entry(u"첫째"_s, u"vorn"_s), entry(u"야간 점검"_s, u"vorn"_s)});
    f.runtime->scheduleSupervisor().scheduleRunner = [](const ScheduleEntry&) {};
    f.view->show();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    ScheduleRowDelegate* delegate = f.body().delegate();
    QSignalSpy runNow(delegate, &ScheduleRowDelegate::runNowClicked);
    QSignalSpy menu(delegate, &ScheduleRowDelegate::menuRequested);
    ScheduleRowControls* controls = f.body().rowControls(1);
    ASSERT_NE(controls, nullptr);
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QApplication::setActiveWindow(f.view.get());
        controls->runNow()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(controls->runNow(), key, modifiers);
        controls->menu()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(controls->menu(), key, modifiers);
        // The row menu that opened goes again.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        EXPECT_EQ(f.body().editor(), nullptr) << "the row's editor opened";
    }
    ASSERT_EQ(runNow.size(), 2);
    EXPECT_EQ(runNow.first().first().toInt(), 1);
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu.first().first().toInt(), 1);
}

// A list of two thousand schedules costs what its window shows: only the rows in view carry their switch
// and buttons, and the rows scrolled away let theirs go. Tab still goes down row after row past the ones
// that were in view, each control bringing its row into view, and Shift+Tab comes back up.
TEST(ScheduleListWindow, ALongListPlacesControlsOnTheRowsInViewAndTabGoesOnPastThem)
{
    QList<ScheduleEntry> many;
    for (int i = 0; i < 2001; ++i)
        many.append(entry(u"작업 %1"_s.arg(i, 4, 10, QChar(u'0')), u"vorn"_s));
    WindowFixture f(many);
    f.view->show();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    const auto placed = [&] { return f.view->findChildren<ScheduleRowControls*>().size(); };
    // Placed as the list lays out the rows in view.
    EXPECT_TRUE(TestWait::until([&] { return placed() > 0 && f.body().rowControls(0); }));
    EXPECT_LT(placed(), 30) << "controls were made for rows out of view";

    ScheduleRowControls* first = f.body().rowControls(0);
    ASSERT_NE(first, nullptr);
    first->toggle()->setFocus(Qt::TabFocusReason);
    constexpr int rows = 25;
    for (int row = 0; row < rows; ++row) {
        ScheduleRowControls* controls = f.body().rowControls(row);
        ASSERT_NE(controls, nullptr) << "row " << row << " has no controls";
        for (QWidget* control : std::initializer_list<QWidget*>{controls->toggle(), controls->runNow(),
                                                                controls->edit(), controls->menu()}) {
            ASSERT_EQ(QApplication::focusWidget(), control) << "row " << row;
            EXPECT_EQ(f.body().list()->currentIndex().row(), row);
            QTest::keyClick(control, Qt::Key_Tab);
            QApplication::processEvents();
        }
    }
    EXPECT_TRUE(f.body()
                    .list()
                    ->visualRect(f.body().list()->currentIndex())
                    .intersects(f.body().list()->viewport()->rect()));
    EXPECT_EQ(f.body().rowControls(0), nullptr) << "the first row, scrolled away, kept its controls";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), f.body().rowControls(rows - 1)->menu());

    f.body().list()->scrollToBottom();
    EXPECT_TRUE(TestWait::until([&] { return f.body().rowControls(2000) != nullptr; }));
    EXPECT_LT(placed(), 30);
}

// The row menu offers opening the last session only when there is one, and always deleting; the menu key
// opens it for the current row.
TEST(ScheduleListWindow, RowMenuOffersTheSessionOnlyWhenThereIsOneAndAlwaysDelete)
{
    ScheduleEntry plain = entry(u"처음 것"_s, u"vorn"_s);
    ScheduleEntry remote = entry(u"원격 것"_s, u"vorn"_s);
    remote.usesRemoteControl = true;
    const QUuid sessionId = QUuid::createUuid();
    remote.lastRemoteSessionId = sessionId.toString(QUuid::WithoutBraces).toLower();
    DialogAnswers dialogs;
    WindowFixture f({plain, remote});
    // The last Remote Control transcript lies where the CLI keeps it for the project.
    const QString transcript = f.home.path() + u"/.claude/projects/"_s +
                               ClaudeSessionHistory::projectFolderName(f.home.path()) + u"/"_s +
                               *remote.lastRemoteSessionId + u".jsonl"_s;
    QDir().mkpath(QFileInfo(transcript).path());
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}\n");
    file.close();
    // The list redraws when the controller publishes a change.
    f.runtime->scheduleSupervisor().setScheduleEnabled(remote.id, false);
    f.runtime->scheduleSupervisor().setScheduleEnabled(remote.id, true);
    f.view->show();
    ASSERT_TRUE(TestWait::until([&] {
        const ScheduleRowState* withSession = f.body().model()->rowAt(1);
        return withSession && withSession->hasSession && f.body().rowControls(0);
    }));
    ASSERT_FALSE(f.body().model()->rowAt(0)->hasSession);

    auto menuTexts = [&] {
        QStringList texts;
        if (QMenu* menu = f.body().rowMenu())
            for (QAction* action : menu->actions())
                texts.append(action->text());
        return texts;
    };
    f.body().rowControls(0)->menu()->click();
    EXPECT_EQ(menuTexts(), QStringList{u"삭제"_s});
    f.body().rowMenu()->close();

    // The menu key on the current row.
    f.body().list()->setCurrentIndex(f.body().model()->index(1));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QApplication::sendEvent(f.body().list()->viewport(), &key);
    EXPECT_EQ(menuTexts(), (QStringList{u"세션으로 열기"_s, u"삭제"_s}));

    // "삭제" asks first, naming the entry.
    f.body().rowMenu()->actions().last()->trigger();
    ASSERT_EQ(dialogs.openSheets(), 1);
    QTextDocument body;
    body.setHtml(dialogs.asked.last().message.informativeText);
    EXPECT_EQ(body.toPlainText(), u"‘원격 것’의 프롬프트와 설정이 사라집니다. 되돌릴 수 없습니다."_s);
    dialogs.answerSheet(u"취소"_s);
    EXPECT_EQ(f.stored().size(), 2);
}

// A Remote Control schedule that ran once, in a project whose folder was deleted: with the window open the
// folder's real path is asked once and its failure remembered, so the window goes quiet instead of asking
// the folder, hearing back and drawing every row again for as long as it is open.
TEST(ScheduleListWindow, TheWindowOverADeletedProjectsRemoteRunGoesQuiet)
{
    ScheduleEntry remote = entry(u"원격 것"_s, u"vorn"_s);
    remote.usesRemoteControl = true;
    remote.lastRemoteSessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    WindowFixture f({remote}, true, u"지운 프로젝트"_s);
    QSignalSpy openable(&f.runtime->scheduleSupervisor(),
                        &ScheduleSupervisor::scheduleSessionsOpenableChanged);
    f.view->show();
    ASSERT_TRUE(TestWait::until([&] { return f.body().model()->rowAt(0) != nullptr; }));
    // The one answer comes in.
    ASSERT_TRUE(TestWait::until([&] { return openable.size() >= 1; }));
    TestWait::spin(300);
    openable.clear();
    const LoopWorkProbe probe;
    TestWait::spin(3000);
    EXPECT_LE(openable.size(), 1) << "the folder was asked again and again";
    EXPECT_LT(probe.totalMs(), 600) << probe.describe().toStdString();
    EXPECT_FALSE(f.body().model()->rowAt(0)->hasSession);
}

// A project whose folder is a link, pointed elsewhere while the application runs: the row looks for the last
// Remote Control run under the folder the link points to now, once a look at the folder (the main window's
// folder watch) has seen it change.
TEST(ScheduleListWindow, ALinkPointedElsewhereIsReadWhereItPointsNow)
{
    ScheduleEntry remote = entry(u"원격 것"_s, u"vorn"_s);
    remote.usesRemoteControl = true;
    remote.lastRemoteSessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    WindowFixture f({remote}, true, u"link"_s);
    const QString one = f.home.path() + u"/one"_s;
    const QString two = f.home.path() + u"/two"_s;
    const QString link = f.home.path() + u"/link"_s;
    QDir().mkpath(one);
    QDir().mkpath(two);
    ASSERT_TRUE(QFile::link(one, link));
    // The run's transcript lies where the CLI keeps it for the second folder only.
    const QString transcript = f.home.path() + u"/.claude/projects/"_s +
                               ClaudeSessionHistory::projectFolderName(QDir(two).canonicalPath()) + u"/"_s +
                               *remote.lastRemoteSessionId + u".jsonl"_s;
    QDir().mkpath(QFileInfo(transcript).path());
    QFile file(transcript);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}\n");
    file.close();
    ProjectFolderWatch::startingIntervalMs() = 50;
    const auto interval =
        qScopeGuard([] { ProjectFolderWatch::startingIntervalMs() = ProjectFolderWatch::defaultIntervalMs; });
    ProjectFolderWatch watch;
    watch.setPaths({link});
    f.view->show();
    ASSERT_TRUE(
        TestWait::until([&] { return ProjectFolder::knownRealPath(link) == QDir(one).canonicalPath(); }));
    TestWait::spin(200);
    ASSERT_FALSE(f.body().model()->rowAt(0)->hasSession);

    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(two, link));
    EXPECT_TRUE(TestWait::until([&] { return f.body().model()->rowAt(0)->hasSession; }))
        << "the row still reads the folder the link pointed to before";
    EXPECT_EQ(ProjectFolder::knownRealPath(link), QDir(two).canonicalPath());
}

// Names and file contents are shown as the text they are: no tag or emphasis marker in them becomes markup,
// bold or a link.
TEST(ScheduleListWindow, OutsideTextInTheConfirmationAndTheLoadBannerStaysText)
{
    const QString names[] = {
        u"<a href=\"https://example.invalid\">눌러</a> <b>굵게</b> & **별**"_s,
        u"**굵게** _기울임_ `코드` <b>태그</b>"_s,
        u"앞**뒤 \\**"_s,
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ScheduleEntry marked = entry(name, u"vorn"_s);
        DialogAnswers dialogs;
        WindowFixture f({marked});
        f.view->show();
        ASSERT_TRUE(TestWait::until([&] { return f.body().rowControls(0) != nullptr; }));

        // "삭제" from the row's menu button, as the user picks it.
        f.body().rowControls(0)->menu()->click();
        ASSERT_NE(f.body().rowMenu(), nullptr);
        f.body().rowMenu()->actions().last()->trigger();
        ASSERT_EQ(dialogs.openSheets(), 1);
        // The box the question makes, as the user sees it.
        const std::unique_ptr<QMessageBox> box(Dialogs::messageBox(&f.body(), dialogs.asked.last().message));
        QLabel* message = visibleLabelWith(box.get(), u"프롬프트와 설정이"_s);
        ASSERT_NE(message, nullptr);
        for (const QString& tag : {u"<a "_s, u"<b>"_s, u"<i>"_s, u"<code>"_s, u"<tt>"_s})
            EXPECT_FALSE(message->text().contains(tag)) << message->text().toStdString();
        QTextDocument shown;
        shown.setHtml(message->text());
        EXPECT_EQ(shown.toPlainText(),
                  u"‘"_s + name + u"’의 프롬프트와 설정이 사라집니다. 되돌릴 수 없습니다."_s);
        dialogs.answerSheet(u"취소"_s);
    }

    ScheduleEntry marked = entry(u"x"_s, u"vorn"_s);
    WindowFixture f({marked});
    f.view->show();

    // A file whose broken date carries markup: the banner shows the error word for word.
    QFile file(f.schedulesPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([{"name":"x","createdAt":"<b>굵게</b><a href='https://example.invalid'>링크</a>"}])");
    file.close();
    f.runtime->scheduleSupervisor().loadSchedules();
    QLabel* banner = visibleLabelWith(f.view.get(), u"schedules.json을 읽지 못했습니다 — "_s);
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->textFormat(), Qt::PlainText);
    EXPECT_TRUE(banner->text().contains(u"<b>굵게</b><a href='https://example.invalid'>링크</a>"_s))
        << banner->text().toStdString();
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    savePng(f.view.get(), u"load-error"_s);
}

// Minimizing and restoring the window is neither closing nor opening it: the open flag stays and no
// second appearance is counted.
TEST(ScheduleListWindow, MinimizingIsNotClosing)
{
    WindowFixture f({entry(u"첫째"_s, u"vorn"_s)});
    RecordedUsage usage;
    const QString opened = FeatureSignal(FeatureSignal::scheduleWindowOpened).rawValue();
    f.view->show();
    EXPECT_TRUE(f.runtime->windowTracker().scheduleWindowOpen());
    EXPECT_EQ(usage.count(opened), 1);

    f.view->setWindowState(Qt::WindowMinimized);
    TestWait::spin(20);
    EXPECT_TRUE(f.runtime->windowTracker().scheduleWindowOpen());
    f.view->setWindowState(Qt::WindowNoState);
    TestWait::spin(20);
    EXPECT_TRUE(f.runtime->windowTracker().scheduleWindowOpen());
    EXPECT_EQ(usage.count(opened), 1);

    f.view->close();
    EXPECT_FALSE(f.runtime->windowTracker().scheduleWindowOpen());
    f.view->show();
    EXPECT_TRUE(f.runtime->windowTracker().scheduleWindowOpen());
    EXPECT_EQ(usage.count(opened), 2);
}

// The editor's captions follow the stored choices: one permission text per mode (the dangerous ones as
// orange warnings, the Remote Control conflict in red), the Remote Control texts, the run switch's title
// and caption by rule kind and state, the after-run cap, and the red lists of unusable entries.
TEST(ScheduleListWindow, EditorCaptionsFollowTheStoredChoices)
{
    WindowFixture f({});
    const QString orange = QString::number(int(ViewStyle::TintRole::orange));
    const QString red = QString::number(int(ViewStyle::TintRole::red));
    const QString blue = QString::number(int(ViewStyle::TintRole::blue));
    struct Case {
        QString name;
        std::function<void(ScheduleEntry&)> set;
        QStringList shown;  // visible fragments
        QStringList hidden; // fragments nowhere visible
        QString symbolOf;   // the fragment whose label carries `symbol`
        QString symbol;
    };
    const QString off = u"끄면 지금처럼 백그라운드로 돌고"_s;
    const QString on = u"에서 이 세션을 그대로 이어받습니다"_s;
    const QList<Case> cases{
        {u"plan"_s,
         [](ScheduleEntry& e) { e.profile.permissionRaw = u"plan"_s; },
         {u"계획만 세우고 아무것도 바꾸지 않습니다."_s, off},
         {on},
         {},
         {}},
        {u"readonly"_s,
         [](ScheduleEntry& e) { e.profile.permissionRaw = u"readonly"_s; },
         {u"물어볼 사람이 없어 읽기 말고는 전부 거부됩니다."_s},
         {},
         {},
         {}},
        {u"dontAsk"_s,
         [](ScheduleEntry& e) { e.profile.permissionRaw = u"dontAsk"_s; },
         {u"미리 허용한 것만 실행하고, 나머지는 묻지 않고 거부합니다."_s},
         {},
         {},
         {}},
        {u"an unknown mode reads as accept edits"_s,
         [](ScheduleEntry& e) { e.profile.permissionRaw = u"x"_s; },
         {u"파일 편집은 자동 허용되고"_s},
         {},
         {},
         {}},
        {u"auto"_s,
         [](ScheduleEntry& e) { e.profile.permissionRaw = u"auto"_s; },
         {u"승인하는 것이 사람이 아니라 분류기입니다"_s},
         {},
         u"분류기입니다"_s,
         u"symbol:exclamationmark.triangle.fill:"_s + orange},
        {u"full"_s,
         [](ScheduleEntry& e) { e.profile.permissionRaw = u"full"_s; },
         {u"모든 도구를 확인 없이 실행합니다"_s},
         {u"는 같이 못 씁니다."_s},
         u"확인 없이"_s,
         u"symbol:exclamationmark.triangle.fill:"_s + orange},
        {u"remote with full access"_s,
         [](ScheduleEntry& e) {
             e.profile.permissionRaw = u"full"_s;
             e.usesRemoteControl = true;
         },
         {u"는 같이 못 씁니다."_s, on, u"Remote Control 회차엔 이 차단이 안 걸립니다"_s},
         {u"모든 도구를 확인 없이 실행합니다"_s, off},
         u"는 같이 못 씁니다."_s,
         u"symbol:xmark.octagon.fill:"_s + red},
        {u"remote"_s,
         [](ScheduleEntry& e) { e.usesRemoteControl = true; },
         {on, u"도구 거부 집계·실시간 진행·메신저 알림이 없습니다."_s,
          u"claude.ai가 이 세션에 직접 말합니다"_s},
         {off},
         on,
         u"symbol:iphone.and.arrow.forward:"_s + blue},
        {u"a daily run switched on"_s,
         [](ScheduleEntry&) {},
         {u"위에서 정한 주기가 되면 사람 없이 실행됩니다."_s},
         {u"위에서 고른 작업이 끝나면"_s},
         {},
         {}},
        {u"an after-run entry switched on"_s,
         [](ScheduleEntry& e) {
             e.rule = ScheduleRuleSpec::afterRun(std::nullopt, {ScheduleRunOutcome::Kind::succeeded}, 5);
         },
         {u"위에서 고른 작업이 끝나면 사람 없이 실행됩니다."_s, u"최근 24시간 최대 5회"_s},
         {u"위에서 정한 주기가 되면"_s},
         {},
         {}},
        {u"switched off"_s,
         [](ScheduleEntry& e) { e.isEnabled = false; },
         {u"목록에는 남지만 때가 돼도 실행되지 않습니다."_s},
         {u"사람 없이 실행됩니다."_s},
         {},
         {}},
        {u"unusable fallbacks and tools"_s,
         [](ScheduleEntry& e) {
             e.profile.fallbackModels = QStringList{u"-x"_s};
             e.allowedTools = {u"--y"_s};
         },
         {u"쓸 수 없는 항목: -x"_s, u"쓸 수 없는 항목: --y"_s},
         {},
         u"쓸 수 없는 항목: -x"_s,
         u"symbol:xmark.octagon:"_s + red},
    };
    for (const Case& c : cases) {
        ScheduleEntry e = entry(u"캡션"_s, u"vorn"_s);
        c.set(e);
        ScheduleEditorSheet sheet(e, {u"vorn"_s}, {}, *f.preferences, f.home.path());
        for (const QString& fragment : c.shown)
            EXPECT_TRUE(shows(&sheet, fragment)) << c.name.toStdString() << ": " << fragment.toStdString();
        for (const QString& fragment : c.hidden)
            EXPECT_FALSE(shows(&sheet, fragment)) << c.name.toStdString() << ": " << fragment.toStdString();
        if (!c.symbolOf.isEmpty()) {
            QLabel* label = visibleLabelWith(&sheet, c.symbolOf);
            ASSERT_NE(label, nullptr) << c.name.toStdString();
            EXPECT_EQ(label->property("symbolName").toString(), c.symbol) << c.name.toStdString();
        }
        const bool afterRun = e.rule.kind == u"afterRun"_s;
        EXPECT_NE(findByText<QCheckBox>(&sheet, afterRun ? u"사건이 오면 자동으로 실행"_s
                                                         : u"정해진 시각에 자동으로 실행"_s),
                  nullptr)
            << c.name.toStdString();
    }
}

// The wheel over a box of the editor scrolls the form while the caret stands elsewhere, notch after notch
// as other boxes come under the pointer; a box the user clicked takes the wheel.
TEST(ScheduleListWindow, TheWheelScrollsTheEditorPastItsBoxes)
{
    ScheduleEntry source = entry(u"앞선 작업"_s, u"vorn"_s);
    ScheduleEntry daily = entry(u"아침"_s, u"vorn"_s);
    ScheduleEntry weekly = daily;
    weekly.rule.kind = u"weekly"_s;
    weekly.rule.weekday = 3;
    ScheduleEntry hourly = daily;
    hourly.rule = ScheduleRuleSpec{};
    hourly.rule.kind = u"everyHours"_s;
    hourly.rule.everyHours = 3;
    ScheduleEntry chained = daily;
    chained.rule = ScheduleRuleSpec::afterRun(source.id, {ScheduleRunOutcome::Kind::succeeded}, 3);
    const struct {
        const char* name;
        ScheduleEntry entry;
        int boxes; // project, kind, model, effort, permission and the rule's own
    } cases[] = {
        {"daily", daily, 5 + 4},
        {"weekly", weekly, 5 + 5},
        {"every hours", hourly, 5 + 1},
        {"after run", chained, 5 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture f({source});
        f.preferences->setBoolean(QString::fromLatin1(ScheduleEditorSheet::showsAdvancedKey), true);
        f.view->show();
        f.body().openEditor(c.entry);
        ScheduleEditorSheet* sheet = f.body().editor();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        QList<QWidget*> boxes;
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if ((qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)) && w->isVisible())
                boxes << w;
        ASSERT_EQ(boxes.size(), c.boxes);
        const auto values = [&] {
            QStringList shown;
            for (QWidget* box : boxes)
                shown << (qobject_cast<QComboBox*>(box) ? qobject_cast<QComboBox*>(box)->currentText()
                                                        : qobject_cast<QAbstractSpinBox*>(box)->text());
            return shown;
        };
        const auto centre = [&](QWidget* box) { return box->mapTo(sheet, box->rect().center()); };
        const QStringList before = values();

        // The caret in 이름, put there by a click.
        QLineEdit* name = findByText<QLineEdit>(sheet, c.entry.name);
        ASSERT_NE(name, nullptr);
        scroll->ensureWidgetVisible(name);
        QTest::mouseClick(name, Qt::LeftButton);
        ASSERT_TRUE(name->hasFocus());

        // One notch over each box in turn.
        for (QWidget* box : boxes) {
            scroll->ensureWidgetVisible(box);
            QApplication::processEvents();
            const int scrolled = bar->value();
            PointerWheel::turn(sheet, centre(box));
            EXPECT_EQ(values(), before) << box->metaObject()->className() << " changed under the wheel";
            EXPECT_TRUE(name->hasFocus()) << "the wheel took the focus";
            if (scrolled < bar->maximum()) {
                EXPECT_GT(bar->value(), scrolled) << "the form scrolls instead";
            }
        }

        // Notch after notch at one spot from the top: the form moves other boxes under the pointer.
        bar->setValue(0);
        QApplication::processEvents();
        const QPoint spot = centre(boxes.first());
        QSet<QWidget*> passed;
        for (int notch = 0; notch < 40 && bar->value() < bar->maximum(); ++notch) {
            passed << PointerWheel::turn(sheet, spot);
            QApplication::processEvents();
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel scrolls the form to its end";
        EXPECT_EQ(values(), before);
        EXPECT_TRUE(name->hasFocus());
        if (bar->maximum() > 0) {
            EXPECT_GT(passed.size(), 1) << "other widgets came under the pointer";
        }

        // A box the user clicked takes the wheel; a combo box's list closed with Escape keeps it chosen.
        QWidget* lastClicked = boxes.last();
        for (QWidget* box : boxes)
            if (qobject_cast<QAbstractSpinBox*>(box))
                lastClicked = box;
        // The rule's kind last: another kind shows other boxes.
        for (QWidget* box : {lastClicked, boxes.at(1)}) {
            scroll->ensureWidgetVisible(box);
            QApplication::processEvents();
            QWidget* under = box->childAt(box->rect().center());
            QTest::mouseClick(under ? under : box, Qt::LeftButton, {},
                              (under ? under : box)->rect().center());
            if (QWidget* popup = QApplication::activePopupWidget())
                QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
            ASSERT_TRUE(TestWait::until([] { return !QApplication::activePopupWidget(); }));
            // The offscreen platform may leave the closed list's window active; the sheet comes back
            // with its focus as it would under a window manager.
            sheet->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
            ASSERT_TRUE(TestWait::until([&] { return box->hasFocus(); }));
            const QStringList chosen = values();
            // Towards the other options: a list at its last entry turns back.
            auto* combo = qobject_cast<QComboBox*>(box);
            const int notches = combo && combo->currentIndex() + 1 == combo->count() ? 1 : -1;
            PointerWheel::turn(sheet, centre(box), notches);
            EXPECT_NE(values(), chosen) << box->metaObject()->className() << " clicked, then turned";
        }
    }
}

// An after-run entry whose source was deleted shows that in the editor, as its row does, and Save keeps
// waiting for that source until another is chosen.
TEST(ScheduleListWindow, EditorShowsAMissingAfterRunSource)
{
    ScheduleEntry sibling = entry(u"앞선 작업"_s, u"vorn"_s);
    ScheduleEntry chained = entry(u"이어 달리기"_s, u"vorn"_s);
    const QUuid gone = QUuid::createUuid();
    chained.rule = ScheduleRuleSpec::afterRun(gone, {ScheduleRunOutcome::Kind::succeeded}, 3);
    WindowFixture f({sibling, chained});
    ASSERT_TRUE(f.body().model()->rowAt(1)->sourceMissing);

    f.body().openEditor(chained);
    ScheduleEditorSheet* sheet = f.body().editor();
    ASSERT_NE(sheet, nullptr);
    QComboBox* source = comboWith(sheet, u"이 작업이 끝나면(스스로 반복)"_s);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->currentText(), ScheduleEditorSheet::missingSourceLabel);
    EXPECT_TRUE(shows(sheet, u"기다릴 작업이 목록에 없습니다"_s));
    sheet->show();
    ASSERT_TRUE(TestWait::laidOut(sheet));
    savePng(sheet->findChild<QScrollArea*>()->widget(), u"editor-missing-source"_s);

    // Choosing a living source clears the warning; choosing the missing one again brings it back.
    source->setCurrentIndex(source->findText(u"앞선 작업"_s));
    emit source->activated(source->currentIndex());
    EXPECT_FALSE(shows(sheet, u"기다릴 작업이 목록에 없습니다"_s));
    source->setCurrentIndex(source->findText(ScheduleEditorSheet::missingSourceLabel));
    emit source->activated(source->currentIndex());
    EXPECT_TRUE(shows(sheet, u"기다릴 작업이 목록에 없습니다"_s));
    findByText<QPushButton>(sheet, u"저장"_s)->click();
    const ScheduleEntry saved = f.stored().at(1);
    const auto rule = ScheduleRule::fromSpec(saved.rule);
    ASSERT_TRUE(rule);
    ASSERT_NE(rule->as<ScheduleRule::AfterRun>(), nullptr);
    EXPECT_EQ(rule->as<ScheduleRule::AfterRun>()->source, gone);
}

// A name that fits the row is drawn whole, however its width rounds.
TEST(ScheduleListWindow, ANameThatFitsIsNotCut)
{
    const QStringList names{u"nightly"_s, u"weekly"_s, u"주간 보고"_s, u"Lint all modules"_s, u"i"_s};
    QList<ScheduleEntry> entries;
    for (const QString& name : names)
        entries << entry(name, u"vorn"_s);
    WindowFixture f(entries);
    ASSERT_EQ(f.body().model()->rowCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 900, ScheduleRowDelegate::rowHeight);
        DrawnText drawn(option.rect.size());
        QPainter painter(&drawn);
        f.body().delegate()->paint(&painter, option, f.body().model()->index(i, 0));
        painter.end();
        const QString name = f.body().model()->rowAt(i)->entry.name;
        EXPECT_TRUE(drawn.all().contains(name))
            << name.toStdString() << " drawn as " << drawn.runs().join(u" | "_s).toStdString();
    }
}

// A failed run's reason, as the CLI gave it, is drawn whole and inside its row at every width the window
// takes: every line of it, down to the underscores at the bottom of its letters. The rows are as tall as
// their text and never overlap. Run at 100 % and at 200 %.
TEST(ScheduleRowText, AFailureReasonIsDrawnWholeInsideItsRow)
{
    const QStringList reasons{
        u"API Error: 400 messages.0.content: the_field_name is not_allowed here"_s,
        u"Configuration error in /home/kim/.claude.json: JSON Parse error: Unterminated string\nA backup "
        u"file "
        u"exists at: /home/kim/.claude/backups/.claude.json.backup.1797232894000\nYou can manually restore "
        u"it "
        u"by running: cp -f \"/home/kim/.claude/backups/.claude.json.backup.1797232894000\" "
        u"\"/home/kim/.claude.json\""_s,
        u"my_task_name"_s,
    };
    QList<ScheduleEntry> entries;
    for (const QString& reason : reasons) {
        ScheduleEntry e = entry(u"실패한 작업"_s, u"vorn"_s);
        e.timeZoneID = u"Asia/Seoul"_s;
        e.lastOutcome = ScheduleRunOutcome{u"failed"_s, std::nullopt, reason, utc(2026, 3, 5, 9, 2)};
        e.lastFiredAt = utc(2026, 3, 5, 9, 0);
        entries.append(e);
    }
    WindowFixture f(entries);
    f.view->show();
    QListView* list = f.body().list();
    auto squeezed = [](QString text) { return text.remove(QRegularExpression(u"\\s"_s)); };
    // The list lays its rows out again a moment after its width changed: waited for, not slept on.
    auto laidOutAtWidth = [&] {
        const int viewport = list->viewport()->width();
        for (int i = 0; i < f.body().model()->rowCount(); ++i) {
            const QModelIndex index = f.body().model()->index(i, 0);
            QStyleOptionViewItem option;
            option.widget = list;
            const QSize hint = f.body().delegate()->sizeHint(option, index);
            const QRect rect = list->visualRect(index);
            if (rect.width() != viewport || rect.height() != hint.height())
                return false;
        }
        return true;
    };
    int viewportWidth = -1;
    for (const int width : {900, 720}) {
        SCOPED_TRACE(width);
        f.view->resize(width, 620);
        ASSERT_TRUE(
            TestWait::until([&] { return list->viewport()->width() != viewportWidth && laidOutAtWidth(); }));
        viewportWidth = list->viewport()->width();
        ASSERT_EQ(f.body().model()->rowCount(), reasons.size());
        for (int i = 0; i < reasons.size(); ++i) {
            SCOPED_TRACE(reasons[i].left(20).toStdString());
            const QModelIndex index = f.body().model()->index(i, 0);
            const QRect rect = list->visualRect(index);
            if (i + 1 < reasons.size()) {
                EXPECT_LE(rect.bottom(), list->visualRect(f.body().model()->index(i + 1, 0)).top() - 1)
                    << "rows never overlap";
            }
            QStyleOptionViewItem option;
            option.rect = QRect(QPoint(0, 0), rect.size());
            option.widget = list;
            DrawnText drawn(option.rect.size());
            QPainter painter(&drawn);
            f.body().delegate()->paint(&painter, option, index);
            painter.end();
            EXPECT_TRUE(squeezed(drawn.all()).contains(squeezed(reasons[i])))
                << "drawn: " << drawn.runs().join(u" | "_s).toStdString();
            // The status is drawn last, after the timing line (which names the zone). Its runs of one line
            // share a baseline; a later line starts below everything of the one before.
            qsizetype statusFrom = 0;
            for (qsizetype n = 0; n < drawn.runs().size(); ++n)
                if (drawn.runs()[n].contains(u"Asia/Seoul"_s))
                    statusFrom = n + 1;
            ASSERT_GT(statusFrom, 0);
            struct Extent {
                qreal top = 1e9;
                qreal bottom = -1e9;
            };
            QMap<qreal, Extent> lines;
            for (const DrawnText::Placement& placed : drawn.placements().mid(statusFrom)) {
                EXPECT_LE(placed.bottom, rect.height()) << "a line reaches below its row";
                Extent& line = lines[placed.baseline.y()];
                line.top = std::min(line.top, placed.top);
                line.bottom = std::max(line.bottom, placed.bottom);
            }
            const QList<Extent> ordered = lines.values();
            for (qsizetype n = 1; n < ordered.size(); ++n)
                EXPECT_GE(ordered[n].top + 0.5, ordered[n - 1].bottom)
                    << "line " << n << " overlaps the one above";
        }
    }
    savePng(f.view.get(), u"failure-reasons"_s);
}

// Every state a row can show, for a look: each outcome, each warning, off, running with all badges.
TEST(ScheduleListWindow, GalleryOfEveryRowState)
{
    auto outcome = [](const QString& kind, std::optional<QString> reason = std::nullopt,
                      std::optional<int> denied = std::nullopt) {
        return ScheduleRunOutcome{kind, denied, reason, utc(2026, 3, 5, 9, 2)};
    };
    QList<ScheduleEntry> all;
    auto add = [&](const QString& name, const std::function<void(ScheduleEntry&)>& set) {
        ScheduleEntry e = entry(name, u"vorn"_s);
        e.timeZoneID = u"Asia/Seoul"_s;
        set(e);
        all.append(e);
    };
    add(u"아침 시황 정리"_s, [](ScheduleEntry&) {});
    add(u"주간 보고"_s, [](ScheduleEntry& e) {
        e.isEnabled = false;
        e.rule.kind = u"weekly"_s;
        e.rule.weekday = 6;
    });
    add(u"의존성 점검"_s,
        [&](ScheduleEntry& e) { e.lastOutcome = outcome(u"succeeded"_s, std::nullopt, 0); });
    add(u"문서 정리"_s,
        [&](ScheduleEntry& e) { e.lastOutcome = outcome(u"succeeded"_s, u"Bash ×2, WebFetch ×1"_s, 3); });
    add(u"야간 빌드 점검"_s, [&](ScheduleEntry& e) {
        e.profile.permissionRaw = u"full"_s;
        e.lastOutcome = outcome(u"failed"_s, u"비용 상한 $0.5에 도달해 멈췄습니다"_s);
    });
    add(u"릴리스 노트"_s, [&](ScheduleEntry& e) {
        e.lastOutcome = outcome(u"skipped"_s, u"그 프로젝트에 다른 회차가 도는 중"_s);
    });
    add(u"긴 리팩터링"_s, [&](ScheduleEntry& e) { e.lastOutcome = outcome(u"timedOut"_s); });
    add(u"폰에서 이어받기"_s, [&](ScheduleEntry& e) {
        e.usesRemoteControl = true;
        e.lastOutcome = outcome(u"handedOff"_s, u"https://claude.ai/code/session_0123456789abcdefghij"_s);
    });
    add(u"이상한 결과"_s, [&](ScheduleEntry& e) { e.lastOutcome = outcome(u"mystery"_s); });
    add(u"중단된 회차"_s, [](ScheduleEntry& e) { e.lastFiredAt = utc(2026, 3, 5, 0, 0); });
    add(u"사라진 프로젝트"_s, [](ScheduleEntry& e) { e.alias = u"gone"_s; });
    add(u"연쇄 작업"_s, [](ScheduleEntry& e) {
        e.rule = ScheduleRuleSpec::afterRun(QUuid::createUuid(), {ScheduleRunOutcome::Kind::succeeded}, 4);
    });
    add(u"잘못된 허용 도구"_s, [](ScheduleEntry& e) { e.allowedTools = {u"-x"_s}; });
    add(u"폴더를 기다리는 작업"_s, [](ScheduleEntry& e) { e.lastFiredAt = utc(2026, 3, 5, 0, 0); });
    add(u"지금 도는 작업"_s, [](ScheduleEntry& e) {
        e.usesRemoteControl = true;
        e.profile.permissionRaw = u"full"_s;
    });
    WindowFixture f(all);
    f.view->resize(900, 160 + int(all.size()) * ScheduleRowDelegate::rowHeight);
    f.view->show();
    // The running state comes from a live run; the picture sets it on the last rows directly, one of them
    // waiting for a folder that does not answer.
    QList<ScheduleRowState> rows = f.body().model()->rows();
    ASSERT_EQ(rows.size(), all.size());
    rows.last().isRunning = true;
    ScheduleRowState& waiting = rows[rows.size() - 2];
    waiting.isRunning = true;
    waiting.folderWait = ScheduleFolderWait{u"/mnt/nfs/vorn"_s, utc(2026, 3, 5, 0, 2)};
    f.body().model()->setRows(rows);
    f.body().list()->doItemsLayout();
    ASSERT_TRUE(TestWait::until([&] { return f.body().rowControls(int(rows.size()) - 1) != nullptr; }));
    f.body().rowControls(int(rows.size()) - 1)->sync(rows.last());
    EXPECT_FALSE(f.body().rowControls(int(rows.size()) - 1)->runNow()->isEnabled());
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    savePng(f.view.get(), u"every-row-state"_s);
    f.view->resize(720, 460);
    ASSERT_TRUE(TestWait::laidOut(f.view.get()));
    savePng(f.view.get(), u"minimum-size"_s);
}

// The editor by keys and for a screen reader: Tab in the prompt moves on instead of typing a tab (and
// Shift+Tab comes back), and each stepper is read by its label as it changes.
TEST(ScheduleListWindow, TheEditorsPromptLetsTabMoveOnAndItsSteppersAreNamed)
{
    WindowFixture f({});
    QPlainTextEdit* prompt = f.openNewEditorsPrompt();
    ASSERT_NE(prompt, nullptr);
    ScheduleEditorSheet* sheet = f.body().editor();
    prompt->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(prompt->hasFocus());
    QTest::keyClicks(prompt, u"summarize"_s);
    QTest::keyClick(prompt, Qt::Key_Tab);
    EXPECT_FALSE(prompt->hasFocus()) << "Tab moved on";
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(prompt->hasFocus()) << "Shift+Tab came back";
    EXPECT_EQ(prompt->toPlainText(), u"summarize"_s);
    EXPECT_EQ(sheet->state().entry.prompt, u"summarize"_s) << "no tab character in what is saved";

    QComboBox* kind = comboWith(sheet, u"N시간마다"_s);
    ASSERT_NE(kind, nullptr);
    struct Case {
        int kindIndex;
        QString before;
        QString after; // once Up was pressed on it
    };
    const Case cases[] = {
        {3, u"%1시간마다"_s.arg(sheet->state().everyHours),
         u"%1시간마다"_s.arg(sheet->state().everyHours + 1)},
        {4, u"최근 24시간 최대 %1회"_s.arg(sheet->state().eventMaxRunsPerDay),
         u"최근 24시간 최대 %1회"_s.arg(sheet->state().eventMaxRunsPerDay + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kindIndex);
        kind->setCurrentIndex(c.kindIndex);
        QSpinBox* stepper = nullptr;
        for (QSpinBox* box : sheet->findChildren<QSpinBox*>())
            if (box->isVisibleTo(sheet))
                stepper = box;
        ASSERT_NE(stepper, nullptr);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(stepper);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->text(QAccessible::Name), c.before);
        stepper->setFocus(Qt::TabFocusReason);
        QTest::keyClick(stepper, Qt::Key_Up);
        EXPECT_EQ(spoken->text(QAccessible::Name), c.after);
    }
}

// "무엇을 시킬까" with an ownerless clipboard (the program that copied has quit): Ctrl+V pastes nothing, the
// window stays, and what is typed after it is the prompt that is kept.
TEST(ScheduleListWindow, CtrlVIntoThePromptWithNothingOnTheClipboardPastesNothing)
{
    WindowFixture f({});
    QPlainTextEdit* prompt = f.openNewEditorsPrompt();
    ASSERT_NE(prompt, nullptr);
    ScheduleEditorSheet* sheet = f.body().editor();
    prompt->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(prompt->hasFocus());
    for (const bool cleared : {true, false}) {
        SCOPED_TRACE(cleared);
        if (cleared)
            QApplication::clipboard()->clear();
        else
            QApplication::clipboard()->setMimeData(new QMimeData);
        QTest::keyClick(prompt, Qt::Key_V, Qt::ControlModifier);
    }
    QTest::keyClicks(prompt, u"summarize"_s);
    EXPECT_EQ(f.body().editor(), sheet);
    EXPECT_EQ(sheet->state().entry.prompt, u"summarize"_s);
    QApplication::clipboard()->setText(u" today"_s);
    QTest::keyClick(prompt, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sheet->state().entry.prompt, u"summarize today"_s);
}

// With a screen reader running before the window is made (Qt announces a list while it is still being set
// up), each row is still read as a list item holding its switch and buttons, each control found by name
// does what its click does, and the row itself opens its editor by its press, by Return, Enter or Space,
// and shows its menu.
TEST(ScheduleListWindow, ARowAndItsControlsAreFoundAndWorkedByAScreenReaderThatCameFirst)
{
    AccessibleWindows::install();
    QAccessible::setActive(true);
    const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
    WindowFixture f({entry(u"첫째"_s, u"vorn"_s), entry(u"야간 점검"_s, u"vorn"_s)});
    QList<QUuid> ran;
    f.runtime->scheduleSupervisor().scheduleRunner = [&](const ScheduleEntry& e) { ran.append(e.id); };
    f.view->show();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));

    const auto editorName = [&]() -> QString {
        ScheduleEditorSheet* sheet = f.body().editor();
        if (!sheet)
            return {};
        for (QLineEdit* edit : sheet->findChildren<QLineEdit*>())
            if (edit->placeholderText() == u"예: 아침 시황 정리"_s)
                return edit->text();
        return {};
    };
    const auto closeEditor = [&] {
        if (ScheduleEditorSheet* sheet = f.body().editor())
            findByText<QPushButton>(sheet, u"취소"_s)->click();
        ASSERT_TRUE(TestWait::until([&] { return f.body().editor() == nullptr; }));
    };
    // The rows a screen reader finds by walking down from the window.
    const auto rows = [&] {
        QList<QAccessibleInterface*> found;
        QList<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(f.view.get())};
        while (!pending.isEmpty()) {
            QAccessibleInterface* face = pending.takeFirst();
            if (!face || face->state().invisible)
                continue;
            if (face->role() == QAccessible::ListItem)
                found.append(face);
            for (int i = 0; i < face->childCount(); ++i)
                pending.append(face->child(i));
        }
        return found;
    };
    QList<QAccessibleInterface*> items = rows();
    ASSERT_EQ(items.size(), 2);
    QAccessibleInterface* row = items[1];
    EXPECT_EQ(row->text(QAccessible::Name), u"야간 점검"_s);
    const auto control = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < row->childCount(); ++i)
            if (row->child(i)->text(QAccessible::Name) == name)
                return row->child(i);
        return nullptr;
    };
    for (const QString& name : {u"자동 실행"_s, u"지금 실행"_s, u"편집"_s, u"더 보기"_s}) {
        QAccessibleInterface* face = control(name);
        ASSERT_NE(face, nullptr) << name.toStdString() << " is missing from the row";
        EXPECT_EQ(face->parent()->object(), row->object()) << name.toStdString();
    }

    const auto act = [](QAccessibleInterface* face, const QString& action) {
        ASSERT_TRUE(face->actionInterface()->actionNames().contains(action))
            << face->text(QAccessible::Name).toStdString();
        face->actionInterface()->doAction(action);
    };
    act(control(u"자동 실행"_s), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(TestWait::until([&] { return !f.stored().at(1).isEnabled; }));
    EXPECT_TRUE(f.stored().at(0).isEnabled);
    act(control(u"지금 실행"_s), QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until([&] { return ran.size() == 1; }));
    EXPECT_EQ(ran.value(0), f.stored().at(1).id);
    act(control(u"편집"_s), QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(TestWait::until([&] { return f.body().editor() != nullptr; }));
    EXPECT_EQ(editorName(), u"야간 점검"_s);
    closeEditor();
    QMenu* shown = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !shown) {
            shown = menu;
            menu->close();
        }
    });
    watch.start(10);
    act(control(u"더 보기"_s), QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(TestWait::until([&] { return shown != nullptr; })) << "the row menu opens";

    // The row itself: its press opens the editor, its menu action the row menu.
    act(items[0], QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(TestWait::until([&] { return f.body().editor() != nullptr; }));
    EXPECT_EQ(editorName(), u"첫째"_s);
    closeEditor();
    shown = nullptr;
    act(items[1], QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(TestWait::until([&] { return shown != nullptr; })) << "the row's own menu action";
    watch.stop();

    // By keys: Down makes a row current (read as focused), and Return, Enter and Space open its editor.
    QListView* list = f.body().list();
    // The closed menus leave the offscreen platform's active window behind them.
    QApplication::setActiveWindow(f.view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(f.body().model()->index(0));
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_TRUE(rows()[1]->state().focused);
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)},
                                         std::pair{Qt::Key_Space, Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        QApplication::setActiveWindow(f.view.get());
        list->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(list, key, modifiers);
        ASSERT_TRUE(TestWait::until([&] { return f.body().editor() != nullptr; }));
        EXPECT_EQ(editorName(), u"야간 점검"_s);
        closeEditor();
    }
}

// A failure reason of twenty lines of 500 characters keeps its row to a few lines: the last one shown ends in
// "…", the rows below stay in sight, and the whole reason is the status line's tool tip and the row's
// accessible description. A short reason in the same list is drawn whole with no tool tip.
TEST(ScheduleRowText, ALongFailureReasonIsCutToAFewLinesAndStaysReachableWhole)
{
    QStringList lines;
    for (int n = 0; n < 20; ++n)
        lines << u"line %1: "_s.arg(n) + QString(490, QChar(u'a' + n % 26));
    const QString longReason = lines.join(u'\n');
    ScheduleEntry failed = entry(u"긴 실패"_s, u"vorn"_s);
    failed.lastFiredAt = utc(2026, 3, 5, 9, 0);
    failed.lastOutcome = ScheduleRunOutcome{u"failed"_s, std::nullopt, longReason, utc(2026, 3, 5, 9, 2)};
    ScheduleEntry brief = entry(u"짧은 실패"_s, u"vorn"_s);
    brief.lastFiredAt = utc(2026, 3, 5, 9, 0);
    brief.lastOutcome = ScheduleRunOutcome{u"failed"_s, std::nullopt, u"exit 1"_s, utc(2026, 3, 5, 9, 2)};
    WindowFixture f({failed, brief});
    f.view->show();
    QListView* list = f.body().list();
    ScheduleListModel* model = f.body().model();
    ScheduleRowDelegate* delegate = f.body().delegate();
    ASSERT_EQ(model->rowCount(), 2);

    for (const int width : {900, 560}) {
        SCOPED_TRACE(width);
        f.view->resize(width, 620);
        ASSERT_TRUE(TestWait::until([&] {
            const QRect rect = list->visualRect(model->index(0, 0));
            return rect.width() == list->viewport()->width() &&
                   rect.height() == delegate->rowHeightFor(*model->rowAt(0), rect.width());
        }));
        const QRect rect = list->visualRect(model->index(0, 0));
        const QFontMetrics small(ViewStyle::font(ViewStyle::FontRole::caption2));
        // The name, the timing line and at most the bounded status lines, each as tall as a Hangul line.
        EXPECT_LE(rect.height(), ScheduleRowDelegate::rowHeight +
                                     (ScheduleRowDelegate::maxStatusLines + 1) * 2 * small.height());
        EXPECT_TRUE(delegate->statusCut(*model->rowAt(0), rect.width()));
        EXPECT_FALSE(delegate->statusCut(*model->rowAt(1), rect.width()));
        EXPECT_LT(list->visualRect(model->index(1, 0)).top(), list->viewport()->height())
            << "the next row is still in sight";

        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.widget = list;
        DrawnText drawn(option.rect.size());
        QPainter painter(&drawn);
        delegate->paint(&painter, option, model->index(0, 0));
        painter.end();
        // Runs come without the spaces between words.
        const QString squeezed = drawn.all().remove(QRegularExpression(u"\\s"_s));
        EXPECT_TRUE(squeezed.contains(u"line0:aaaa"_s)) << squeezed.left(200).toStdString();
        EXPECT_FALSE(squeezed.contains(u"line19"_s));
        EXPECT_TRUE(drawn.runs().constLast().endsWith(u"…"_s)) << drawn.runs().join(u" | "_s).toStdString();
        for (const DrawnText::Placement& placed : drawn.placements())
            EXPECT_LE(placed.bottom, rect.height()) << "a line reaches below its row";

        // The tool tip over the status line holds every line of the reason.
        QHelpEvent help(QEvent::ToolTip, QPoint(200, rect.top() + rect.height() - 6),
                        list->viewport()->mapToGlobal(QPoint(200, rect.top() + rect.height() - 6)));
        option.rect = rect;
        delegate->helpEvent(&help, list, option, model->index(0, 0));
        ASSERT_TRUE(TestWait::until([] { return QToolTip::isVisible(); }));
        QTextDocument tip;
        tip.setHtml(QToolTip::text());
        EXPECT_TRUE(tip.toPlainText().contains(lines.constLast()))
            << QToolTip::text().left(200).toStdString();
        QToolTip::hideText();
    }
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::AccessibleDescriptionRole)
                    .toString()
                    .contains(lines.constLast()));
}

namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, int& paints) : m_paints(paints) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    int& m_paints;
};

} // namespace

// The clock set back while the window is open: the list is drawn again with the new next run, as its
// accessible description tells it, without any change to the schedules.
TEST(ScheduleListWindow, TheNextRunFollowsTheClockSetBackWhileTheWindowIsOpen)
{
    ManualClock clock(utc(2026, 3, 5, 3, 30));
    Clock::setInstance(&clock);
    const auto restoreClock = qScopeGuard([] { Clock::setInstance(nullptr); });
    ScheduleEntry daily = entry(u"아침 시황 정리"_s, u"elsewhere"_s);
    daily.timeZoneID = u"Asia/Seoul"_s;
    // No project by that name: the scheduler leaves it be whatever the clock says.
    WindowFixture f({daily}, false);
    f.view->show();
    ScheduleListModel* model = f.body().model();
    ASSERT_EQ(model->rowCount(), 1);
    const auto described = [&] {
        return model->data(model->index(0, 0), Qt::AccessibleDescriptionRole).toString();
    };
    ASSERT_TRUE(described().contains(u"다음 3/6 오전 9:00"_s)) << described().toStdString();
    int paints = 0;
    PaintCounter counter(f.body().list()->viewport(), paints);
    QSignalSpy told(model, &QAbstractItemModel::dataChanged);
    TestWait::spin(1500);
    EXPECT_EQ(told.count(), 0) << "nothing is told again while the minute stays";
    paints = 0;

    clock.set(utc(2026, 3, 3, 3, 30));

    ASSERT_TRUE(TestWait::until([&] { return told.count() > 0 && paints > 0; }));
    EXPECT_TRUE(described().contains(u"다음 3/4 오전 9:00"_s)) << described().toStdString();
}

// The window and its editor by keys alone and by a screen reader: the window opens with its focused control
// ringed and Return presses it; the editor opens on "이름" with every drop-down named by its label (its
// choice read as its value); after the delete question, whichever the answer, the focus is on the row.
TEST(ScheduleListWindow, TheWindowTheEditorAndTheDeleteQuestionKeepTheKeyboardsPlace)
{
    AccessibleWindows::install();
    DialogAnswers dialogs;
    WindowFixture f({entry(u"첫째"_s, u"vorn"_s), entry(u"둘째"_s, u"vorn"_s), entry(u"셋째"_s, u"vorn"_s)});
    f.view->show();
    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    auto* create = findByText<QPushButton>(f.view.get(), u"스케줄 만들기"_s);
    ASSERT_NE(create, nullptr);
    create->setFocus();
    ASSERT_TRUE(create->hasFocus());
    EXPECT_TRUE(f.view->testAttribute(Qt::WA_KeyboardFocusChange)) << "the focused control shows its ring";
    QTest::keyClick(create, Qt::Key_Return);
    ScheduleEditorSheet* sheet = f.body().editor();
    ASSERT_NE(sheet, nullptr) << "Return pressed the focused button";
    ASSERT_TRUE(TestWait::until([&] { return QApplication::activeWindow() == sheet; }));
    auto* name = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(name, nullptr) << "the editor opens on its first field";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(name)->text(QAccessible::Name), u"이름"_s);
    // Each drop-down is read by its choice and named by the label tied to it.
    const struct {
        QString item;
        QString label;
    } combos[] = {
        {u"N시간마다"_s, u"주기"_s}, {u"오후"_s, u"시각"_s}, {u"12시"_s, u"시각"_s}, {u"59분"_s, u"시각"_s}};
    for (const auto& c : combos) {
        SCOPED_TRACE(c.item.toStdString());
        QComboBox* box = comboWith(sheet, c.item);
        ASSERT_NE(box, nullptr);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->role(), QAccessible::ComboBox);
        EXPECT_EQ(read->text(QAccessible::Name), box->currentText());
        QStringList labels;
        for (const auto& [label, relation] : read->relations(QAccessible::Label))
            labels.append(label->text(QAccessible::Name));
        EXPECT_EQ(labels, QStringList{c.label});
    }
    QPointer<ScheduleEditorSheet> open(sheet);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(TestWait::until([&] { return !open || !open->isVisible(); }));

    f.view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.view.get()));
    for (const QString& answer : {u"취소"_s, u"지우기"_s}) {
        SCOPED_TRACE(answer.toStdString());
        create->setFocus();
        const ScheduleEntry middle = f.body().model()->rowAt(1)->entry;
        const QString after = f.body().model()->rowAt(2)->entry.name;
        f.body().askDelete(middle);
        ASSERT_EQ(dialogs.openSheets(), 1);
        dialogs.answerSheet(answer);
        ASSERT_TRUE(TestWait::until([&] { return f.body().list()->hasFocus(); }))
            << "the focus went back to the list, not to the create button";
        EXPECT_EQ(f.body().list()->currentIndex().row(), 1);
        EXPECT_EQ(f.body().model()->rowAt(1)->entry.name, answer == u"취소"_s ? middle.name : after);
    }
}
