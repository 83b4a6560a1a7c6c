#include "RuntimeFixture.h"

#include <core/accounts/AccountsFile.h>
#include <runtime/DocumentBoxRetirement.h>

#include "support/Wait.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct FolderCase {
    const char* name;
    QStringList files; // relative to the folder; a trailing "/" makes an empty folder
    QStringList links; // "link -> target" pairs, relative to the folder
    bool expected;
};

void lay(const QString& root, const FolderCase& c)
{
    for (const QString& file : c.files) {
        const QString path = root + u'/' + file;
        if (file.endsWith(u'/')) {
            QDir().mkpath(path);
            continue;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
    for (const QString& pair : c.links) {
        const QStringList parts = pair.split(u" -> "_s);
        QFile::link(parts[1], root + u'/' + parts[0]);
    }
}

void writeAccounts(const RuntimeFixture& f, const QList<AIAccount>& accounts)
{
    f.writeState(u"accounts.json"_s, QJsonDocument(AccountsFile{accounts, std::nullopt}.toJson()).toJson());
}

const QString documentLinePrefix = u"info\t문서함 철수 안내 예약: "_s;

} // namespace

TEST(DocumentBoxRetirement, OnlyAVisibleRegularFileCounts)
{
    const QList<FolderCase> cases = {
        {"missing folder", {}, {}, false},
        {"empty folder", {u"./"_s}, {}, false},
        {"hidden files only", {u".DS_Store"_s, u"sub/.keep"_s}, {}, false},
        {"empty subfolders", {u"a/b/"_s}, {}, false},
        {"file in a subfolder", {u"a/b/note.md"_s}, {}, true},
        {"ordinary file in a hidden folder", {u".box/note.md"_s}, {}, true},
        {"link to a file outside", {u"./"_s}, {u"note.md -> /etc/hostname"_s}, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString root = home.path() + u"/documents"_s;
        lay(root, c);
        EXPECT_EQ(DocumentBoxRetirement::hasAnyFiles(root), c.expected);
    }
    TempHome home;
    EXPECT_FALSE(DocumentBoxRetirement::hasAnyFiles(home.writeFile(u"documents"_s, "a file, not a folder")));
}

TEST(RetirementNotice, BothNoticesAreDueAtOneStartDocumentBoxFirst)
{
    RuntimeFixture f;
    f.writeState(u"documents/2024/plan.md"_s, "old plan");
    writeAccounts(f, {{u"c1"_s, u"cursor"_s, u"커서 1"_s, {}, {}},
                      {u"live"_s, u"claude"_s, u"기본"_s, {}, {}},
                      {u"c2"_s, u"cursor"_s, u"커서 2"_s, {}, {}}});
    Runtime& runtime = f.make();
    EXPECT_FALSE(runtime.documentBoxNoticePath());

    runtime.start();
    // The old folder is walked off the main thread; both notices follow that walk.
    ASSERT_TRUE(TestWait::until([&] {
        return f.auditLines().size() == RuntimeFixture::plainStartLines().size() + 2;
    })) << f.auditLines().join(u'\n').toStdString();

    const QString folder = f.statePath(u"documents"_s);
    EXPECT_EQ(runtime.documentBoxNoticePath(), folder);
    EXPECT_EQ(runtime.cursorRetirementLabels(), (QStringList{u"커서 1"_s, u"커서 2"_s}));
    const QStringList lines = f.auditLines();
    const qsizetype start = RuntimeFixture::plainStartLines().size();
    ASSERT_EQ(lines.size(), start + 2);
    EXPECT_EQ(lines.mid(0, start), RuntimeFixture::plainStartLines());
    EXPECT_EQ(lines[start], documentLinePrefix + folder);
    EXPECT_EQ(lines[start + 1], u"info\tCursor 철수 안내 예약: 계정 2건(목록에서 제외 · 파일 보존)"_s);
}

TEST(RetirementNotice, AShownFlagKeepsEachNoticeQuiet)
{
    for (const bool documentShown : {true, false}) {
        SCOPED_TRACE(documentShown);
        RuntimeFixture f;
        f.writeState(u"documents/plan.md"_s, "old plan");
        writeAccounts(f, {{u"c1"_s, u"cursor"_s, u"커서"_s, {}, {}}});
        f.preferences->setBoolean(documentShown ? u"drovik.documentBox.retirementNoticeShown"_s
                                                : u"drovik.cursor.retirementNoticeShown"_s,
                                  true);
        Runtime& runtime = f.make();
        runtime.start();
        ASSERT_TRUE(TestWait::until(
            [&] { return f.auditLines().size() == RuntimeFixture::plainStartLines().size() + 1; }));
        TestWait::spin(100);
        EXPECT_EQ(runtime.documentBoxNoticePath().has_value(), !documentShown);
        EXPECT_EQ(runtime.cursorRetirementLabels().isEmpty(), !documentShown);
        EXPECT_EQ(f.auditLines().size(), RuntimeFixture::plainStartLines().size() + 1);
    }
}

TEST(RetirementNotice, NothingRetiredGivesNoNotice)
{
    RuntimeFixture f;
    f.writeState(u"documents/.DS_Store"_s, "");
    writeAccounts(f, {{u"live"_s, u"claude"_s, u"기본"_s, {}, {}}});
    Runtime& runtime = f.make();
    runtime.start();
    // The old folder is walked on the pool; the notices would follow its answer.
    ASSERT_TRUE(TestWait::poolIdle());
    EXPECT_FALSE(runtime.documentBoxNoticePath());
    EXPECT_TRUE(runtime.cursorRetirementLabels().isEmpty());
    EXPECT_EQ(f.auditLines(), RuntimeFixture::plainStartLines());
}
