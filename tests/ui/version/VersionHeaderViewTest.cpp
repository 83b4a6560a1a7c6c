/*
 * Checks the header of the version panel: which controls a repository status brings up, how they
 * fit the width, and what text a click hands to the session. status builds a RepoStatus by hand,
 * Sent supplies a requester that records what is sent, and VersionHeaderView::update takes both
 * plus a flag for a run under way. One header is often updated several times within a test, so
 * leftovers of the state before would show. Only the last test reads real repositories, through
 * GitStatusReader::loadNow. VersionRequests is also checked alone, for its wording and for the
 * names it refuses.
 */
#include <ui/kit/SymbolIcon.h>
#include <ui/version/HeaderCapsule.h>
#include <ui/version/VersionHeaderView.h>
#include <ui/version/VersionRequests.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QMenu>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using GitStatusReader::RepoStatus;
using VersionRequests::GitAction;

namespace {

// Records, in order, the texts a header sends. The requester's callback holds a pointer to this
// object, so a Sent must outlive the header's use of it and must not be moved in between; the
// tests declare it before the header.
struct Sent {
    QStringList texts;
    VersionRequester requester(bool busy = false)
    {
        return {u"세션 1"_s, busy, [this](const QString& text) { texts.append(text); }};
    }
};

// Builds the status of a repository that was never on disk. An empty branch stands for a detached
// HEAD, and changes is only a number: 2 gives f0 and f1, both with a blank and an M as their state
// letters, as git's short status writes a file edited but not staged.
RepoStatus status(const QString& branch, QStringList branches, int changes, bool remote, int ahead = 0,
                  int behind = 0)
{
    RepoStatus out;
    out.root = u"/repo"_s;
    out.branch = branch;
    out.branches = branches;
    for (int i = 0; i < changes; ++i)
        out.changes.append({u"f"_s + QString::number(i), std::nullopt, u' ', u'M'});
    out.hasAnyRemote = remote;
    out.ahead = ahead;
    out.behind = behind;
    return out;
}

// Flattens a menu to strings for one comparison. A section caption is a separator with text in Qt,
// so it comes out in square brackets and cannot be taken for a branch.
QStringList entries(QMenu* menu)
{
    QStringList out;
    for (QAction* action : menu->actions())
        out.append(action->isSeparator() ? u"["_s + action->text() + u"]"_s : action->text());
    return out;
}

} // namespace

// Compares the wording in full, as it is the instruction the agent acts on, down to asking it to
// stop rather than force. Names go in unchanged: mergeRequest takes the current branch first and
// the branch to merge it into second. Fetch has no request text, and its button stays on without a
// session further down.
TEST(VersionRequests, FixedTextsAndNamesJoinedUnchanged)
{
    EXPECT_EQ(VersionRequests::switchRequest(u"feature/x"_s),
              u"feature/x 브랜치로 전환해줘(git switch). 저장 안 된 변경이 있어 전환이 막히거나 변경이 "
              u"딸려갈 상황이면 "
              u"강제로 하지 말고 멈춰서 알려줘"_s);
    EXPECT_EQ(VersionRequests::mergeRequest(u"main"_s, u"release"_s),
              u"현재 브랜치 main을 release 브랜치에 병합해줘. 실행 전에 어떤 명령을 쓸지 먼저 알려주고, "
              u"충돌이 나면 "
              u"임의로 해결하지 말고 멈춰서 알려줘"_s);
    EXPECT_EQ(
        VersionRequests::helpText(GitAction::push),
        u"세션에 “현재 브랜치를 git push 해줘 (upstream이 없으면 -u로 설정해줘)”를 보냅니다 — 실제 실행은 "
        u"에이전트가 하고, 권한 프롬프트가 켜진 세션이면 승인 후 실행됩니다"_s);
    EXPECT_EQ(VersionRequests::buttonLabel(GitAction::pull, 3), u"pull 3"_s);
    EXPECT_EQ(VersionRequests::buttonLabel(GitAction::commit), u"commit"_s);
    EXPECT_EQ(VersionRequests::requestText(GitAction::fetch), std::nullopt);
}

TEST(VersionHeaderView, WhichControlsShow)
{
    // One status and what should be seen of it. visible is compared only when actions is true,
    // because the buttons cannot be visible inside a hidden row.
    struct Case {
        const char* name;
        std::optional<RepoStatus> status;
        bool actions;
        QStringList visible;
        bool branchMenu;
    };
    // Merge and commit take turns: with a clean tree and another branch merge shows, and with two
    // changes commit shows instead. Fetch, pull and push come with a remote, and the branch menu
    // needs both a current branch and another one to go to.
    const QList<Case> cases = {
        {"nothing loaded", std::nullopt, false, {}, false},
        {"clean, no remote, no branch", status(u"main"_s, {}, 0, false), false, {}, false},
        {"detached with branches", status(QString(), {u"dev"_s}, 0, false), false, {}, false},
        {"clean with branches", status(u"main"_s, {u"dev"_s}, 0, false), true, {u"merge"_s}, true},
        {"changes and branches", status(u"main"_s, {u"dev"_s}, 2, false), true, {u"commit"_s}, true},
        {"remote", status(u"main"_s, {}, 0, true), true, {u"fetch"_s, u"pull"_s, u"push"_s}, false},
    };
    Sent sent;
    VersionHeaderView header;
    header.show();
    for (const Case& c : cases) {
        header.update(c.status, sent.requester(), false);
        EXPECT_EQ(header.actions()->isVisible(), c.actions) << c.name;
        if (c.actions) {
            QStringList visible;
            for (const QString& name : {u"fetch"_s, u"pull"_s, u"push"_s, u"merge"_s, u"commit"_s})
                if (header.button(name)->isVisible())
                    visible.append(name);
            EXPECT_EQ(visible, c.visible) << c.name;
        }
        EXPECT_EQ(header.branchButton()->menu() != nullptr, c.branchMenu) << c.name;
    }
    header.update(std::nullopt, sent.requester(), false);
    EXPECT_EQ(header.branchButton()->text(), u"형상관리"_s);
}

TEST(VersionHeaderView, RequestsGoToTheSessionOnlyWhenItIsReady)
{
    Sent sent;
    VersionHeaderView header;
    header.resize(900, 40);
    header.show();
    header.update(status(u"main"_s, {u"dev"_s, u"feature/x"_s}, 0, true, 2, 5), sent.requester(), false);
    // Laid out at once: each capsule has the width its new count needs.
    for (const QString& name : {u"fetch"_s, u"pull"_s, u"push"_s})
        EXPECT_EQ(header.button(name)->width(), header.button(name)->sizeHint().width())
            << name.toStdString();
    EXPECT_EQ(header.button(u"push"_s)->text(), u"push 2"_s);
    EXPECT_EQ(header.button(u"push"_s)->accessibleName(), u"push 2"_s);
    EXPECT_EQ(header.button(u"pull"_s)->text(), u"pull 5"_s);
    EXPECT_EQ(entries(header.branchMenu()),
              (QStringList{u"[어느 브랜치로 갈까요]"_s, u"dev"_s, u"feature/x"_s}));
    EXPECT_EQ(header.branchButton()->accessibleName(), u"현재 브랜치 main"_s);

    // The last entry of either menu is feature/x. The three sends land in the order of the clicks:
    // switch, merge, pull; the pull text leaves out the count its button shows.
    header.branchMenu()->actions().last()->trigger();
    header.mergeMenu()->actions().last()->trigger();
    header.button(u"pull"_s)->click();
    EXPECT_EQ(sent.texts, (QStringList{VersionRequests::switchRequest(u"feature/x"_s),
                                       VersionRequests::mergeRequest(u"main"_s, u"feature/x"_s),
                                       u"현재 브랜치를 git pull 해줘"_s}));

    // A busy session, or none: every request control is off; fetch stays on unless a run is under way.
    for (const VersionRequester& requester : {sent.requester(true), VersionRequester::none()}) {
        header.update(status(u"main"_s, {u"dev"_s}, 1, true), requester, false);
        EXPECT_FALSE(header.button(u"pull"_s)->isEnabled());
        EXPECT_FALSE(header.button(u"commit"_s)->isEnabled());
        EXPECT_FALSE(header.branchButton()->isEnabled());
        EXPECT_TRUE(header.button(u"fetch"_s)->isEnabled());
    }
    // The third argument says that a run is under way. It turns fetch off even though this session
    // is ready.
    header.update(status(u"main"_s, {}, 0, true), sent.requester(), true);
    EXPECT_FALSE(header.button(u"fetch"_s)->isEnabled());
}

TEST(VersionHeaderView, SymbolsAndTheIconOnlyRowOfANarrowHeader)
{
    Sent sent;
    VersionHeaderView header;
    header.resize(900, 40);
    header.show();
    header.update(status(u"main"_s, {u"dev"_s}, 0, true, 2, 0), sent.requester(), false);
    QApplication::processEvents();
    const QList<std::pair<QString, QString>> symbols = {{u"fetch"_s, u"arrow.down.to.line"_s},
                                                        {u"pull"_s, u"arrow.down.circle"_s},
                                                        {u"push"_s, u"arrow.up.circle"_s},
                                                        {u"merge"_s, u"arrow.triangle.merge"_s},
                                                        {u"commit"_s, u"square.and.arrow.down"_s}};
    for (const auto& [name, symbol] : symbols) {
        EXPECT_EQ(header.button(name)->symbol(), symbol) << name.toStdString();
        EXPECT_TRUE(SymbolIcon::has(symbol)) << symbol.toStdString();
    }
    EXPECT_FALSE(header.isIconOnly());
    EXPECT_EQ(header.button(u"fetch"_s)->sideInset(), 8);
    EXPECT_EQ(header.button(u"merge"_s)->sideInset(), 8);
    // Push shows its count; pull has none to show.
    EXPECT_EQ(header.button(u"push"_s)->shownCount(), 2);
    EXPECT_EQ(header.button(u"pull"_s)->shownCount(), std::nullopt);

    // At 330 the names no longer fit. Buttons left with an icon alone drop their side inset from 8
    // to 6, while push keeps 8, as its count 2 still stands beside the icon.
    header.resize(330, 40);
    QApplication::processEvents();
    EXPECT_TRUE(header.isIconOnly());
    EXPECT_EQ(header.button(u"fetch"_s)->sideInset(), 6);
    EXPECT_EQ(header.button(u"pull"_s)->sideInset(), 6);
    EXPECT_EQ(header.button(u"push"_s)->sideInset(), 8);
    EXPECT_EQ(header.button(u"push"_s)->shownCount(), 2);
    EXPECT_EQ(header.button(u"merge"_s)->sideInset(), 6);
    // The row must end at least 12 points before the header's right edge, so at 330 no later than
    // 318.
    EXPECT_LE(header.actions()->geometry().right(), header.width() - 12);

    header.update(status(u"main"_s, {u"dev"_s}, 1, false), sent.requester(), false);
    QApplication::processEvents();
    EXPECT_FALSE(header.isIconOnly()); // the commit button alone fits with its name
    EXPECT_EQ(header.button(u"commit"_s)->sideInset(), 10);
    // 110 is too little even for the one commit button with its name. Its insets are 10 with the
    // name and 8 without, apart from the 8 and 6 of the others.
    header.resize(110, 40);
    QApplication::processEvents();
    EXPECT_TRUE(header.isIconOnly());
    EXPECT_EQ(header.button(u"commit"_s)->sideInset(), 8);

    // Wide again: the names come back.
    header.resize(900, 40);
    QApplication::processEvents();
    EXPECT_FALSE(header.isIconOnly());
}

TEST(VersionHeaderView, ALongBranchNameIsCutInTheMiddleAndTheActionsKeepTheirWidth)
{
    Sent sent;
    VersionHeaderView header;
    header.resize(900, 40);
    header.show();
    const QString name = u"feature/very-long-branch-name-that-goes-on-and-on-until-the-end-of-the-row-tail"_s;
    header.update(status(name, {u"main"_s}, 0, true), sent.requester(), false);
    QApplication::processEvents();
    header.resize(520, 40);
    QApplication::processEvents();
    // text() keeps the whole name; only shownTitle(), the part drawn, is shortened. The cut falls
    // in the middle, so both feature/ and -tail survive, the ends that tell long names apart.
    EXPECT_EQ(header.branchButton()->text(), name);
    EXPECT_TRUE(header.branchButton()->showsChevron());
    const QString shown = header.branchButton()->shownTitle();
    EXPECT_TRUE(shown.contains(u"…"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(u"feature/"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"-tail"_s)) << shown.toStdString();
    // The controls keep their labelled row at full width; the title gives way.
    EXPECT_FALSE(header.isIconOnly());
    EXPECT_EQ(header.actions()->width(), header.actions()->sizeHint().width());
    EXPECT_LE(header.branchButton()->geometry().right(), header.actions()->geometry().left());

    // No menu: a plain title without the chevron.
    header.update(status(u"main"_s, {}, 0, true), sent.requester(), false);
    EXPECT_FALSE(header.branchButton()->showsChevron());
    EXPECT_EQ(header.branchButton()->shownTitle(), u"main"_s);
}

TEST(VersionHeaderView, BranchNamesHoldingMarkupOrAmpersandsShowAsWritten)
{
    // Reads a tool tip as Qt would draw it: text that looks like rich text is run through an HTML
    // document, the rest is returned as it is. A tip may thus escape its markup or stay plain;
    // either way the words on the screen are compared.
    auto shown = [](const QString& tip) {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    };
    Sent sent;
    VersionHeaderView header;
    header.resize(700, 40);
    header.show();
    const QString current = u"<b>dev</b>"_s;
    const QString other = u"fix&merge"_s;
    header.update(status(current, {other}, 0, false), sent.requester(), false);
    EXPECT_EQ(shown(header.button(u"merge"_s)->toolTip()),
              u"현재 브랜치(<b>dev</b>)를 고른 브랜치에 병합하도록 세션에 요청합니다 — 실행과 충돌 판단은 "
              u"에이전트가 합니다"_s);
    EXPECT_EQ(header.branchButton()->shownTitle(), current);
    // A menu entry's ampersand is doubled so Qt draws it instead of taking it as a shortcut mark.
    EXPECT_EQ(header.branchMenu()->actions().last()->text(), u"fix&&merge"_s);
    // Neither name is a plain ref name: listed as written, but nothing can be sent, and the tip says why
    // with the name shown as written.
    EXPECT_FALSE(header.branchMenu()->actions().last()->isEnabled());
    EXPECT_EQ(shown(header.branchMenu()->actions().last()->toolTip()),
              VersionRequests::notPlainToolTip(other));
    EXPECT_EQ(shown(header.mergeMenu()->actions().last()->toolTip()),
              VersionRequests::notPlainToolTip(current));
    // trigger() is called from code, where no grey entry keeps a user off, so this checks that
    // nothing goes out that way either.
    header.branchMenu()->actions().last()->trigger();
    header.mergeMenu()->actions().last()->trigger();
    EXPECT_TRUE(sent.texts.isEmpty()) << sent.texts.join(u'\n').toStdString();
}

TEST(VersionRequests, OnlyPlainRefNamesMaySeeTheAgentsText)
{
    // Letters of other scripts count as plain, as 기능/로그인 does. The refused names hold quotes,
    // spaces, a newline or shell signs, and the empty name is refused too.
    for (const QString& name : {u"main"_s, u"feature/x-1.2_b"_s, u"기능/로그인"_s, u"v2.0"_s})
        EXPECT_TRUE(VersionRequests::isPlainRefName(name)) << name.toStdString();
    for (const QString& name : {u"$(touch${IFS}pwned)"_s, u"a;b"_s, u"x`id`"_s, u"a b"_s, u"it's"_s,
                                u"a\"b"_s, u"new\nline"_s, u"x|y"_s, u"a>b"_s, u"fix&merge"_s, QString()})
        EXPECT_FALSE(VersionRequests::isPlainRefName(name)) << name.toStdString();
    EXPECT_EQ(VersionRequests::notPlainToolTip(u"a;b"_s),
              u"브랜치 이름 a;b에 글자·숫자와 / . _ - 밖의 문자가 있어 세션에 보내지 않습니다 — 명령으로 "
              u"읽힐 수 있습니다"_s);
}

TEST(VersionHeaderView, ABranchNamedWithShellCharactersIsListedButCannotBeSent)
{
    // A remote can choose a clone's branch names.
    const QString hostile = u"$(touch${IFS}pwned)"_s;
    Sent sent;
    VersionHeaderView header;
    header.resize(900, 40);
    header.show();
    header.update(status(u"main"_s, {hostile, u"dev"_s}, 0, false), sent.requester(), false);
    for (QMenu* menu : {header.branchMenu(), header.mergeMenu()}) {
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 3);
        // QMenu shows no tool tips for its entries unless told to, and without them the reason for
        // the grey entry would stay hidden.
        EXPECT_TRUE(menu->toolTipsVisible());
        EXPECT_EQ(actions[1]->text(), hostile);
        EXPECT_FALSE(actions[1]->isEnabled());
        EXPECT_EQ(actions[1]->toolTip(), VersionRequests::notPlainToolTip(hostile));
        EXPECT_TRUE(actions[2]->isEnabled());
        actions[1]->trigger();
        actions[2]->trigger();
    }
    EXPECT_EQ(sent.texts, (QStringList{VersionRequests::switchRequest(u"dev"_s),
                                       VersionRequests::mergeRequest(u"main"_s, u"dev"_s)}));

    // On a current branch with such a name, every merge entry is off: the request would carry it too.
    sent.texts.clear();
    header.update(status(hostile, {u"dev"_s}, 0, false), sent.requester(), false);
    ASSERT_EQ(header.mergeMenu()->actions().size(), 2);
    QAction* merge = header.mergeMenu()->actions().last();
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_EQ(merge->toolTip(), VersionRequests::notPlainToolTip(hostile));
    merge->trigger();
    // Switching away to a plain branch names only that branch.
    header.branchMenu()->actions().last()->trigger();
    EXPECT_EQ(sent.texts, QStringList{VersionRequests::switchRequest(u"dev"_s)});
}

// What the header names, read from real repositories: a branch before its first commit, a HEAD that names
// a commit, and a rebase stopped on a conflict (each with a remote, so pull and push would otherwise show).
TEST(VersionHeaderView, NamesAnUnbornBranchADetachedHeadAndARebase)
{
    TempHome home;
    GitRepoBuilder::isolate(home);
    GitRepoBuilder remote(home.path() + u"/remote.git"_s, true);
    GitRepoBuilder unborn(home.path() + u"/unborn"_s);
    unborn.write(u"a.txt"_s, "a\n");
    GitRepoBuilder detached(home.path() + u"/detached"_s);
    const QString first = detached.commit(u"one"_s);
    detached.commit(u"two"_s);
    detached.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    detached.git({u"checkout"_s, u"-q"_s, first});
    GitRepoBuilder rebasing(home.path() + u"/rebasing"_s);
    // Both branches change the same line of a.txt after base, so the rebase must stop on a
    // conflict; the nonzero exit code below proves it did. git detaches HEAD while a rebase is
    // open, so the branch name login-fix cannot come from HEAD itself.
    rebasing.write(u"a.txt"_s, "base\n");
    rebasing.commit(u"base"_s);
    rebasing.git({u"remote"_s, u"add"_s, u"origin"_s, remote.path()});
    rebasing.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"login-fix"_s});
    rebasing.write(u"a.txt"_s, "fix\n");
    rebasing.commit(u"fix"_s);
    rebasing.git({u"checkout"_s, u"-q"_s, u"main"_s});
    rebasing.write(u"a.txt"_s, "main\n");
    rebasing.commit(u"main"_s);
    rebasing.git({u"checkout"_s, u"-q"_s, u"login-fix"_s});
    ASSERT_NE(rebasing.gitCode({u"rebase"_s, u"main"_s}), 0);

    struct Case {
        QString path;
        QString title;
        bool pullPush;
    };
    const Case cases[] = {
        {unborn.path(), u"main"_s, false},
        {detached.path(), u"HEAD 분리됨 · "_s + first.left(7), false},
        {rebasing.path(), u"리베이스 중 · login-fix"_s, false},
    };
    Sent sent;
    VersionHeaderView header;
    header.show();
    for (const Case& c : cases) {
        // From a branch whose menu offered a switch.
        header.update(status(u"main"_s, {u"dev"_s}, 0, true), sent.requester(), false);
        const auto loaded = GitStatusReader::loadNow(c.path, 10);
        ASSERT_TRUE(loaded) << c.path.toStdString();
        header.update(loaded, sent.requester(), false);
        EXPECT_EQ(header.branchButton()->text(), c.title);
        EXPECT_EQ(header.branchButton()->menu(), nullptr);
        EXPECT_FALSE(header.branchButton()->toolTip().contains(u"전환"_s)) << "no switch is offered";
        EXPECT_TRUE(header.branchButton()->accessibleDescription().isEmpty());
        EXPECT_EQ(header.button(u"pull"_s)->isVisible(), c.pullPush) << c.title.toStdString();
        EXPECT_EQ(header.button(u"push"_s)->isVisible(), c.pullPush) << c.title.toStdString();
        EXPECT_EQ(header.branchButton()->accessibleName(), c.title);
    }
    // The loop leaves the header on its last case, the stopped rebase; these two checks read it
    // there.
    EXPECT_TRUE(header.branchButton()->toolTip().startsWith(u"리베이스가 도중에 멈춰 있습니다"_s));
    EXPECT_TRUE(header.button(u"fetch"_s)->isVisible()) << "a detached HEAD can still fetch";
}
