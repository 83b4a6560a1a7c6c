// The pure rules of the inbound road: the onboarding text and the Telegram per-chat fallback.

#include <runtime/Runtime.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(RuntimeMessengerRules, GuidanceListsAtMostSixTrimmedAliases)
{
    const QString head =
        u"👋 아직 이 대화에 활성 세션이 없어요. `!start <alias>`로 세션을 시작하세요 — 등록된 alias: "_s;
    const QString tail = u". 시작하면 이후 보내는 메시지가 그 인앱 Claude 세션으로 전달됩니다."_s;
    const QString none =
        u"👋 아직 이 대화에 활성 세션이 없어요. 먼저 Vorn 앱에서 프로젝트(폴더)를 추가한 뒤, 여기서 "
        u"`!start <alias>`로 인앱 세션을 시작하세요. 그다음부터 보내는 메시지가 그 인앱 Claude 세션으로 "
        u"전달됩니다."_s;
    struct Case {
        QStringList aliases;
        QString expected;
    };
    const QList<Case> cases = {
        {{}, none},
        {{u" \t "_s, u""_s}, none},
        {{u"  a  "_s, u""_s}, head + u"`a`"_s + tail},
        {{u"a\n"_s}, head + u"`a\n`"_s + tail},
        {{u"1"_s, u"2"_s, u" "_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s},
         head + u"`1`, `2`, `3`, `4`, `5`, `6`"_s + tail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessengerBridge::unmappedGuidanceText(c.aliases), c.expected)
            << c.aliases.join(u'|').toStdString();
}

TEST(RuntimeMessengerRules, TelegramFallbackPrefersTheRememberedThreadAndOtherwiseTheChatsOnlyOne)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid scheduled = QUuid::createUuid();
    auto tg = [](const QString& chat, const QString& root) {
        return SlackThreadKey{chat, root, MessengerPlatform::telegram};
    };
    const SlackThreadKey slackSameIds{u"42"_s, u"9"_s, MessengerPlatform::slack};
    struct Case {
        const char* name;
        QHash<SlackThreadKey, QUuid> threads;
        std::optional<SlackThreadKey> sticky;
        std::optional<InAppTarget> expected;
    };
    const QList<Case> cases = {
        {"remembered and bound",
         {{tg("42", "1"), a}, {tg("42", "2"), b}},
         tg("42", "1"),
         InAppTarget{tg("42", "1"), a}},
        {"remembered but unbound, one other",
         {{tg("42", "2"), b}},
         tg("42", "1"),
         InAppTarget{tg("42", "2"), b}},
        {"two threads, none remembered",
         {{tg("42", "1"), a}, {tg("42", "2"), b}},
         std::nullopt,
         std::nullopt},
        {"remembered is a scheduled run's",
         {{tg("42", "1"), scheduled}, {tg("42", "2"), b}},
         tg("42", "1"),
         std::nullopt},
        {"only other thread is a scheduled run's", {{tg("42", "1"), scheduled}}, std::nullopt, std::nullopt},
        {"other chats and Slack do not count",
         {{tg("43", "1"), a}, {slackSameIds, a}, {tg("42", "5"), b}},
         std::nullopt,
         InAppTarget{tg("42", "5"), b}},
        {"nothing bound", {}, tg("42", "1"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessengerBridge::telegramFallbackTarget(c.threads, u"42"_s, c.sticky, {scheduled}),
                  c.expected);
    }
}
