#include "IssuePrinters.h"

#include <issues/IssueScaffold.h>
#include <support/TempHome.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using IssueScaffold::Outcome;

TEST(IssueScaffold, CreatesTheFolderAndKeepsExistingFiles)
{
    TempHome home;
    const QString project = home.path() + u"/shop"_s;
    home.writeFile(u"shop/issues/README.md"_s, "my own rules\n");

    const Outcome first = IssueScaffold::create(project, u"issues"_s, u"SH"_s, u"shop"_s);
    EXPECT_EQ(first, Outcome::created(project + u"/issues"_s, false, true));
    EXPECT_EQ(TempHome::readFile(project + u"/issues/README.md"_s), QByteArray("my own rules\n"));
    const QByteArray board = TempHome::readFile(project + u"/issues/BOARD.md"_s);
    EXPECT_EQ(board, IssueScaffold::board(u"shop"_s).toUtf8());
    EXPECT_TRUE(board.contains("\n**프로젝트** — shop\n"));
    EXPECT_FALSE(board.endsWith('\n'));

    QFile::remove(project + u"/issues/README.md"_s);
    const Outcome second = IssueScaffold::create(project, u"issues"_s, u"SH"_s, u"shop"_s);
    EXPECT_EQ(second, Outcome::created(project + u"/issues"_s, true, false));
    EXPECT_EQ(TempHome::readFile(project + u"/issues/README.md"_s), IssueScaffold::readme(u"SH"_s).toUtf8());
    EXPECT_EQ(IssueScaffold::create(project, u"issues"_s, u"SH"_s, u"shop"_s),
              Outcome::created(project + u"/issues"_s, false, false));
}

TEST(IssueScaffold, DanglingLinkCountsAsPresentAndIsNotFollowed)
{
    TempHome home;
    const QString project = home.path() + u"/p"_s;
    ASSERT_TRUE(QDir().mkpath(project + u"/issues"_s));
    const QString outside = home.path() + u"/outside.md"_s;
    ASSERT_TRUE(QFile::link(outside, project + u"/issues/BOARD.md"_s));
    EXPECT_EQ(IssueScaffold::create(project, u"issues"_s, u"P"_s, u"p"_s),
              Outcome::created(project + u"/issues"_s, true, false));
    EXPECT_FALSE(QFile::exists(outside));
}

TEST(IssueScaffold, FailuresAreReported)
{
    TempHome home;
    home.writeFile(u"p/issues"_s, "a file in the way");
    const Outcome blocked = IssueScaffold::create(home.path() + u"/p"_s, u"issues"_s, u"P"_s, u"p"_s);
    EXPECT_EQ(blocked.kind, Outcome::Kind::failed);
    EXPECT_TRUE(blocked.message.startsWith(u"폴더를 만들지 못했습니다: "_s)) << blocked.message.toStdString();
    EXPECT_GT(blocked.message.size(), u"폴더를 만들지 못했습니다: "_s.size());
}

TEST(IssueScaffold, UnwritableFolderReportsTheReadme)
{
    TempHome home;
    const QString locked = home.path() + u"/locked/issues"_s;
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (QFile(locked + u"/probe"_s).open(QIODevice::WriteOnly))
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    EXPECT_EQ(IssueScaffold::create(home.path() + u"/locked"_s, u"issues"_s, u"P"_s, u"p"_s),
              Outcome::failed(u"README.md를 쓰지 못했습니다"_s));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(IssueScaffold, ReadmeText)
{
    const QString text = IssueScaffold::readme(u"ISS"_s);
    const QStringList lines = text.split(u'\n');
    EXPECT_TRUE(lines.contains(u"ISS-<번호>-<영문-슬러그>.md"_s));
    EXPECT_TRUE(lines.contains(u"# ISS-XXX · 제목"_s));
    EXPECT_TRUE(text.startsWith(
        u"# 이슈 관리 규칙\n\n이슈 1건 = 파일 1개. 전체 현황은 [BOARD.md](BOARD.md)에서 본다.\n"_s));
    EXPECT_TRUE(text.endsWith(
        u"`done` 인데 미완이 남아 있거나, `doing` 인데 완료가 0이면 둘 중 하나가 틀린 것이다."_s));
    EXPECT_EQ(text.count(u"ISS"_s), 11);
    EXPECT_EQ(IssueScaffold::readme(u"QZ"_s).count(u"QZ"_s), 11);
    // Headings outside the template block stand between empty lines.
    bool inFence = false;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(u"```"_s))
            inFence = !inFence;
        if (!inFence && (lines[i].startsWith(u"## "_s) || lines[i].startsWith(u"### "_s))) {
            EXPECT_TRUE(lines[i - 1].isEmpty() && lines[i + 1].isEmpty()) << lines[i].toStdString();
        }
    }
}

TEST(IssueScaffold, Keys)
{
    const std::pair<QString, QString> suggested[] = {
        {u"my-project"_s, u"MP"_s},
        {u"webAppGo"_s, u"WAG"_s},
        {u"ABCServer"_s, u"ABC"_s},
        {u"orchestra"_s, u"ORC"_s},
        {u"ab"_s, u"AB"_s},
        {u"x"_s, u"ISS"_s},
        {u"쇼핑몰"_s, u"ISS"_s},
        {u"/Users/me/code/my-shop"_s, u"MS"_s},
        {u"one two three four"_s, u"OTT"_s},
        {u""_s, u"ISS"_s},
    };
    for (const auto& [name, key] : suggested)
        EXPECT_EQ(IssueScaffold::suggestedKey(name), key) << name.toStdString();
    EXPECT_EQ(IssueScaffold::normalizedKey(u"iss-01"_s), u"ISS01"_s);
    EXPECT_EQ(IssueScaffold::normalizedKey(u"키ab"_s), u"AB"_s);
    EXPECT_EQ(IssueScaffold::normalizedKey(u""_s), u""_s);
}
