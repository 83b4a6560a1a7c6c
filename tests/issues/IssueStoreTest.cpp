#include "IssuePrinters.h"

#include <core/prefs/Preferences.h>
#include <issues/IssueBoardSync.h>
#include <issues/IssueFolderPreference.h>
#include <issues/IssueStore.h>
#include <issues/IssueWrite.h>
#include <issues/PreferencesIssuePrefsStore.h>

#include <support/TempHome.h>
#include <support/Wait.h>
#include <support/WithoutFileOverride.h>

#include <QDir>
#include <QSignalSpy>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

struct Project {
    TempHome home;
    Preferences preferences{home.configHome() + u"/vorn/vorn.conf"_s};
    PreferencesIssuePrefsStore prefs{preferences};
    QString cwd = home.path() + u"/project"_s;
    QString folder = cwd + u"/issues"_s;

    void choose(const std::optional<QString>& path) { IssueFolderPreference::setFolder(path, cwd, prefs); }
    QString write(const QString& name, const QByteArray& bytes) const
    {
        return home.writeFile(u"project/issues/"_s + name, bytes);
    }
};

QString issue(const QString& id, const QString& status, const QString& milestone = {})
{
    QString md = u"# "_s + id + u" · "_s + id + u" title\n\n| 키 | 값 |\n|---|---|\n"_s;
    if (!status.isEmpty())
        md += u"| 상태 | `"_s + status + u"` |\n"_s;
    if (!milestone.isEmpty())
        md += u"| 마일스톤 | "_s + milestone + u" |\n"_s;
    return md + u"\n## 작업\n- [ ] one\n"_s;
}

bool settle(IssueStore& store)
{
    return TestWait::until([&] { return !store.isLoading(); });
}

QStringList ids(const QList<IssueItem>& items)
{
    QStringList result;
    for (const IssueItem& item : items)
        result << item.doc.id;
    return result;
}

} // namespace

TEST(IssueStore, FolderStateFollowsThePreferenceAndTheDisk)
{
    Project p;
    IssueStore store(p.cwd, p.prefs);
    EXPECT_FALSE(store.isLoading());
    EXPECT_EQ(store.folderState(), IssueFolderState::unset());
    EXPECT_EQ(store.fileNames(), (QSet<QString>{u"board.md"_s, u"readme.md"_s}));

    const QString file = p.home.writeFile(u"project/not-a-folder"_s, "x");
    for (const QString& path : {file, p.folder}) {
        p.choose(path);
        store.reload();
        ASSERT_TRUE(settle(store));
        EXPECT_EQ(store.folderState(), IssueFolderState::missing(path));
        EXPECT_EQ(store.items(), QList<IssueItem>{});
        EXPECT_EQ(store.boardPath(), std::nullopt);
    }

    p.write(u"A-1.md"_s, issue(u"A-1"_s, u"todo"_s).toUtf8());
    store.reload();
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.folderState(), IssueFolderState::ready(p.folder));
    EXPECT_EQ(ids(store.items()), QStringList{u"A-1"_s});

    // Clearing the preference empties everything again.
    p.choose(std::nullopt);
    store.reload();
    EXPECT_EQ(store.folderState(), IssueFolderState::unset());
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(store.graph(), IssueGraph::Graph{});
}

TEST(IssueStore, AFolderThatCannotBeListedIsUnreadableWithItsReasonNotMissing)
{
    Project p;
    p.write(u"A-1.md"_s, issue(u"A-1"_s, u"todo"_s).toUtf8());
    ASSERT_TRUE(QFile::setPermissions(p.folder, QFileDevice::WriteOwner));
    IssueStore::Contents contents;
    {
        const WithoutFileOverride guard;
        contents = IssueStore::load(p.folder);
    }
    QFile::setPermissions(p.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(contents.folderState.kind, IssueFolderState::Kind::unreadable);
    EXPECT_EQ(contents.folderState.path, p.folder);
    EXPECT_EQ(contents.folderState.error, QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_TRUE(contents.items.isEmpty());
    EXPECT_EQ(IssueStore::load(p.folder).folderState, IssueFolderState::ready(p.folder));
}

TEST(IssueStore, AFolderInsideAProjectFolderThatCannotBeSearchedIsUnreadableNotMissing)
{
    Project p;
    p.write(u"A-1.md"_s, issue(u"A-1"_s, u"todo"_s).toUtf8());
    ASSERT_TRUE(QFile::setPermissions(p.cwd, {}));
    IssueStore::Contents contents;
    {
        const WithoutFileOverride guard;
        contents = IssueStore::load(p.folder);
    }
    QFile::setPermissions(p.cwd, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(contents.folderState,
              IssueFolderState::unreadable(p.folder, QString::fromLocal8Bit(std::strerror(EACCES)), EACCES));
    EXPECT_EQ(IssueStore::load(p.folder).folderState, IssueFolderState::ready(p.folder));
}

TEST(IssueStore, AnIssueFileTooLargeToReadWholeIsListedFromItsHead)
{
    Project p;
    QByteArray text = issue(u"A-1"_s, u"doing"_s, u"M1"_s).toUtf8();
    while (text.size() <= 9 * 1024 * 1024)
        text += "- [ ] 반복 항목 줄 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
    p.write(u"A-1-huge.md"_s, text);
    const IssueStore::Contents contents = IssueStore::load(p.folder);
    ASSERT_EQ(contents.items.size(), 1);
    const IssueDocument& doc = contents.items.first().doc;
    EXPECT_EQ(doc.id, u"A-1"_s);
    EXPECT_EQ(doc.status(), u"doing"_s);
    EXPECT_EQ(doc.value(IssueDocument::milestoneKeys()), u"M1"_s);
    // Only the boxes of the first 64 KB are counted.
    EXPECT_GT(doc.progress.total, 100);
    EXPECT_LT(doc.progress.total, 1000);
}

TEST(IssueStore, LoadsOnlyVisibleMarkdownIssueFilesInNaturalOrder)
{
    Project p;
    p.write(u"X-10.md"_s, "\xef\xbb\xbf" + issue(u"X-10"_s, u"todo"_s).toUtf8());
    p.write(u"X-2.MD"_s, issue(u"X-2"_s, u"done"_s).toUtf8());
    p.write(u"x-3.md"_s, issue(u"x-3"_s, u"doing"_s).toUtf8());
    p.write(u".X-1.md"_s, issue(u"X-1"_s, u"todo"_s).toUtf8());
    p.write(u"X-4.markdown"_s, "# X-4\n");
    p.write(u"X-5.txt"_s, "# X-5\n");
    p.write(u"BOARD.MD"_s, "## M1\n| ID | 상태 |\n|---|---|\n| X-2 | done |\n");
    p.write(u"readme.md"_s, "# rules X-40\n");
    // Not UTF-8, a directory and a dangling link: listed, their documents named after their files.
    p.write(u"X-6-caf\u00e9.md"_s, "# X-6 \xe9t\xe9\n| 상태 | todo |\n");
    QDir().mkpath(p.folder + u"/X-7-dir.md"_s);
    QFile::link(p.folder + u"/nowhere"_s, p.folder + u"/X-8-gone.md"_s);

    p.choose(p.folder);
    IssueStore store(p.cwd, p.prefs);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(ids(store.items()), (QStringList{u"X-2"_s, u"x-3"_s, u"X-6"_s, u"X-7"_s, u"X-8"_s, u"X-10"_s}));
    EXPECT_EQ(store.boardPath(), p.folder + u"/BOARD.MD"_s);
    EXPECT_EQ(store.readmePath(), p.folder + u"/readme.md"_s);
    EXPECT_EQ(store.board().rows.size(), 1);

    const std::optional<IssueItem> latin = store.itemWithID(u"x-6"_s);
    ASSERT_TRUE(latin.has_value());
    EXPECT_EQ(latin->doc, IssueDocument::parse(QString(), u"X-6-caf\u00e9.md"_s));
    EXPECT_TRUE(latin->doc.fields.isEmpty());
    // A byte-order mark before the heading does not hide it.
    EXPECT_EQ(store.itemAtPath(p.folder + u"/./sub/../X-10.md"_s)->doc.title, u"X-10 title"_s);
    EXPECT_EQ(store.itemAtPath(p.folder + u"/x-10.md"_s), std::nullopt);

    EXPECT_EQ(store.fileNames(),
              (QSet<QString>{u"board.md"_s, u"readme.md"_s, u"x-10.md"_s, u"x-2.md"_s, u"x-3.md"_s,
                             u"x-6-caf\u00e9.md"_s, u"x-7-dir.md"_s, u"x-8-gone.md"_s}));
    EXPECT_EQ(
        store.referenceTexts(),
        (QStringList{u"# rules X-40\n"_s, QString::fromUtf8(TempHome::readFile(p.folder + u"/BOARD.MD"_s))}));
    // The rules only quote X-40: the next number follows the files.
    EXPECT_EQ(store.numbering().next, 11);
    EXPECT_TRUE(store.numbering().isMentionedOnly(40));
    EXPECT_EQ(store.graph().isolatedNodes.size(), store.items().size());
}

TEST(IssueStore, ReadmeAndBoardAloneGiveNoItemsAndAParsedBoard)
{
    Project p;
    p.write(u"README.md"_s, "rules\n");
    p.write(u"BOARD.md"_s,
            "\xef\xbb\xbf## M1 — a\n| ID | 제목 | 상태 |\n|---|---|---|\n| B-1 | one | todo |\n");
    p.choose(p.folder);
    IssueStore store(p.cwd, p.prefs);
    ASSERT_TRUE(settle(store));
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(store.readmeText(), u"rules\n"_s);
    EXPECT_EQ(store.boardOnlyRows(),
              (QList<IssueGraph::BoardRow>{{u"B-1"_s, u"one"_s, u"todo"_s, u"M1 — a"_s}}));

    // An unreadable board keeps its path and reads as an empty board.
    p.write(u"BOARD.md"_s, "## M1\n| ID |\n|---|\n| B-1 \xff|\n");
    store.reload();
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.boardPath(), p.folder + u"/BOARD.md"_s);
    EXPECT_EQ(store.board(), IssueBoard::Board{});
    EXPECT_EQ(store.boardText(), std::nullopt);
    EXPECT_EQ(store.referenceTexts(), QStringList{u"rules\n"_s});
}

TEST(IssueStore, StaleBoardIsSyncedFromTheLoadedIssues)
{
    Project p;
    p.write(u"S-1-login.md"_s, issue(u"S-1"_s, u"done"_s, u"M1"_s).toUtf8());
    p.write(u"S-2-signup.md"_s, issue(u"S-2"_s, u"doing"_s, u"M1 · 가입"_s).toUtf8());
    p.write(u"S-3-logout.md"_s, issue(u"S-3"_s, QString(), u"M1 (나중)"_s).toUtf8());
    const QString board = p.write(u"BOARD.md"_s, "# 보드\r\n\r\n## 요약\r\n| 상태 | 개수 |\r\n|---|---|\r\n"
                                                 "| todo | 3 |\r\n| done | 0 |\r\n\r\n## M1 — 첫 단계\r\n"
                                                 "| ID | 제목 | 상태 |\r\n|---|---|---|\r\n"
                                                 "| [s-1](S-1-login.md) | 로그인 | `todo` · 곧 |\r\n"
                                                 "| S-9 | 남은 일 | todo |\r\n");
    p.choose(p.folder);
    IssueStore store(p.cwd, p.prefs);
    ASSERT_TRUE(settle(store));

    // s-1 differs from S-1 only in letter case, so it is no board-only row.
    EXPECT_EQ(store.boardOnlyRows(),
              (QList<IssueGraph::BoardRow>{{u"S-9"_s, u"남은 일"_s, u"todo"_s, u"M1 — 첫 단계"_s}}));
    const QList<IssueBoardSync::Entry> entries = store.boardEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[2],
              (IssueBoardSync::Entry{u"S-3"_s, u"S-3 title"_s, QString(), u"M1 (나중)"_s, std::nullopt,
                                     std::nullopt, std::nullopt, u"S-3-logout.md"_s}));

    const IssueBoardSync::Plan plan =
        IssueBoardSync::plan(store.boardText().value_or(QString()), entries, IssueBoardSync::Scope::full);
    const IssueWrite::IO io = IssueWrite::live({});
    ASSERT_EQ(io.write(board, plan.markdown), std::nullopt);
    EXPECT_EQ(
        TempHome::readFile(board),
        "# 보드\r\n\r\n## 요약\r\n| 상태 | 개수 |\r\n|---|---|\r\n| todo | 0 |\r\n| done | 1 |\r\n\r\n"
        "## M1 — 첫 단계\r\n| ID | 제목 | 상태 |\r\n|---|---|---|\r\n"
        "| [s-1](S-1-login.md) | 로그인 | `done` · 곧 |\r\n| S-9 | 남은 일 | todo |\r\n"
        "| [S-2](S-2-signup.md) | S-2 title | `doing` |\r\n| [S-3](S-3-logout.md) | S-3 title | `` |\r\n");
    EXPECT_EQ(plan.untouchedBacklog, QStringList{u"S-9"_s});

    store.reload();
    ASSERT_TRUE(settle(store));
    const IssueBoardSync::Plan again = IssueBoardSync::plan(
        store.boardText().value_or(QString()), store.boardEntries(), IssueBoardSync::Scope::full);
    // The empty backticks written for S-3's missing status read back as no status: nothing left to do.
    IssueBoardSync::Plan settled;
    settled.markdown = store.boardText().value_or(QString());
    settled.untouchedBacklog = {u"S-9"_s};
    EXPECT_EQ(again, settled);
    EXPECT_EQ(store.board().rows.size(), 4);
}

TEST(IssueStore, StatusesSeenInRankOrderWithOtherWordsAsFirstSeen)
{
    Project p;
    const QStringList statuses = {u"review"_s, u"PARKED"_s, QString(), u"todo"_s, u"parked"_s};
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        const QString id = u"K-"_s + QString::number(i + 1);
        p.write(id + u".md"_s, issue(id, statuses[i]).toUtf8());
    }
    p.choose(p.folder);
    IssueStore store(p.cwd, p.prefs);
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.statusesSeen(),
              (QList<IssueStatus>{IssueStatus::todo(), IssueStatus::review(), IssueStatus::other(u"PARKED"_s),
                                  IssueStatus::other(u"parked"_s), IssueStatus::unset()}));
}

TEST(IssueStore, NewestReloadWinsAndALoadOutlivingItsStoreIsDropped)
{
    Project p;
    for (int i = 1; i <= 1500; ++i)
        p.write(u"H-"_s + QString::number(i) + u".md"_s,
                issue(u"H-"_s + QString::number(i), u"todo"_s).toUtf8());
    const QString small = p.home.path() + u"/small"_s;
    p.home.writeFile(u"small/Q-1.md"_s, issue(u"Q-1"_s, u"done"_s).toUtf8());

    p.choose(p.folder);
    IssueStore store(p.cwd, p.prefs);
    QSignalSpy loaded(&store, &IssueStore::loaded);
    p.choose(small);
    store.reload();
    ASSERT_TRUE(settle(store));
    QThreadPool::globalInstance()->waitForDone();
    TestWait::spin(50);
    EXPECT_EQ(ids(store.items()), QStringList{u"Q-1"_s});
    EXPECT_EQ(loaded.count(), 1);

    p.choose(p.folder);
    store.reload();
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.items().size(), 1500);
    EXPECT_EQ(store.items().first().doc.id, u"H-1"_s);
    EXPECT_EQ(store.items().last().doc.id, u"H-1500"_s);

    auto doomed = std::make_unique<IssueStore>(p.cwd, p.prefs);
    EXPECT_TRUE(doomed->isLoading());
    doomed.reset();
    QThreadPool::globalInstance()->waitForDone();
    TestWait::spin(50);
}
