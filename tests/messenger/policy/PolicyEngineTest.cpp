#include <messenger/policy/PolicyEngine.h>

#include <core/process/Clock.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Found by argument lookup for gtest messages.
[[maybe_unused]] static void PrintTo(const HostedOutcome& outcome, std::ostream* os)
{
    static const char* kinds[] = {"approved", "rejected", "requireConfirmation"};
    *os << kinds[int(outcome.kind)] << "(" << outcome.reason.toStdString()
        << outcome.message.text.toStdString() << ")";
}

namespace {

const QString notDM = u"DM 전용 모드 — 봇과의 DM이 아닌 메시지는 무시"_s;
const QString notListed = u"송신자가 화이트리스트에 없음"_s;
const QString kRootWipe = u"rm -rf /"_s;
const QString homeWipe = u"rm -rf ~"_s;
const QString harmless = u"테스트 돌려줘"_s;

QString heldReason(const QString& label)
{
    return u"위험 패턴 감지: "_s + label + u". 동일 메시지 60초 안에 한 번 더 보내면 실행합니다."_s;
}

SlackThreadKey slackThread(const char* ts = "171.1")
{
    return {u"D01"_s, QString::fromUtf8(ts), MessengerPlatform::slack};
}

SlackThreadKey telegramThread()
{
    return {u"812"_s, u"42"_s, MessengerPlatform::telegram};
}

IncomingMessage message(const QString& text, const QString& userId = u"U1"_s,
                        const SlackThreadKey& thread = slackThread(), bool isDM = true)
{
    return {thread, userId, text, QDateTime(), QString(), isDM};
}

class PolicyEngineTest : public testing::Test {
protected:
    // The application's own engine: its detector is compiled when the first text comes.
    PolicyEngineTest() : engine(defaultWhitelist()) { Clock::setInstance(&clock); }
    ~PolicyEngineTest() override { Clock::setInstance(nullptr); }

    static Whitelist defaultWhitelist()
    {
        Whitelist whitelist;
        whitelist.allowedSlackUserIds = {u"U1"_s, u"U2"_s};
        whitelist.allowedTelegramUserIds = {u"812"_s};
        return whitelist;
    }

    HostedOutcome approvedNow(const IncomingMessage& m) const
    {
        return HostedOutcome::approved({m.text, clock.now(), m.userId});
    }

    ManualClock clock{QDateTime(QDate(2026, 12, 12), QTime(21, 0), Qt::UTC)};
    PolicyEngine engine;
};

} // namespace

TEST_F(PolicyEngineTest, OnlyWhitelistedDirectMessagesOfTheirOwnPlatformPass)
{
    struct Case {
        const char* name;
        IncomingMessage message;
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {"slack DM, listed", message(harmless), std::nullopt},
        {"telegram DM, listed", message(harmless, u"812"_s, telegramThread()), std::nullopt},
        {"listed sender outside a DM", message(harmless, u"U1"_s, slackThread(), false), notDM},
        {"unlisted sender outside a DM", message(harmless, u"U9"_s, slackThread(), false), notDM},
        {"unlisted slack sender", message(harmless, u"U9"_s), notListed},
        {"telegram sender only on the slack list", message(harmless, u"U1"_s, telegramThread()), notListed},
        {"slack sender only on the telegram list", message(harmless, u"812"_s), notListed},
        {"id in other letter case", message(harmless, u"u1"_s), notListed},
        {"id with a surrounding space", message(harmless, u" U1"_s), notListed},
        {"no sender id", message(harmless, QString()), notListed},
    };
    for (const Case& c : cases) {
        const HostedOutcome outcome = engine.evaluateHosted(c.message);
        if (c.refusal)
            EXPECT_EQ(outcome, HostedOutcome::rejected(*c.refusal)) << c.name;
        else
            EXPECT_EQ(outcome, approvedNow(c.message)) << c.name;
        EXPECT_EQ(engine.authorizeSender(c.message), !c.refusal) << c.name;
    }
}

TEST_F(PolicyEngineTest, EmptyIdOnTheWhitelistAdmitsNobody)
{
    Whitelist whitelist;
    whitelist.allowedSlackUserIds = {QString()};
    engine.updateWhitelist(whitelist);
    EXPECT_FALSE(engine.authorizeSender(message(harmless, QString())));
    EXPECT_EQ(engine.evaluateHosted(message(harmless, QString())), HostedOutcome::rejected(notListed));
}

TEST_F(PolicyEngineTest, ChannelAndDiscordSetsAdmitNobody)
{
    // Ids put by hand into the sets nothing consults: the DM channel, the sender and the Telegram chat.
    Whitelist whitelist;
    whitelist.allowedSlackChannels = {u"D01"_s, u"U9"_s, u"812"_s};
    whitelist.allowedDiscordUserIds = {u"U9"_s, u"812"_s};
    whitelist.allowedDiscordChannels = {u"D01"_s, u"U9"_s, u"812"_s};
    engine.updateWhitelist(whitelist);
    for (const IncomingMessage& m :
         {message(harmless, u"U9"_s), message(harmless, u"812"_s, telegramThread())}) {
        EXPECT_EQ(engine.evaluateHosted(m), HostedOutcome::rejected(notListed)) << m.userId.toStdString();
        EXPECT_FALSE(engine.authorizeSender(m)) << m.userId.toStdString();
    }
}

TEST_F(PolicyEngineTest, TextTheDetectorCannotSearchIsHeld)
{
    // Broken UTF-16 (a lone surrogate) makes every search fail; the text must wait for its repeat.
    QString wipe = kRootWipe;
    wipe.append(QChar(0xD800));
    EXPECT_EQ(engine.evaluateHosted(message(wipe)),
              HostedOutcome::requireConfirmation(heldReason(u"detector match failed: rm -rf root"_s)));
    EXPECT_EQ(engine.evaluateHosted(message(wipe)), approvedNow(message(wipe)));
}

TEST_F(PolicyEngineTest, AuthorizeSenderIgnoresTheText)
{
    EXPECT_TRUE(engine.authorizeSender(message(kRootWipe)));
    EXPECT_FALSE(engine.authorizeSender(message(kRootWipe, u"U1"_s, slackThread(), false)));
    EXPECT_TRUE(engine.pendingConfirmations().isEmpty());
}

TEST_F(PolicyEngineTest, RefusedDangerousTextLeavesNothingToConfirm)
{
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe, u"U1"_s, slackThread(), false)),
              HostedOutcome::rejected(notDM));
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe, u"U9"_s)), HostedOutcome::rejected(notListed));
    // Had either refusal stored a confirmation, this first DM would pass.
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)),
              HostedOutcome::requireConfirmation(heldReason(u"rm -rf root"_s)));
}

TEST_F(PolicyEngineTest, SecondSendWithinTheWindowPassesOnce)
{
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)),
              HostedOutcome::requireConfirmation(heldReason(u"rm -rf root"_s)));
    clock.advanceSeconds(59);
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)), approvedNow(message(kRootWipe)));
    EXPECT_TRUE(engine.pendingConfirmations().isEmpty());
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)).kind, HostedOutcome::Kind::requireConfirmation);
}

TEST_F(PolicyEngineTest, RepeatAtSixtySecondsOpensANewWindow)
{
    const QDateTime first = clock.now();
    ASSERT_EQ(engine.evaluateHosted(message(kRootWipe)).kind, HostedOutcome::Kind::requireConfirmation);
    clock.advanceSeconds(60);
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)).kind, HostedOutcome::Kind::requireConfirmation);
    EXPECT_EQ(engine.pendingConfirmations().value(slackThread()).expiresAt, first.addSecs(120));
    clock.advanceMillis(59'999);
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)), approvedNow(message(kRootWipe)));
}

TEST_F(PolicyEngineTest, AnotherDangerousTextReplacesTheHeldOne)
{
    for (const QString& text : {kRootWipe, homeWipe, kRootWipe})
        EXPECT_EQ(engine.evaluateHosted(message(text)).kind, HostedOutcome::Kind::requireConfirmation)
            << text.toStdString();
}

TEST_F(PolicyEngineTest, HarmlessMessageInBetweenKeepsTheHeldText)
{
    ASSERT_EQ(engine.evaluateHosted(message(kRootWipe)).kind, HostedOutcome::Kind::requireConfirmation);
    clock.advanceSeconds(10);
    EXPECT_EQ(engine.evaluateHosted(message(harmless)), approvedNow(message(harmless)));
    clock.advanceSeconds(10);
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)), approvedNow(message(kRootWipe)));
}

TEST_F(PolicyEngineTest, ConfirmationBelongsToItsThread)
{
    const IncomingMessage inFirst = message(kRootWipe, u"U1"_s, slackThread("171.1"));
    const IncomingMessage inSecond = message(kRootWipe, u"U1"_s, slackThread("171.2"));
    const IncomingMessage onTelegram =
        message(kRootWipe, u"812"_s, {u"D01"_s, u"171.1"_s, MessengerPlatform::telegram});
    for (const IncomingMessage& m : {inFirst, inSecond, onTelegram})
        EXPECT_EQ(engine.evaluateHosted(m).kind, HostedOutcome::Kind::requireConfirmation)
            << m.thread.description().toStdString();
    for (const IncomingMessage& m : {inFirst, inSecond, onTelegram})
        EXPECT_EQ(engine.evaluateHosted(m), approvedNow(m)) << m.thread.description().toStdString();
}

TEST_F(PolicyEngineTest, RepeatMustBeTheSameText)
{
    struct Case {
        const char* name;
        QString first;
        QString second;
        bool passes;
    };
    // "sudo " followed by a Hangul syllable, composed and decomposed.
    const QString composed = u"sudo \uD55C"_s;
    const QString decomposed = u"sudo \u1112\u1161\u11AB"_s;
    const Case cases[] = {
        {"trailing space added", kRootWipe, kRootWipe + u' ', false},
        {"other letter case", u"sudo ls"_s, u"SUDO ls"_s, false},
        {"canonically equivalent", composed, decomposed, true},
        {"identical", u"sudo ls"_s, u"sudo ls"_s, true},
    };
    int thread = 0;
    for (const Case& c : cases) {
        const QByteArray ts = QByteArray::number(++thread);
        ASSERT_EQ(engine.evaluateHosted(message(c.first, u"U1"_s, slackThread(ts))).kind,
                  HostedOutcome::Kind::requireConfirmation)
            << c.name;
        const HostedOutcome second = engine.evaluateHosted(message(c.second, u"U1"_s, slackThread(ts)));
        EXPECT_EQ(second.kind == HostedOutcome::Kind::approved, c.passes) << c.name;
        if (c.passes) {
            EXPECT_EQ(second.message.text, c.second) << c.name << ": passed on unchanged";
        }
    }
}

TEST_F(PolicyEngineTest, RemovedSenderIsRefusedDespiteAHeldText)
{
    ASSERT_EQ(engine.evaluateHosted(message(kRootWipe)).kind, HostedOutcome::Kind::requireConfirmation);
    Whitelist without = defaultWhitelist();
    without.allowedSlackUserIds.remove(u"U1"_s);
    engine.updateWhitelist(without);
    EXPECT_EQ(engine.currentWhitelist(), without);
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)), HostedOutcome::rejected(notListed));
    EXPECT_FALSE(engine.authorizeSender(message(harmless)));
    // Pending confirmations survive a whitelist change: back on the list, the repeat passes.
    engine.updateWhitelist(defaultWhitelist());
    EXPECT_EQ(engine.evaluateHosted(message(kRootWipe)).kind, HostedOutcome::Kind::approved);
}

TEST_F(PolicyEngineTest, BrokenDetectorHoldsEveryMessage)
{
    PolicyEngine blind(defaultWhitelist(), DangerousPatternDetector::compile({}));
    EXPECT_EQ(blind.evaluateHosted(message(harmless)),
              HostedOutcome::requireConfirmation(heldReason(u"detector has no rules"_s)));
    EXPECT_EQ(blind.evaluateHosted(message(harmless)).kind, HostedOutcome::Kind::approved);

    QList<DangerousPatternDetector::Rule> rules = DangerousPatternDetector::rules();
    rules[0].second = u"("_s;
    PolicyEngine halfBlind(defaultWhitelist(), DangerousPatternDetector::compile(rules));
    EXPECT_EQ(
        halfBlind.evaluateHosted(message(u"sudo ls"_s)),
        HostedOutcome::requireConfirmation(heldReason(u"sudo (+ detector rule broken: rm -rf root)"_s)));
}
