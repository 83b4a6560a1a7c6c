#include "support/TempHome.h"

#include <issues/IssueWrite.h>
#include <markdown/MarkdownDocumentModel.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

TEST(IssueWrite, WriteThroughALinkReplacesTheLinkedFileAndKeepsTheLink)
{
    TempHome home;
    const QString real = home.writeFile(u"issues/001-a.md"_s, "# 001 old\r\n");
    ::chmod(QFile::encodeName(real).constData(), 0640);
    const QString link = home.path() + u"/linked.md"_s;
    QFile::link(real, link);
    EXPECT_EQ(IssueWrite::writeText(link, u"# 001 new\r\n"_s), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(TempHome::readFile(real), "# 001 new\r\n");
    struct stat st {};
    ::stat(QFile::encodeName(real).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
}

TEST(IssueWrite, LinkLoopIsRefusedWithTheLoopMessage)
{
    TempHome home;
    const QString a = home.path() + u"/a.md"_s;
    const QString b = home.path() + u"/b.md"_s;
    QFile::link(b, a);
    QFile::link(a, b);
    EXPECT_EQ(IssueWrite::writeText(a, u"text"_s),
              u"심볼릭 링크가 순환합니다 — 어디에 써야 할지 알 수 없어 쓰지 않았습니다"_s);
    EXPECT_TRUE(QFileInfo(a).isSymLink());
    EXPECT_TRUE(QFileInfo(b).isSymLink());
}

TEST(IssueWrite, HardLinkedFileKeepsBothNamesShowingTheNewText)
{
    TempHome home;
    const QString file = home.writeFile(u"issues/BOARD.md"_s, "old board with a longer text");
    const QString other = home.path() + u"/board-copy.md"_s;
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()), 0);
    EXPECT_EQ(IssueWrite::writeText(file, u"new"_s), std::nullopt);
    EXPECT_EQ(TempHome::readFile(other), "new");
    EXPECT_EQ(TempHome::readFile(file), "new");
}

TEST(IssueWrite, MissingFolderFailsWithAKoreanReason)
{
    TempHome home;
    EXPECT_EQ(IssueWrite::writeText(home.path() + u"/nowhere/001.md"_s, u"x"_s),
              u"파일이나 폴더가 없습니다"_s);
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/nowhere"_s));
}

TEST(IssueWrite, LiveReadSavesTheOpenEditorFirst)
{
    TempHome home;
    const QString file = home.writeFile(u"issues/001-a.md"_s, "| 상태 | 대기 |\n");
    MarkdownDocumentModel editor(file);
    editor.load();
    editor.setText(u"| 상태 | 진행 |\n"_s);
    QStringList flushed;
    const IssueWrite::IO io = IssueWrite::live([&](const QString& path) {
        flushed << path;
        if (path == editor.path() && editor.isDirty())
            editor.save(true);
    });
    EXPECT_EQ(io.read(file), u"| 상태 | 진행 |\n"_s);
    EXPECT_EQ(flushed, QStringList{file});
    EXPECT_EQ(io.write(file, u"| 상태 | 완료 |\n"_s), std::nullopt);
    EXPECT_EQ(TempHome::readFile(file), "| 상태 | 완료 |\n");
}

TEST(IssueWrite, UnreadableFilesFailToRead)
{
    TempHome home;
    const QString notUtf8 = home.writeFile(u"issues/bad.md"_s, "\xC3\x28 broken");
    QDir().mkpath(home.path() + u"/issues/folder.md"_s);
    // A FIFO with no writer is refused at once, not waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path() + u"/issues/fifo.md"_s).constData(), 0600), 0);
    const IssueWrite::IO io = IssueWrite::live({});
    for (const QString& path : {notUtf8, home.path() + u"/issues/folder.md"_s,
                                home.path() + u"/issues/none.md"_s, home.path() + u"/issues/fifo.md"_s})
        EXPECT_FALSE(io.read(path).has_value()) << path.toStdString();
    EXPECT_EQ(TempHome::readFile(notUtf8), "\xC3\x28 broken");
}

// The status edit of the list, as it runs on the pool: only a file read whole is ever written back.
TEST(IssueWrite, AStatusEditWritesOnlyAFileItReadWhole)
{
    using Kind = IssueWrite::StatusEdit::Kind;
    const QByteArray table = "# WEB-1 · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` — 메모 |\n";
    QByteArray huge = table;
    while (huge.size() <= MarkdownFileWriter::wholeReadLimit)
        huge += "- [ ] 긴 체크리스트의 한 줄입니다 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
    const struct {
        const char* name;
        QByteArray before;
        Kind kind;
        QByteArray after;
    } cases[] = {
        {"a table", table, Kind::written,
         "# WEB-1 · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `done` — 메모 |\n"},
        {"already done", "| 항목 | 값 |\n|---|---|\n| 상태 | `done` |\n", Kind::unchanged, {}},
        {"no table", "# WEB-1\n\n본문뿐\n", Kind::noTable, {}},
        {"not UTF-8", "| 항목 | 값 |\n|---|---|\n| 상태 | `todo` \xFF|\n", Kind::unreadable, {}},
        {"over the read limit", huge, Kind::partial, {}},
    };
    for (const auto& c : cases) {
        TempHome home;
        const QString path = home.writeFile(u"issues/WEB-1-a.md"_s, c.before);
        const IssueWrite::StatusEdit edit = IssueWrite::setStatus(path, u"done"_s);
        EXPECT_EQ(edit.kind, c.kind) << c.name;
        EXPECT_TRUE(TempHome::readFile(path) == (c.kind == Kind::written ? c.after : c.before)) << c.name;
    }
    TempHome home;
    EXPECT_EQ(IssueWrite::setStatus(home.path() + u"/gone.md"_s, u"done"_s).kind, Kind::unreadable);
}

// The automatic board sync, as it runs on the pool: it writes the board only when the plan changes it.
TEST(IssueWrite, ABoardSyncWritesOnlyAPlanThatChangesTheBoard)
{
    TempHome home;
    const QByteArray board =
        "# 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| WEB-1 | 하나 | `todo` |\n";
    const QString path = home.writeFile(u"issues/BOARD.md"_s, board);
    const auto entry = [](const QString& status) {
        return IssueBoardSync::Entry{u"WEB-1"_s, u"하나"_s, status, u"M1"_s, {}, {}, {}, u"WEB-1-a.md"_s};
    };
    const IssueWrite::BoardSync same =
        IssueWrite::syncBoard(path, {entry(u"todo"_s)}, IssueBoardSync::Scope::automatic);
    EXPECT_FALSE(same.written);
    EXPECT_EQ(same.readError, std::nullopt);
    EXPECT_TRUE(TempHome::readFile(path) == board);

    const IssueWrite::BoardSync done =
        IssueWrite::syncBoard(path, {entry(u"done"_s)}, IssueBoardSync::Scope::automatic);
    EXPECT_TRUE(done.written);
    EXPECT_EQ(done.writeError, std::nullopt);
    EXPECT_TRUE(TempHome::readFile(path).contains("| WEB-1 | 하나 | `done` |"));

    const IssueWrite::BoardSync gone = IssueWrite::syncBoard(
        home.path() + u"/issues/NONE.md"_s, {entry(u"done"_s)}, IssueBoardSync::Scope::automatic);
    EXPECT_EQ(gone.readError, u"파일이 없습니다"_s);
    EXPECT_FALSE(gone.written);
}

// Another writer gets between a status edit's or a board sync's read and its write (once, or on every
// try): the edit is made again over what the file then holds, or refused when it keeps changing; what the
// other writer wrote is never written over.
TEST(IssueWrite, AnEditWritesOnlyOverTheTextItRead)
{
    using Kind = IssueWrite::StatusEdit::Kind;
    const QByteArray issue = "# WEB-1 · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n";
    const QByteArray board =
        "# 보드\n\n## M1\n\n| ID | 제목 | 상태 |\n|---|---|---|\n| WEB-1 | 하나 | `todo` |\n";
    const struct {
        const char* name;
        bool isBoard;
        int interruptions;
    } cases[] = {
        {"a status edit interrupted once", false, 1},
        {"a status edit interrupted on every try", false, 100},
        {"a board sync interrupted once", true, 1},
        {"a board sync interrupted on every try", true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString path = home.writeFile(c.isBoard ? u"issues/BOARD.md"_s : u"issues/WEB-1-a.md"_s,
                                            c.isBoard ? board : issue);
        int interrupted = 0;
        IssueWrite::beforeWriteBack() = [&](const QString& at) {
            if (at != path || interrupted >= c.interruptions)
                return;
            ++interrupted;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray("- 다른 쪽이 쓴 줄 ") + QByteArray::number(interrupted) + "\n");
        };
        const auto unhook = qScopeGuard([] { IssueWrite::beforeWriteBack() = {}; });
        const bool keepsChanging = c.interruptions > 1;
        if (c.isBoard) {
            const IssueWrite::BoardSync sync = IssueWrite::syncBoard(
                path, {{u"WEB-1"_s, u"하나"_s, u"done"_s, u"M1"_s, {}, {}, {}, u"WEB-1-a.md"_s}},
                IssueBoardSync::Scope::automatic);
            EXPECT_EQ(sync.written, !keepsChanging);
            EXPECT_EQ(sync.writeError.has_value(), keepsChanging);
        } else {
            EXPECT_EQ(IssueWrite::setStatus(path, u"done"_s).kind,
                      keepsChanging ? Kind::keptChanging : Kind::written);
        }
        const QByteArray now = TempHome::readFile(path);
        EXPECT_TRUE(now.contains("- 다른 쪽이 쓴 줄 " + QByteArray::number(interrupted) + "\n"))
            << now.toStdString();
        EXPECT_EQ(now.contains("`done`"), !keepsChanging) << now.toStdString();
    }
}
