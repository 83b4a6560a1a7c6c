#include <core/text/KoreanParticle.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using KoreanParticle::Particle;

namespace {

struct Case {
    QString word;
    // 로/으로, 를/을, 가/이, 는/은 after the word.
    QString ro, reul, ga, neun;
};

} // namespace

TEST(KoreanParticle, FollowsHowTheWordEnds)
{
    const Case cases[] = {
        // Hangul: a vowel, a final ㄹ (로, but 을/이/은), any other final consonant.
        {u"회사 계정"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"기본 계정"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"개인"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"서버"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"파일"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"한국어"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"읽기 전용"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        // Closing quotes, brackets, spaces and a folder's slash are not read.
        {u"‘회사’"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"계정(보조)"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"“메일” "_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"/home/u/문서/"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        // Numbers as read in Korean: 일, 이, 삼, 육, 칠, 팔, 십, 백, 천, 만, 영.
        {u"WEB-001"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"2"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"3"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"v1.6"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"7"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"1.2.8"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"9"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"10"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"0"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        // Latin: an acronym by its letters' names, a word as it is spoken.
        {u"API"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"URL"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"PR"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"VM"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"web"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"main"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"Telegram"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"Slack"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"git"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"schedules.json"_s, u"으로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"api"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"Claude"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"server"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"test"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"README.md"_s, u"로"_s, u"를"_s, u"가"_s, u"는"_s},
        {u"mail"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        {u"google"_s, u"로"_s, u"을"_s, u"이"_s, u"은"_s},
        // Nothing to tell by: both forms.
        {u"🚀"_s, u"(으)로"_s, u"을(를)"_s, u"이(가)"_s, u"은(는)"_s},
        {u"東京"_s, u"(으)로"_s, u"을(를)"_s, u"이(가)"_s, u"은(는)"_s},
        {QString(), u"(으)로"_s, u"을(를)"_s, u"이(가)"_s, u"은(는)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        EXPECT_EQ(KoreanParticle::after(c.word, Particle::ro), c.ro);
        EXPECT_EQ(KoreanParticle::after(c.word, Particle::reul), c.reul);
        EXPECT_EQ(KoreanParticle::after(c.word, Particle::ga), c.ga);
        EXPECT_EQ(KoreanParticle::after(c.word, Particle::neun), c.neun);
    }
}

TEST(KoreanParticle, JoinsTheParticleToTheWord)
{
    EXPECT_EQ(KoreanParticle::join(u"회사 계정"_s, Particle::ro), u"회사 계정으로"_s);
    EXPECT_EQ(KoreanParticle::join(u"기본"_s, Particle::ro), u"기본으로"_s);
    EXPECT_EQ(KoreanParticle::join(u"‘web’"_s, Particle::reul), u"‘web’을"_s);
}
