// The Slack and Telegram panes: what they show for the controller's token flags and switches, and what
// their buttons write.

#include "MessengerUiFixture.h"

#include <core/storage/StateFileWriter.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/messenger/MessengerTokenRow.h>
#include <ui/messenger/SlackConnectWizardView.h>
#include <ui/messenger/SlackSettingsView.h>
#include <ui/messenger/TelegramSettingsView.h>

#include "support/Wait.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QByteArray slackTokens = "SLACK_BOT_TOKEN=xoxb-stored\nSLACK_APP_TOKEN=xapp-stored\n";

QStringList shownActions(MessengerSettingsPane& pane)
{
    QStringList out;
    for (QPushButton* b : {pane.saveReconnectButton(), pane.connectButton(), pane.reconnectButton(),
                           pane.disconnectButton(), pane.clearButton()})
        if (b->isVisibleTo(&pane))
            out.append(b->text().replace(u"&&"_s, u"&"_s));
    return out;
}

} // namespace

TEST(MessengerSettingsPane, SlackWithoutTokensOffersTheWizardAndNoActionUntilExpanded)
{
    MessengerUiFixture f("SLACK_BOT_TOKEN=xoxb-only\n");
    SlackSettingsView pane(&f.runtime->messengerBridge());
    pane.resize(560, 420);
    pane.show();
    EXPECT_TRUE(pane.needsSetup());
    EXPECT_TRUE(pane.callout()->isVisibleTo(&pane));
    EXPECT_EQ(shownActions(pane), QStringList());
    QStringList chips;
    for (QWidget* chip : pane.header()->chips())
        chips.append(chip->accessibleName());
    EXPECT_EQ(chips, (QStringList{u"Bot 토큰 설정됨"_s, u"App 토큰 없음"_s}));
    MessengerUiFixture::snapshot(&pane, u"slack-pane-setup"_s);

    QTest::mouseClick(pane.advancedToggle(), Qt::LeftButton);
    EXPECT_EQ(shownActions(pane), (QStringList{u"저장 & 연결"_s, u"Clear tokens"_s}));
    ASSERT_EQ(pane.tokenRows().size(), 2);
    EXPECT_EQ(pane.tokenRows()[0]->field()->placeholderText(), u"Bot Token (xoxb-)"_s);
    EXPECT_EQ(pane.tokenRows()[0]->statusSymbol()->toolTip(), u"현재 값이 저장되어 있음"_s);
    EXPECT_EQ(pane.tokenRows()[1]->statusSymbol()->toolTip(), u"아직 저장된 값 없음"_s);
    EXPECT_EQ(pane.tokenRows()[0]->field()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(pane.tokenRows()[0]->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(pane.tokenRows()[0]->field()->echoMode(), QLineEdit::Normal);
    MessengerUiFixture::snapshot(&pane, u"slack-pane-advanced"_s);

    QTest::mouseClick(pane.startWizardButton(), Qt::LeftButton);
    ASSERT_NE(qobject_cast<SlackConnectWizardView*>(pane.wizard()), nullptr);
    EXPECT_TRUE(pane.wizard()->isVisible());
    pane.wizard()->reject();
}

TEST(MessengerSettingsPane, SaveTrimsBlanksKeepsEmptyFieldsAndSwitchesSlackBackOn)
{
    MessengerUiFixture f(slackTokens + "VORN_SLACK_DISABLED=1\n");
    SlackSettingsView pane(&f.runtime->messengerBridge());
    pane.show();
    EXPECT_EQ(pane.header()->stateText(), u"꺼짐"_s);
    pane.setShowAdvanced(true);
    QTest::keyClicks(pane.tokenRows()[0]->field(), u" \txoxb-new\t "_s);
    QTest::mouseClick(pane.saveReconnectButton(), Qt::LeftButton);
    // Connecting until Slack greets the socket with the new token.
    EXPECT_EQ(pane.header()->stateText(), u"연결 중…"_s);
    EXPECT_EQ(f.secret(u"SLACK_BOT_TOKEN"_s), u"xoxb-new"_s);
    EXPECT_EQ(f.secret(u"SLACK_APP_TOKEN"_s), u"xapp-stored"_s);
    EXPECT_EQ(f.secret(u"VORN_SLACK_DISABLED"_s), std::nullopt);
    EXPECT_TRUE(pane.tokenRows()[0]->value().isEmpty());
    ASSERT_TRUE(TestWait::until([&] { return f.runtime->messengerBridge().slackConnected(); }));
    EXPECT_EQ(pane.header()->stateText(), u"연결됨"_s);
    EXPECT_TRUE(pane.saveReconnectButton()->isEnabled());
}

TEST(MessengerSettingsPane, DisconnectAndConnectWriteTheOffSwitchAndSwapTheRow)
{
    MessengerUiFixture f(slackTokens);
    f.runtime->messengerBridge().reconnectSlack();
    ASSERT_TRUE(TestWait::until([&] { return f.runtime->messengerBridge().slackConnected(); }));
    SlackSettingsView pane(&f.runtime->messengerBridge());
    pane.show();
    EXPECT_FALSE(pane.callout()->isVisibleTo(&pane));
    EXPECT_EQ(shownActions(pane), (QStringList{u"Reconnect"_s, u"Disconnect"_s, u"Clear tokens"_s}));
    MessengerUiFixture::snapshot(&pane, u"slack-pane-connected"_s);
    QTest::mouseClick(pane.disconnectButton(), Qt::LeftButton);
    EXPECT_EQ(f.secret(u"VORN_SLACK_DISABLED"_s), u"1"_s);
    EXPECT_EQ(pane.header()->stateText(), u"꺼짐"_s);
    EXPECT_EQ(shownActions(pane), (QStringList{u"Connect"_s, u"Clear tokens"_s}));
    QTest::mouseClick(pane.connectButton(), Qt::LeftButton);
    EXPECT_EQ(f.secret(u"VORN_SLACK_DISABLED"_s), std::nullopt);
    EXPECT_EQ(shownActions(pane), (QStringList{u"Reconnect"_s, u"Disconnect"_s, u"Clear tokens"_s}));

    pane.setShowAdvanced(true);
    EXPECT_EQ(shownActions(pane), (QStringList{u"저장 & 연결"_s, u"Clear tokens"_s}));
    QTest::keyClicks(pane.tokenRows()[1]->field(), u"typed"_s);
    QTest::mouseClick(pane.clearButton(), Qt::LeftButton);
    EXPECT_EQ(f.secret(u"SLACK_BOT_TOKEN"_s), std::nullopt);
    EXPECT_FALSE(f.runtime->messengerBridge().slackConnected());
    EXPECT_TRUE(pane.callout()->isVisibleTo(&pane));
    EXPECT_EQ(pane.tokenRows()[1]->value(), u"typed"_s);
}

TEST(MessengerSettingsPane, TelegramPaneCarriesOneTokenAndTheDefaultBadgeOnlyWhenBothAreConnected)
{
    MessengerUiFixture f(slackTokens + "TELEGRAM_BOT_TOKEN=777:stored\n");
    f.runtime->messengerBridge().setPreferredMessenger(MessengerPlatform::telegram);
    f.runtime->messengerBridge().reconnectTelegram();
    {
        TelegramSettingsView pane(&f.runtime->messengerBridge());
        EXPECT_EQ(pane.header()->defaultBadge(), nullptr); // Slack is not connected
    }
    f.runtime->messengerBridge().reconnectSlack();
    ASSERT_TRUE(TestWait::until([&] {
        return f.runtime->messengerBridge().slackConnected() &&
               f.runtime->messengerBridge().telegramConnected();
    }));
    TelegramSettingsView pane(&f.runtime->messengerBridge());
    pane.resize(560, 420);
    pane.show();
    ASSERT_NE(pane.header()->defaultBadge(), nullptr);
    EXPECT_EQ(pane.tokenRows().size(), 1);
    EXPECT_EQ(pane.clearButton()->text(), u"Clear token"_s);
    MessengerUiFixture::snapshot(&pane, u"telegram-pane-connected"_s);
    SlackSettingsView slackPane(&f.runtime->messengerBridge());
    EXPECT_EQ(slackPane.header()->defaultBadge(), nullptr);

    QTest::mouseClick(pane.disconnectButton(), Qt::LeftButton);
    EXPECT_EQ(f.secret(u"VORN_TELEGRAM_DISABLED"_s), u"1"_s);
    EXPECT_FALSE(f.runtime->messengerBridge().telegramConnected());
    EXPECT_EQ(pane.header()->stateText(), u"꺼짐"_s);
    pane.setShowAdvanced(true);
    QTest::keyClicks(pane.tokenRows()[0]->field(), u"   "_s);
    QTest::mouseClick(pane.saveReconnectButton(), Qt::LeftButton);
    EXPECT_EQ(f.secret(u"TELEGRAM_BOT_TOKEN"_s), u"777:stored"_s);
    EXPECT_EQ(f.secret(u"VORN_TELEGRAM_DISABLED"_s), std::nullopt);
    EXPECT_TRUE(TestWait::until([&] { return f.runtime->messengerBridge().telegramConnected(); }));
}

TEST(MessengerSettingsPane, EachStoredTokenNamesTheSecretsFileItIsReadFrom)
{
    MessengerUiFixture f("SLACK_BOT_TOKEN=xoxb-only\n");
    const QString own = QFileInfo(f.statePath(u"secrets.env"_s)).absoluteFilePath();
    SlackSettingsView pane(&f.runtime->messengerBridge());
    pane.resize(560, 420);
    pane.show();
    // Only the stored token has a source; the text never holds a token's value.
    EXPECT_TRUE(pane.tokenSources()->isVisibleTo(&pane));
    EXPECT_EQ(pane.tokenSources()->toolTip(), u"Bot 토큰 출처: "_s + own);
    EXPECT_FALSE(pane.tokenSources()->text().contains(u"xoxb-only"_s));
    EXPECT_EQ(pane.tokenSources()->textFormat(), Qt::PlainText);
    MessengerUiFixture::snapshot(&pane, u"slack-pane-token-source"_s);

    pane.setShowAdvanced(true);
    QTest::keyClicks(pane.tokenRows()[1]->field(), u"xapp-typed"_s);
    QTest::mouseClick(pane.saveReconnectButton(), Qt::LeftButton);
    EXPECT_EQ(pane.tokenSources()->toolTip(), u"Bot 토큰 출처: "_s + own + u"\nApp 토큰 출처: "_s + own);

    QTest::mouseClick(pane.clearButton(), Qt::LeftButton);
    EXPECT_FALSE(pane.tokenSources()->isVisibleTo(&pane));

    TelegramSettingsView telegram(&f.runtime->messengerBridge());
    EXPECT_FALSE(telegram.tokenSources()->isVisibleTo(&telegram));
}

TEST(MessengerSettingsPane, ARefusedTokenIsShownAsRefusedWithWhatToDoNotAsConnected)
{
    struct Case {
        const char* name;
        const char* shot;
        bool slack;
        // The Slack method that refuses its token.
        QString refusingMethod;
        // The bot token typed by hand and saved; empty: the stored tokens are connected again.
        QString typedBotToken;
        QString problem;
        QStringList chips;
        // The token row whose stored value was refused.
        int refusedRow;
    };
    const QList<Case> cases{
        {"slack bot token typed by hand",
         "slack-pane-refused-bot-token",
         true,
         u"auth.test"_s,
         u"xoxb-wrong"_s,
         u"Slack이 Bot Token을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Slack API error: invalid_auth)"_s,
         {u"Bot 토큰 거부됨"_s, u"App 토큰 설정됨"_s},
         0},
        {"slack app-level token",
         "slack-pane-refused",
         true,
         u"apps.connections.open"_s,
         {},
         u"Slack이 App-Level Token을 받아들이지 않았어요. Slack 앱 설정에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(apps.connections.open failed: invalid_auth)"_s,
         {u"Bot 토큰 설정됨"_s, u"App 토큰 거부됨"_s},
         1},
        {"telegram",
         "telegram-pane-refused",
         false,
         {},
         {},
         u"Telegram이 봇 토큰을 받아들이지 않았어요. @BotFather에서 토큰을 다시 복사해 넣거나 새로 "
         u"발급하세요. "
         u"(Telegram API error: Unauthorized)"_s,
         {u"Bot 토큰 거부됨"_s},
         0},
    };
    for (const Case& c : cases) {
        MessengerUiFixture f(c.slack ? slackTokens : QByteArray("TELEGRAM_BOT_TOKEN=777:revoked\n"));
        const QByteArray unauthorized = R"({"ok":false,"error_code":401,"description":"Unauthorized"})";
        if (c.slack)
            f.slack.script(c.refusingMethod, R"({"ok":false,"error":"invalid_auth"})");
        f.telegram.answerNext(u"getMe"_s, 401, unauthorized);
        f.telegram.answerEveryPoll(401, unauthorized);
        std::unique_ptr<MessengerSettingsPane> pane;
        if (c.slack)
            pane = std::make_unique<SlackSettingsView>(&f.runtime->messengerBridge());
        else
            pane = std::make_unique<TelegramSettingsView>(&f.runtime->messengerBridge());
        pane->resize(560, 460);
        pane->show();
        if (c.typedBotToken.isEmpty()) {
            c.slack ? f.runtime->messengerBridge().reconnectSlack()
                    : f.runtime->messengerBridge().reconnectTelegram();
        } else {
            QTest::mouseClick(pane->advancedToggle(), Qt::LeftButton);
            QTest::keyClicks(pane->tokenRows()[0]->field(), c.typedBotToken);
            QTest::mouseClick(pane->saveReconnectButton(), Qt::LeftButton);
            QTest::mouseClick(pane->advancedToggle(), Qt::LeftButton);
        }
        EXPECT_EQ(pane->header()->stateText(), u"연결 중…"_s) << c.name;
        EXPECT_FALSE(pane->problem()->isVisibleTo(pane.get())) << c.name;
        ASSERT_TRUE(TestWait::until([&] { return pane->header()->stateText() == u"토큰 거부됨"_s; }))
            << c.name;
        EXPECT_TRUE(pane->problem()->isVisibleTo(pane.get())) << c.name;
        EXPECT_EQ(pane->problem()->text(), c.problem) << c.name;
        // Connect again is offered, not Reconnect and Disconnect of a running connection.
        EXPECT_EQ(shownActions(*pane),
                  (QStringList{u"Connect"_s, c.slack ? u"Clear tokens"_s : u"Clear token"_s}))
            << c.name;
        // The refused token is no success, in the header or by its field; the other one stays as stored.
        QStringList chips;
        for (QWidget* chip : pane->header()->chips())
            chips.append(chip->accessibleName());
        EXPECT_EQ(chips, c.chips) << c.name;
        QTest::mouseClick(pane->advancedToggle(), Qt::LeftButton);
        for (int row = 0; row < pane->tokenRows().size(); ++row)
            EXPECT_EQ(pane->tokenRows()[row]->statusSymbol()->toolTip(),
                      row == c.refusedRow ? u"저장된 값이 거부됨"_s : u"현재 값이 저장되어 있음"_s)
                << c.name << ' ' << row;
        EXPECT_FALSE(pane->tokenRows()[c.refusedRow]->statusSymbol()->symbol().startsWith(u"checkmark"_s))
            << c.name;
        MessengerUiFixture::snapshot(pane.get(), QString::fromLatin1(c.shot));
    }
}

// A save that cannot reach the secrets file (here a folder stands where the file should be) keeps what was
// typed in every field, so the tokens need not be pasted again.
TEST(MessengerSettingsPane, AFailedSaveKeepsTheTypedTokens)
{
    for (const bool slack : {true, false}) {
        SCOPED_TRACE(slack ? "slack" : "telegram");
        MessengerUiFixture f;
        ASSERT_TRUE(QFile::remove(f.statePath(u"secrets.env"_s)));
        ASSERT_TRUE(QDir().mkpath(f.statePath(u"secrets.env"_s) + u"/blocked"_s));
        std::unique_ptr<MessengerSettingsPane> pane;
        if (slack)
            pane = std::make_unique<SlackSettingsView>(&f.runtime->messengerBridge());
        else
            pane = std::make_unique<TelegramSettingsView>(&f.runtime->messengerBridge());
        pane->show();
        QTest::mouseClick(pane->advancedToggle(), Qt::LeftButton);
        const QStringList typed = slack ? QStringList{u"xoxb-typed-by-hand"_s, u"xapp-typed-by-hand"_s}
                                        : QStringList{u"777:typed"_s};
        ASSERT_EQ(pane->tokenRows().size(), typed.size());
        for (qsizetype i = 0; i < typed.size(); ++i)
            QTest::keyClicks(pane->tokenRows()[i]->field(), typed[i]);

        QTest::mouseClick(pane->saveReconnectButton(), Qt::LeftButton);
        ASSERT_TRUE(TestWait::stateWritten());

        // Audit lines are appended off the main thread.
        StateFileWriter::waitForPath(f.statePath(u"audit.log"_s), TestWait::defaultTimeoutMs);
        const QString audit = QString::fromUtf8(TempHome::readFile(f.statePath(u"audit.log"_s)));
        EXPECT_TRUE(audit.contains(slack ? u"secrets save failed (Slack tokens): "_s
                                         : u"secrets save failed (Telegram token): "_s))
            << audit.toStdString();
        for (qsizetype i = 0; i < typed.size(); ++i)
            EXPECT_EQ(pane->tokenRows()[i]->value(), typed[i]);
        EXPECT_TRUE(pane->saveReconnectButton()->isEnabled());
    }
}
