#include <platform/FileChooserPortal.h>

#include "support/PortalStandIn.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The answer the portal object gave, once it came.
std::shared_ptr<std::optional<FileChooserAnswer>> listen(FileChooserPortal& portal)
{
    auto heard = std::make_shared<std::optional<FileChooserAnswer>>();
    QObject::connect(&portal, &FileChooserPortal::answered,
                     [heard](const FileChooserAnswer& answer) { *heard = answer; });
    return heard;
}

std::shared_ptr<uint> probed(FileChooserPortal& portal)
{
    auto version = std::make_shared<uint>(UINT_MAX);
    portal.probe([version](uint answered) { *version = answered; });
    return version;
}

} // namespace

// Paths travel to the chooser as bytes and come back as URIs: a folder and names with quotes, spaces, a
// percent sign, a hash and Hangul reach the portal as the user would see them and come back the same.
TEST(FileChooserPortal, PathsGoAndComeBackAsTheyAre)
{
    PortalStandIn stand;
    ASSERT_EQ(stand.problem().toStdString(), "");
    const QStringList paths = {
        u"/tmp/plain/notes.txt"_s,
        u"/tmp/그 \"따옴표\"/파일.md"_s,
        u"/tmp/100% done/#1 a b.txt"_s,
        u"/tmp/back\\slash/it's.txt"_s,
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        FileChooserPortal portal;
        const auto heard = listen(portal);
        FileChooserQuestion question;
        question.kind = FileChooserQuestion::Kind::save;
        question.title = u"저장"_s;
        question.currentFolder = path.section(u'/', 0, -2);
        question.currentName = path.section(u'/', -1);
        stand.answerNext(QStringList{path});
        portal.ask(question);
        ASSERT_TRUE(TestWait::until([&] { return heard->has_value(); }));
        EXPECT_EQ((*heard)->kind, FileChooserAnswer::Kind::chosen);
        EXPECT_EQ((*heard)->paths, QStringList{path});
        const PortalStandIn::Asked& asked = stand.asked().last();
        EXPECT_EQ(asked.currentFolder(), question.currentFolder);
        EXPECT_EQ(asked.currentName(), question.currentName);
        EXPECT_TRUE(asked.options.value(u"current_folder"_s).toByteArray().endsWith('\0'))
            << "the portal reads the folder up to its zero";
    }
}

// The probe says which version of the chooser answers, and 0 where none does: no bus at all, a bus with no
// portal, a portal that does not answer within the short while.
TEST(FileChooserPortal, TheProbeSaysWhetherAndWhichChooserAnswers)
{
    const int before = std::exchange(FileChooserPortal::takesQuestionWithinMs(), 500);
    {
        PortalStandIn stand(PortalStandIn::Options{.version = 3});
        ASSERT_EQ(stand.problem().toStdString(), "");
        FileChooserPortal portal;
        const auto version = probed(portal);
        ASSERT_TRUE(TestWait::until([&] { return *version != UINT_MAX; }));
        EXPECT_EQ(*version, 3u);
    }
    {
        PortalStandIn stand(PortalStandIn::Options{.present = false});
        ASSERT_EQ(stand.problem().toStdString(), "");
        FileChooserPortal portal;
        const auto version = probed(portal);
        ASSERT_TRUE(TestWait::until([&] { return *version != UINT_MAX; }));
        EXPECT_EQ(*version, 0u);
        // A question asked anyway is said to have found no chooser.
        const auto heard = listen(portal);
        portal.ask({});
        ASSERT_TRUE(TestWait::until([&] { return heard->has_value(); }));
        EXPECT_EQ((*heard)->kind, FileChooserAnswer::Kind::unavailable);
    }
    {
        FileChooserPortal portal(
            QDBusConnection::connectToBus(u"unix:path=/nonexistent/vorn-no-bus"_s, u"vorn-no-bus"_s));
        const auto version = probed(portal);
        ASSERT_TRUE(TestWait::until([&] { return *version != UINT_MAX; }));
        EXPECT_EQ(*version, 0u);
        QDBusConnection::disconnectFromBus(u"vorn-no-bus"_s);
    }
    FileChooserPortal::takesQuestionWithinMs() = before;
}

// What the asker hears of each way a question ends. A choice is chosen; the chooser's Cancel (1) and a
// chooser left otherwise (2: the GTK backend's answer to Escape and to its window's close) are both the
// user's cancel. Only a call that fails is a failure, which vorn's own chooser takes: the portal's error
// reply (a portal that cannot show its chooser), and a portal that leaves the bus with the question out.
TEST(FileChooserPortal, OnlyAFailedCallIsAFailureAndAChooserLeftAnyWayIsACancel)
{
    using Kind = FileChooserAnswer::Kind;
    const struct {
        const char* name;
        std::function<void(PortalStandIn&)> before;
        std::function<void(PortalStandIn&)> after;
        Kind heard;
    } cases[] = {
        {"a file chosen",
         {},
         [](PortalStandIn& stand) { stand.answer(QStringList{u"/tmp/a.txt"_s}); },
         Kind::chosen},
        {"its Cancel", {}, [](PortalStandIn& stand) { stand.end(1); }, Kind::cancelled},
        {"Escape or its window's close", {}, [](PortalStandIn& stand) { stand.end(2); }, Kind::cancelled},
        {"a call the portal fails",
         [](PortalStandIn& stand) { stand.failQuestions(u"org.freedesktop.portal.Error.Failed"_s); },
         {},
         Kind::failed},
        {"the portal gone with the question out",
         {},
         [](PortalStandIn& stand) { stand.vanish(); },
         Kind::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortalStandIn stand;
        ASSERT_EQ(stand.problem().toStdString(), "");
        FileChooserPortal portal;
        const auto heard = listen(portal);
        FileChooserQuestion question;
        question.title = u"첨부할 파일"_s;
        if (c.before)
            c.before(stand);
        portal.ask(question);
        if (c.after) {
            ASSERT_TRUE(TestWait::until([&] { return stand.openQuestions() == 1; }));
            c.after(stand);
        }
        ASSERT_TRUE(TestWait::until([&] { return heard->has_value(); }));
        EXPECT_EQ(int((*heard)->kind), int(c.heard));
    }
}

// A probe that got no reply in time, as from a portal still starting, is not taken as "none there" for the
// rest of the run: the next question's probe asks again, and finds it.
TEST(FileChooserPortal, AProbeThatGotNoReplyInTimeIsAskedAgain)
{
    const int before = std::exchange(FileChooserPortal::takesQuestionWithinMs(), 300);
    {
        PortalStandIn stand(PortalStandIn::Options{.holdsVersion = true});
        ASSERT_EQ(stand.problem().toStdString(), "");
        FileChooserPortal portal;
        const auto first = probed(portal);
        ASSERT_TRUE(TestWait::until([&] { return *first != UINT_MAX; }));
        EXPECT_EQ(*first, 0u);
        stand.sayVersion();
        const auto second = probed(portal);
        ASSERT_TRUE(TestWait::until([&] { return *second != UINT_MAX; }));
        EXPECT_EQ(*second, 4u);
        EXPECT_EQ(stand.versionAsked(), 2);
    }
    FileChooserPortal::takesQuestionWithinMs() = before;
}

// A question taken back, or asked by an object that goes, closes the chooser.
TEST(FileChooserPortal, AQuestionTakenBackClosesTheChooser)
{
    PortalStandIn stand;
    ASSERT_EQ(stand.problem().toStdString(), "");
    FileChooserQuestion question;
    question.title = u"첨부할 파일"_s;
    question.multiple = true;

    auto portal = std::make_unique<FileChooserPortal>();
    const auto heard = listen(*portal);
    portal->ask(question);
    ASSERT_TRUE(TestWait::until([&] { return stand.openQuestions() == 1; }));
    portal->withdraw();
    ASSERT_TRUE(TestWait::until([&] { return stand.closed().size() == 1; }));
    EXPECT_EQ(stand.closed().first(), stand.asked().last().handle);
    EXPECT_FALSE(heard->has_value());

    portal = std::make_unique<FileChooserPortal>();
    portal->ask(question);
    ASSERT_TRUE(TestWait::until([&] { return stand.openQuestions() == 1; }));
    portal.reset();
    ASSERT_TRUE(TestWait::until([&] { return stand.closed().size() == 2; }));
    EXPECT_EQ(stand.closed().last(), stand.asked().last().handle);
}

TEST(FileChooserPortal, AnX11WindowIsNamedAsThePortalNamesIt)
{
    EXPECT_EQ(FileChooserPortal::x11Parent(0x3a0000f), u"x11:3a0000f"_s);
}
