// Edits kept aside are offered back only in the project they were kept in: two clones of one repository
// number their issues alike, and a copy from one must never be put into, or discarded from, the other.

#include <markdown/DocumentConflict.h>
#include <markdown/MarkdownDocumentModel.h>
#include <markdown/UnsavedEdits.h>
#include <ui/markdown/DocumentRescueStrip.h>

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kIssue = "# DA-001 · 로그인\n\n- [ ] 단계 1\n";
const QString kEdits = u"# DA-001 · 로그인\n\n- [ ] 단계 1\n- [ ] A에서 친 줄\n"_s;

enum class Change { none, moved, copiedElsewhere, deleted };
// How the copy's label names its project: not at all (kept before copies named their project), by its alias
// (before they named its folder too), or by its alias and folder.
enum class Named { not_, byAlias, byAliasAndFolder };

// Two projects, "a" and "b", each with the issue DA-001 at the same place in its issue folder.
struct TwoClones {
    TempHome home;
    QStringList rescue{home.path() + u"/rescue"_s};
    QString a = home.path() + u"/a"_s;
    QString b = home.path() + u"/b"_s;
    QString a2 = home.path() + u"/a2"_s;

    static QString issues(const QString& project) { return project + u"/issues"_s; }
    static QString issue(const QString& project) { return issues(project) + u"/DA-001-login.md"_s; }

    TwoClones(bool bHasTheIssue)
    {
        home.writeFile(u"a/issues/DA-001-login.md"_s, kIssue);
        if (bHasTheIssue)
            home.writeFile(u"b/issues/DA-001-login.md"_s, kIssue);
        else
            QDir().mkpath(issues(b));
    }

    UnsavedEdits::Place place(const QString& project, const QString& alias, const QStringList& others,
                              bool withFolder = true) const
    {
        QStringList folders;
        for (const QString& other : others)
            folders.append(issues(other));
        return {issues(project), u"DA-001"_s, alias, folders, withFolder ? project : QString()};
    }

    // A's edits kept aside as the close question keeps them, with a label as `named` says.
    std::optional<QString> keepAsideInA(Named named) const
    {
        MarkdownDocumentModel model(issue(a));
        model.rescueFolders = rescue;
        model.place =
            place(a, named == Named::not_ ? QString() : u"a"_s, {b}, named == Named::byAliasAndFolder);
        model.load();
        model.setText(kEdits);
        QFuture<std::optional<QString>> copy =
            model.copyAside(MarkdownDocumentModel::EvacuationReason::writeFailed);
        EXPECT_TRUE(TestWait::until([&] { return copy.isFinished(); }));
        return copy.isFinished() && copy.resultCount() > 0 ? copy.result() : std::nullopt;
    }
};

// Opens `path` as an issue pane does and says what its strip offers once it has looked.
std::optional<UnsavedEdits::Copy> offeredFor(const QString& path, const UnsavedEdits::Place& place,
                                             const QStringList& rescue, QString* said = nullptr)
{
    MarkdownDocumentModel model(path);
    model.rescueFolders = rescue;
    model.place = place;
    model.load();
    DocumentRescueStrip strip(&model);
    QSignalSpy looked(&strip, &DocumentRescueStrip::looked);
    EXPECT_TRUE(TestWait::until([&] { return !looked.isEmpty(); }));
    if (said)
        *said = strip.offerLabel()->text();
    return strip.offered();
}

} // namespace

// Each kept copy is offered where it belongs and nowhere else: in its own project at its own path, also once
// that project was removed and added again under another alias, or at the same place once that project's
// folder moved and the old path is gone; never in the other clone, not even after its own folder was
// deleted, whatever alias either goes by. A copy kept before copies named their project is offered at its
// own path, or by id and place where its path is gone and exactly one project has the issue there.
TEST(KeptEdits, AreOfferedOnlyInTheProjectTheyWereKeptIn)
{
    const Named named = Named::byAliasAndFolder, byAlias = Named::byAlias, older = Named::not_;
    const struct {
        const char* name;
        Named named;
        Change change;
        bool bHasTheIssue;
        // Opened in: "a", "b", or "a2" (project a at its folder's new place).
        const char* openIn;
        bool offered;
        // The alias the project is opened under; none: its own ("a" for a and a2, "b" for b).
        const char* openAs = nullptr;
    } cases[] = {
        {"its own issue", named, Change::none, true, "a", true},
        {"the other clone's issue of the same id and place", named, Change::none, true, "b", false},
        {"its own issue after the project folder moved", named, Change::moved, true, "a2", true},
        {"its project pointed at a copy while the old folder is still there", named, Change::copiedElsewhere,
         true, "a2", false},
        {"the other clone after its own folder was deleted", named, Change::deleted, true, "b", false},
        {"its own issue, its project added again under another alias", named, Change::none, true, "a", true,
         "c"},
        {"the other clone under another alias", named, Change::none, true, "b", false, "c"},
        {"the other clone under another alias after its own folder was deleted", named, Change::deleted, true,
         "b", false, "c"},
        {"its own issue after the project folder moved and was added again under another alias", named,
         Change::moved, true, "a2", false, "c"},
        {"a copy named by alias only, its project added again under another alias", byAlias, Change::none,
         true, "a", true, "c"},
        {"a copy named by alias only, in the other clone under another alias", byAlias, Change::deleted, true,
         "b", false, "c"},
        {"a copy named by alias only, at its own issue after the folder moved", byAlias, Change::moved, true,
         "a2", true},
        {"an older copy at its own path", older, Change::none, true, "a", true},
        {"an older copy in the other clone", older, Change::none, true, "b", false},
        {"an older copy whose folder was deleted, where one project has the issue", older, Change::deleted,
         true, "b", true},
        {"an older copy whose folder moved, while another project has the issue too", older, Change::moved,
         true, "a2", false},
        {"an older copy whose folder moved, and no other project has the issue", older, Change::moved, false,
         "a2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwoClones clones(c.bHasTheIssue);
        const std::optional<QString> copy = clones.keepAsideInA(c.named);
        ASSERT_TRUE(copy);
        switch (c.change) {
        case Change::none:
            break;
        case Change::moved:
            ASSERT_TRUE(QDir().rename(clones.a, clones.a2));
            break;
        case Change::copiedElsewhere:
            clones.home.writeFile(u"a2/issues/DA-001-login.md"_s, kIssue);
            break;
        case Change::deleted:
            ASSERT_TRUE(QDir(clones.a).removeRecursively());
            break;
        }
        const QString openIn = QString::fromLatin1(c.openIn);
        const QString project = openIn == u"a"_s ? clones.a : openIn == u"b"_s ? clones.b : clones.a2;
        const QString alias = c.openAs ? QString::fromLatin1(c.openAs) : openIn == u"b"_s ? u"b"_s : u"a"_s;
        const QStringList others = openIn == u"b"_s ? QStringList{clones.a} : QStringList{clones.b};
        QString said;
        const std::optional<UnsavedEdits::Copy> offered =
            offeredFor(TwoClones::issue(project), clones.place(project, alias, others), clones.rescue, &said);
        EXPECT_EQ(offered.has_value(), c.offered) << said.toStdString();
        if (offered) {
            EXPECT_EQ(offered->text, kEdits);
            EXPECT_EQ(offered->path, *copy);
        }
        // Whatever was offered or not, the copy itself is untouched.
        EXPECT_EQ(QString::fromUtf8(TempHome::readFile(*copy)), kEdits);
    }
}

// The offer says which project and which file the words were kept from.
TEST(KeptEdits, TheOfferNamesTheProjectAndFileTheyCameFrom)
{
    TwoClones clones(true);
    ASSERT_TRUE(clones.keepAsideInA(Named::byAliasAndFolder));
    ASSERT_TRUE(QDir().rename(clones.a, clones.a2));
    QString said;
    ASSERT_TRUE(offeredFor(TwoClones::issue(clones.a2), clones.place(clones.a2, u"a"_s, {clones.b}),
                           clones.rescue, &said));
    EXPECT_TRUE(said.contains(u"‘a’ 프로젝트의 "_s + TwoClones::issue(clones.a) + u"에서"_s))
        << said.toStdString();
}
