#include <core/AppPaths.h>
#include <core/AuditLogger.h>
#include <core/Preferences.h>
#include <core/ProjectCatalogEntry.h>
#include <runtime/Runtime.h>
#include <runtime/schedules/ScheduleStore.h>
#include <ui/schedules/ScheduleEditorSheet.h>
#include <ui/schedules/ScheduleListBody.h>
#include <ui/schedules/ScheduleListModel.h>
#include <ui/schedules/ScheduleListView.h>
#include <ui/schedules/ScheduleRowDelegate.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

ScheduleEntry entry(const QString& name, const QString& alias)
{
    ScheduleEntry e;
    e.id = QUuid::createUuid();
    e.name = name;
    e.alias = alias;
    e.prompt = u"오늘 바뀐 것을 정리해 줘"_s;
    e.rule.kind = u"daily"_s;
    e.rule.hour = 9;
    e.rule.minute = 0;
    e.createdAt = utc(2026, 1, 1, 0, 0);
    return e;
}

// A controller over real files in a temporary home: one project, and schedules written through the store.
struct WindowFixture {
    explicit WindowFixture(const QList<ScheduleEntry>& schedules, bool withProject = true)
    {
        const QDir support(AppPaths::appSupportDir());
        QDir().mkpath(support.path());
        QJsonArray projects;
        if (withProject) {
            ProjectCatalogEntry project;
            project.alias = u"vorn"_s;
            project.path = home.path();
            projects.append(project.toJson());
        }
        QFile catalog(support.filePath(u"projects.json"_s));
        if (catalog.open(QIODevice::WriteOnly))
            catalog.write(QJsonDocument(projects).toJson());
        catalog.close();
        schedulesPath = support.filePath(u"schedules.json"_s);
        ScheduleStore store(schedulesPath);
        for (const ScheduleEntry& e : schedules)
            EXPECT_TRUE(store.upsert(e).has_value());
        preferences = std::make_unique<Preferences>(home.configHome() + u"/vorn/vorn.conf"_s);
        logger = std::make_unique<AuditLogger>(support.filePath(u"audit.log"_s));
        runtime = std::make_unique<Runtime>(*logger, support.filePath(u"projects.json"_s), schedulesPath,
                                            support.filePath(u"rate-limits.json"_s),
                                            support.filePath(u"accounts.json"_s));
        runtime->setPreferences(preferences.get());
        runtime->start();
        view = std::make_unique<ScheduleListView>(*runtime, *preferences);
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
        ScheduleStore store(schedulesPath);
        EXPECT_TRUE(store.load().has_value());
        return store.entries();
    }

    ScheduleListBody& body() const { return *view->body(); }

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
    // Kept outside the work tree for a look; never committed.
    widget->grab().save(QDir::temp().filePath(u"vorn-schedules-"_s + name + u".png"_s));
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
    EXPECT_TRUE(f.runtime->scheduleWindowOpen());

    ScheduleListModel* model = f.body().model();
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_FALSE(model->rowAt(0)->projectMissing);
    EXPECT_TRUE(model->rowAt(3)->sourceMissing);
    // Aliases are compared exactly: a difference of case is a missing project.
    EXPECT_TRUE(model->rowAt(4)->projectMissing);
    // The enabled runnable entries of the known project (a waiting chain counts), one with full access.
    EXPECT_EQ(f.body().summaryLine(), u"3개 활성 · ⚠️ Full access 1개"_s);
    EXPECT_FALSE(f.body().summaryLine().contains(u"반복 작업: "_s));
    TestWait::spin(50);
    savePng(f.view.get(), u"list"_s);

    f.view->hide();
    EXPECT_FALSE(f.runtime->scheduleWindowOpen());
}

TEST(ScheduleListWindow, RowSwitchAndDeleteChangeTheFile)
{
    ScheduleEntry first = entry(u"첫째"_s, u"vorn"_s);
    ScheduleEntry second = entry(QString(), u"vorn"_s);
    WindowFixture f({first, second});
    f.view->show();

    emit f.body().delegate()->toggled(0, false);
    EXPECT_FALSE(f.stored().at(0).isEnabled);
    EXPECT_FALSE(f.body().model()->rowAt(0)->entry.isEnabled);

    // Cancelling the confirmation removes nothing.
    f.body().askDelete(second);
    ASSERT_NE(f.body().deleteConfirmation(), nullptr);
    EXPECT_EQ(f.body().deleteConfirmation()->informativeText(),
              u"‘’의 프롬프트와 설정이 사라집니다. 되돌릴 수 없습니다."_s);
    findByText<QPushButton>(f.body().deleteConfirmation(), u"취소"_s)->click();
    EXPECT_EQ(f.stored().size(), 2);

    f.body().askDelete(second);
    findByText<QPushButton>(f.body().deleteConfirmation(), u"지우기"_s)->click();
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
    TestWait::spin(50);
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
        EXPECT_TRUE(shows(sheet, u"앱이 떠 있고 Mac이 깨어 있을 때만 실행됩니다."_s));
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
    TestWait::spin(50);
    savePng(f.view.get(), u"empty"_s);
}
