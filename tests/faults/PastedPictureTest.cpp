// A picture pasted into a session's composer while the disk under the attachments folder is full: nothing
// is attached, no part of a file is left behind, and the user is told why in the session, in Korean. With
// room again, the same paste attaches.

#include "FaultRuntime.h"
#include "SmallDisk.h"

#include <agent/session/AgentSessionStore.h>
#include <agent/session/ProjectChat.h>
#include <core/projects/ProjectCatalogEntry.h>
#include <core/storage/AttachmentCache.h>
#include <ui/session/ComposerTextEditor.h>
#include <ui/session/MessageComposer.h>
#include <ui/session/SendKeyTextView.h>

#include <support/TempHome.h>
#include <support/Wait.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PastedPicture, APictureThatCannotBeSavedIsToldInTheSessionAndAttachesOnceThereIsRoom)
{
    TempHome home;
    FaultRuntime f(home.path());
    Runtime& runtime = f.make();
    const ProjectCatalogEntry web{u"web"_s, home.path() + u"/web"_s, {}, std::nullopt};
    QDir().mkpath(web.path);
    ProjectChat* chat = runtime.agentStore()->newSession(web, false);
    ASSERT_NE(chat, nullptr);
    const QString folder = AttachmentCache::directory();
    SmallDisk disk(folder, 256);
    disk.fill(0);

    QMainWindow window;
    auto* composer = new MessageComposer(&runtime.projectService(), &runtime.messengerBridge(), chat, true);
    window.setCentralWidget(composer);
    window.resize(760, 220);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A screenshot's worth of picture: more than the last free page of the disk.
    QImage picture(400, 300, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, (x * y) % 256, 255));
    QApplication::clipboard()->setImage(picture);
    SendKeyTextView* text = composer->editor()->textView();
    text->setFocus();

    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(chat->attachments().isEmpty());
    EXPECT_TRUE(text->toPlainText().isEmpty());
    const QString failure =
        u"붙여넣은 그림을 저장하지 못해 첨부하지 않았습니다 — 디스크에 남은 공간이 없습니다"_s;
    EXPECT_EQ(composer->lastAnnouncement(), failure);
    ASSERT_FALSE(chat->messages().isEmpty());
    EXPECT_EQ(chat->messages().last().role, ChatMessage::Role::activity);
    EXPECT_EQ(chat->messages().last().text, u"⚠️ "_s + failure + u" ("_s + folder + u')');
    EXPECT_TRUE(QDir(folder).entryList({u"*.png"_s}, QDir::Files).isEmpty())
        << "no part of a picture is left";

    disk.release();
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(TestWait::until([&] { return chat->attachments().size() == 1; }));
    EXPECT_TRUE(chat->attachments().first().startsWith(folder + u"/pasted-"_s));
    EXPECT_EQ(composer->lastAnnouncement(),
              u"첨부됨: "_s + QFileInfo(chat->attachments().first()).fileName());
}
