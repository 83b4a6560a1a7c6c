/*
 * Drives the version panel and its header through a run of widths, fonts and failure states on one
 * realistic repository, checking facts along the way and saving pictures when a folder is asked
 * for. realisticRepo builds the history with real git commands, the panel loads it, and save grabs
 * whichever widget is being looked at. The stages build on each other: the separate header reuses
 * the status the panel loaded, and the project folder is renamed only at the end, since the panel
 * then gives up its history for a message.
 */
#include <core/prefs/Preferences.h>
#include <ui/kit/ContentUnavailableView.h>
#include <ui/version/GitGraphView.h>
#include <ui/version/VersionDetailPane.h>
#include <ui/version/VersionHeaderView.h>
#include <ui/version/VersionPanelView.h>
#include <ui/version/WorkingTreeChangesView.h>

#include "support/GitRepoBuilder.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Renders the widget as it stands, so callers wait for loading and layout first. The picture is
// written only when VORN_GALLERY_DIR names a folder, and QImage::save does not create that folder;
// without the variable the grab alone is still checked. The checks are EXPECTs, so one bad picture
// does not stop the later ones.
void save(QWidget* widget, const QString& name)
{
    const QImage picture = widget->grab().toImage();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    const QString folder = qEnvironmentVariable("VORN_GALLERY_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }
}

// git takes the author from GIT_AUTHOR_NAME ahead of its configuration, so the variable is set
// around the one commit. It belongs to the whole process, so it is put back to Tester for the
// commits that follow.
void commitAs(GitRepoBuilder& repo, const QByteArray& author, const QString& message)
{
    qputenv("GIT_AUTHOR_NAME", author);
    repo.commit(message);
    qputenv("GIT_AUTHOR_NAME", "Tester");
}

// A project with a remote two commits behind and one ahead, a merged and an unmerged branch, a tag, and
// uncommitted edits.
QString realisticRepo(const QString& root)
{
    const QString bare = root + u"/origin.git"_s;
    GitRepoBuilder origin(bare, true);
    GitRepoBuilder repo(root + u"/shop"_s);
    repo.write(u"README.md"_s, "# 쇼핑몰\n");
    commitAs(repo, "김하늘", u"프로젝트 뼈대 만들기"_s);
    repo.write(u"src/cart.ts"_s, "export const cart = [];\n");
    commitAs(repo, "이도윤", u"장바구니 모델 추가"_s);
    repo.git({u"tag"_s, u"v0.1.0"_s});
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"feature/login"_s});
    repo.write(u"src/login.ts"_s, "export function login() {}\n");
    commitAs(repo, "박서준", u"로그인 화면 초안"_s);
    repo.write(u"src/login.ts"_s, "export function login(id: string) { return id; }\n");
    commitAs(repo, "박서준", u"로그인 입력 검증"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.write(u"src/cart.ts"_s, "export const cart: string[] = [];\n");
    // This commit moves main past the point where feature/login left it, so the two have really
    // diverged. They touch different files, cart.ts and login.ts, and the merge below meets no
    // conflict.
    commitAs(repo, "이도윤", u"장바구니 타입 정리"_s);
    repo.git(
        {u"merge"_s, u"-q"_s, u"--no-ff"_s, u"-m"_s, u"Merge branch 'feature/login'"_s, u"feature/login"_s});
    repo.git({u"remote"_s, u"add"_s, u"origin"_s, bare});
    // -u records origin/main as main's upstream, which the ahead and behind counts are measured
    // against.
    repo.git({u"push"_s, u"-q"_s, u"-u"_s, u"origin"_s, u"main"_s});
    // Someone else pushes one more.
    const QString other = root + u"/other"_s;
    repo.git({u"clone"_s, u"-q"_s, bare, other});
    GitRepoBuilder clone(other);
    clone.write(u"docs/guide.md"_s, "안내\n");
    commitAs(clone, "최유나", u"사용 안내 문서"_s);
    clone.git({u"push"_s, u"-q"_s, u"origin"_s, u"main"_s});
    // Fetch alone moves origin/main to the new commit and leaves local main where it was: one
    // behind. The commit made on main further down adds the one ahead.
    repo.git({u"fetch"_s, u"-q"_s, u"origin"_s});
    repo.git({u"checkout"_s, u"-q"_s, u"-b"_s, u"fix/very-long-branch-name-for-the-crash-on-checkout"_s});
    repo.write(u"src/pay.ts"_s, "export const pay = 1;\n");
    commitAs(repo, "김하늘", u"결제 오류 고치기(아직 검토 전)"_s);
    repo.git({u"checkout"_s, u"-q"_s, u"main"_s});
    repo.write(u"src/cart.ts"_s, "export const cart: string[] = [];\nexport const total = 0;\n");
    commitAs(repo, "김하늘", u"합계 계산 추가"_s);
    repo.write(
        u"src/cart.ts"_s,
        "export const cart: string[] = [];\nexport const total = 0;\nexport function add(item: string) {\n"
        "  cart.push(item);\n}\n");
    repo.write(u"notes/todo.md"_s, "- 결제 붙이기\n");
    return repo.path();
}

} // namespace

TEST(VersionGallery, WindowWideAndNarrow)
{
    TempHome home;
    GitRepoBuilder::isolate(home);
    Preferences preferences(home.configHome() + u"/vorn/vorn.conf"_s);
    const QString root = realisticRepo(home.path());
    VersionRequester requester{u"쇼핑몰 작업"_s, false, [](const QString&) {}};
    VersionPanelView panel(root, requester, 0, std::nullopt, &preferences);
    panel.resize(900, 680);
    panel.show();
    // Six git commands on a repository with remotes and a merge: on a loaded machine of two cores they take
    // longer than a small repository's load.
    ASSERT_TRUE(TestWait::until([&] { return panel.isLoaded(); }));
    ASSERT_TRUE(panel.status());
    EXPECT_EQ(panel.status()->ahead, 1);
    EXPECT_EQ(panel.status()->behind, 1);
    ASSERT_TRUE(TestWait::laidOut(&panel));
    save(&panel, u"version-wide-history.png"_s);

    panel.setSelectedCommit(u"working-tree"_s);
    // A selected file is not enough, as its diff may not be there yet. The picture waits until the
    // path of the shown diff equals the selected one.
    ASSERT_TRUE(TestWait::until([&] {
        auto* changes = panel.findChild<WorkingTreeChangesView*>();
        return changes && changes->selection() && changes->diffPath() == changes->selection();
    }));
    ASSERT_TRUE(TestWait::laidOut(&panel));
    save(&panel, u"version-wide-working-tree.png"_s);
    EXPECT_FALSE(panel.header()->isIconOnly());

    // The window's default width, then narrower than the labelled controls need.
    panel.resize(460, 680);
    ASSERT_TRUE(TestWait::laidOut(&panel));
    save(&panel, u"version-default-working-tree.png"_s);
    // In a larger font the working tree's title runs on over its row's empty cells.
    const QFont original = QApplication::font();
    QApplication::setFont(QFont(u"DejaVu Sans"_s, 15));
    ASSERT_TRUE(TestWait::laidOut(&panel));
    save(&panel, u"version-default-working-tree-large-font.png"_s);
    QApplication::setFont(original);
    ASSERT_TRUE(TestWait::laidOut(&panel));
    panel.resize(340, 680);
    ASSERT_TRUE(TestWait::laidOut(&panel));
    save(&panel, u"version-narrow-working-tree.png"_s);
    panel.setSelectedCommit(std::nullopt);
    ASSERT_TRUE(TestWait::laidOut(&panel));
    save(&panel, u"version-narrow-history.png"_s);

    // A header narrower than its labelled controls: the icon-only row.
    VersionHeaderView header;
    header.resize(300, 40);
    header.show();
    header.update(panel.status(), requester, false);
    EXPECT_TRUE(TestWait::until([&] { return header.isIconOnly(); }));
    save(&header, u"version-header-icon-only.png"_s);

    // A clone whose remote named a branch with shell characters: listed, greyed out, not sendable.
    GitStatusReader::RepoStatus hostile = *panel.status();
    hostile.branches.prepend(u"$(touch${IFS}pwned)"_s);
    header.resize(900, 40);
    header.update(hostile, requester, false);
    // popup() returns at once; exec() would sit in its own event loop until the menu closed.
    header.branchMenu()->popup(header.mapToGlobal(QPoint(0, 40)));
    ASSERT_TRUE(TestWait::until([&] { return header.branchMenu()->isVisible(); }));
    ASSERT_TRUE(TestWait::laidOut(header.branchMenu()));
    // Entry 0 is the menu's caption, so entry 1 is the name put at the front of the list.
    EXPECT_FALSE(header.branchMenu()->actions().at(1)->isEnabled());
    save(header.branchMenu(), u"version-branch-menu-unsafe-name.png"_s);
    header.branchMenu()->hide();

    // The project folder moved away while the window is open.
    panel.resize(900, 680);
    ASSERT_TRUE(QDir().rename(root, root + u" (옮김)"_s));
    ASSERT_TRUE(TestWait::until([&] {
        auto* told = qobject_cast<ContentUnavailableView*>(panel.currentContent());
        return told && told->title() == u"프로젝트 폴더를 찾을 수 없어요"_s;
    }));
    save(&panel, u"version-project-folder-missing.png"_s);
    QDir().rename(root + u" (옮김)"_s, root);
}
