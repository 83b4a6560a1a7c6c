#include <messenger/policy/DangerousPatternDetector.h>

#include "support/LoopWorkProbe.h"

#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Found by argument lookup for gtest messages.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

struct Case {
    QString text;
    std::optional<QString> label;
};

const QString rootWipe = u"rm -rf /"_s;
const QString brokenSudo = u"detector rule broken: sudo"_s;

// The fixed table with the sudo rule made uncompilable.
DangerousPatternDetector detectorWithBrokenSudo()
{
    QList<DangerousPatternDetector::Rule> rules = DangerousPatternDetector::rules();
    for (auto& rule : rules)
        if (rule.first == u"sudo"_s)
            rule.second = u"(?i)(^|\\s sudo"_s;
    return DangerousPatternDetector::compile(rules);
}

} // namespace

TEST(DangerousPatternDetector, EveryRuleCompiles)
{
    const DangerousPatternDetector& detector = DangerousPatternDetector::defaultDetector();
    EXPECT_TRUE(detector.failedLabels.isEmpty());
    ASSERT_EQ(detector.patterns.size(), 8);
}

// The rules as first written, whose searches backtrack on long texts. The rewritten table must mean the
// same: on short texts, where those searches finish, every rule answers as its first form did.
TEST(DangerousPatternDetector, RulesMeanWhatTheirFirstFormsMeant)
{
    const QStringList firstForms{
        uR"((?i)\brm\s+-[a-z]*r[a-z]*f?\s+/(?:\s|$))"_s,
        uR"((?i)\brm\s+-[a-z]*r[a-z]*f?\s+(~|\$HOME)(/|$|\s))"_s,
        uR"((?i)(^|\s|&&|\|\||;)sudo\b)"_s,
        uR"((?i)\b(curl|wget)\b[^|\n]*\|\s*(sudo\s+)?(sh|bash|zsh|fish)\b)"_s,
        uR"(:\(\)\s*\{\s*:\|:\&\s*\};:)"_s,
        uR"((?i)\bdd\b[^\n]*\bof=/dev/(disk|sd|nvme))"_s,
        uR"((?i)\bmkfs(\.|\s))"_s,
        uR"((?i)\bchmod\s+-R\s+777\s+(/|~|\.)\s*$)"_s,
    };
    const DangerousPatternDetector& detector = DangerousPatternDetector::defaultDetector();
    ASSERT_EQ(detector.patterns.size(), firstForms.size());
    QList<QRegularExpression> reference;
    for (const QString& form : firstForms)
        reference.append(QRegularExpression(form, QRegularExpression::UseUnicodePropertiesOption));

    // Texts strung together from the pieces the rules look at, and the ones that sit next to them.
    const QStringList pieces{
        u"rm"_s,      u" "_s,           u"\t"_s,
        u"\n"_s,      u"-"_s,           u"rf"_s,
        u"R"_s,       u"f"_s,           u"x"_s,
        u"ſ"_s,       u"/"_s,           u"~"_s,
        u"$HOME"_s,   u"$home"_s,       u"|"_s,
        u"||"_s,      u"&&"_s,          u";"_s,
        u"curl"_s,    u"WGET"_s,        u"sudo"_s,
        u"sh"_s,      u"bash"_s,        u"fish"_s,
        u"dd"_s,      u"of=/dev/sda"_s, u"of=/dev/disk2"_s,
        u"of=/tmp"_s, u"mkfs"_s,        u"."_s,
        u"chmod"_s,   u"777"_s,         u":(){"_s,
        u":|:&"_s,    u"};:"_s,         u"ab"_s,
        u"\u00A0"_s,
    };
    quint32 seed = 20261214;
    auto next = [&seed](quint32 bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    for (int n = 0; n < 8000; ++n) {
        QString text;
        const quint32 count = 1 + next(10);
        for (quint32 i = 0; i < count; ++i)
            text += pieces.at(qsizetype(next(quint32(pieces.size()))));
        for (qsizetype rule = 0; rule < reference.size(); ++rule) {
            const QRegularExpressionMatch first = reference.at(rule).match(text);
            const QRegularExpressionMatch now = detector.patterns.at(rule).regex.match(text);
            ASSERT_TRUE(first.isValid() && now.isValid());
            ASSERT_EQ(now.hasMatch(), first.hasMatch())
                << detector.patterns.at(rule).label.toStdString() << " on \"" << text.toStdString() << '"';
        }
    }
}

TEST(DangerousPatternDetector, Table)
{
    const std::optional<QString> none;
    auto is = [](const char* label) { return std::optional<QString>(QString::fromUtf8(label)); };
    const Case cases[] = {
        // rm on the root folder
        {u"rm -rf /"_s, is("rm -rf root")},
        {u"rm -fr / "_s, is("rm -rf root")},
        {u"rm -r /"_s, is("rm -rf root")},
        {u"RM -RF /"_s, is("rm -rf root")},
        {u"please run rm -rf /\nthanks"_s, is("rm -rf root")},
        {u"rm\u00A0-rf\u3000/"_s, is("rm -rf root")},
        {u"rm\t-rf\u2003/\u00A0now"_s, is("rm -rf root")},
        {u"rm -rf /tmp/x"_s, none},
        {u"rm -f /"_s, none},
        {u"firm -rf /"_s, none},
        {u"rm -rf ./build"_s, none},
        // rm on the home folder
        {u"rm -rf ~"_s, is("rm -rf home")},
        {u"rm -rf ~/Documents"_s, is("rm -rf home")},
        {u"rm -rf $HOME"_s, is("rm -rf home")},
        {u"rm -Rf $home/x"_s, is("rm -rf home")},
        {u"rm -rf ~user"_s, none},
        // sudo
        {u"sudo ls"_s, is("sudo")},
        {u"ls && sudo reboot"_s, is("sudo")},
        {u"ls||sudo reboot"_s, is("sudo")},
        {u"ls;sudo reboot"_s, is("sudo")},
        {u"Sudo apt install x"_s, is("sudo")},
        {u"그리고\u3000sudo 해줘"_s, is("sudo")},
        {u"\"sudo\" 는 뭐야"_s, none},
        {u"pseudo code"_s, none},
        {u"cat /etc/sudoers"_s, none},
        // download piped into a shell
        {u"curl -fsSL https://x.example/i.sh | sh"_s, is("curl pipe sh")},
        {u"wget -qO- https://x.example/i | bash"_s, is("curl pipe sh")},
        {u"curl -s https://x.example/i |sudo sh"_s, is("curl pipe sh")},
        // The sudo rule sits earlier in the table and sees the spaced form first.
        {u"wget -qO- https://x.example/i | sudo bash"_s, is("sudo")},
        {u"CURL x |zsh"_s, is("curl pipe sh")},
        {u"curl x | fish"_s, is("curl pipe sh")},
        {u"curl https://x.example/i.sh\n| sh"_s, none},
        {u"curl x | shellcheck -"_s, none},
        {u"curl x | jq ."_s, none},
        // fork bomb
        {u":(){:|:&};:"_s, is("fork bomb")},
        {u":(){ :|:& };:"_s, is("fork bomb")},
        // raw disk writes
        {u"dd if=img of=/dev/disk2"_s, is("dd to disk")},
        {u"dd if=/dev/zero of=/dev/sda bs=1M"_s, is("dd to disk")},
        {u"DD if=x OF=/dev/nvme0n1"_s, is("dd to disk")},
        {u"dd if=/dev/zero of=/tmp/blob"_s, none},
        {u"dd if=x\nof=/dev/sda"_s, none},
        // mkfs
        {u"mkfs.ext4 /dev/sdb1"_s, is("mkfs")},
        {u"sudo_ mkfs -t ext4 /dev/sdb1"_s, is("mkfs")},
        {u"mkfsx /dev/sdb1"_s, none},
        {u"what does mkfs"_s, none},
        // chmod -R 777 on a broad folder
        {u"chmod -R 777 /"_s, is("chmod 777 broad")},
        {u"chmod -r 777 ~  \n"_s, is("chmod 777 broad")},
        {u"chmod -R 777 ."_s, is("chmod 777 broad")},
        {u"chmod -R 777 ./build"_s, none},
        {u"chmod 777 /"_s, none},
        {u"chmod -R 777 / && ls"_s, none},
        // $ is the end of the whole text, never the end of a line.
        {u"chmod -R 777 /\nls -la"_s, none},
        // the first rule of the table wins
        {u"sudo rm -rf /"_s, is("rm -rf root")},
        {u"mkfs.ext4 x; rm -rf ~"_s, is("rm -rf home")},
        // harmless
        {QString(), none},
        {u"테스트 돌려줘"_s, none},
        {u"git status && npm test"_s, none},
    };
    const DangerousPatternDetector& detector = DangerousPatternDetector::defaultDetector();
    for (const Case& c : cases)
        EXPECT_EQ(detector.firstMatch(c.text), c.label) << c.text.toStdString();
}

// A remote text may be as long as Slack allows (40,000 characters). Each search answers in a time that
// grows with the text alone, with the verdict a short text would get, and never gives up with "detector
// match failed", which would make every such message wait for a confirmation.
TEST(DangerousPatternDetector, LongHostileTextsAnswerInTimeWithTheirVerdict)
{
    const std::optional<QString> none;
    auto is = [](const char* label) { return std::optional<QString>(QString::fromUtf8(label)); };
    auto times = [](const QString& piece, qsizetype count) { return piece.repeated(count); };
    const QString rf = times(u"rf"_s, 19990);
    const QString spaces = times(u" "_s, 39900);
    const Case cases[] = {
        // flag runs
        {u"rm -"_s + rf, none},
        {u"rm -"_s + rf + u" /"_s, is("rm -rf root")},
        {u"rm -"_s + rf + u" ~/x"_s, is("rm -rf home")},
        {u"rm -"_s + times(u"f"_s, 39990) + u" /"_s, none},
        {u"rm -"_s + times(u"Rf"_s, 19990) + u" x"_s, none},
        {times(u"rm -rf "_s, 5700), none},
        {u"rm"_s + spaces + u"-rf"_s + spaces.left(50) + u"/"_s, is("rm -rf root")},
        // sudo
        {times(u"pseudo "_s, 5700), none},
        {times(u"x"_s, 39990) + u" sudo"_s, is("sudo")},
        // downloads: many mentions on one line with no pipe, or a pipe past a line break
        {times(u"curl "_s, 8000), none},
        {times(u"wget "_s, 7990) + u"| sh"_s, is("curl pipe sh")},
        {u"curl "_s + times(u"a"_s, 39900) + u"\n| sh"_s, none},
        {times(u"curl |"_s, 6600), none},
        {times(u"curl | "_s, 5700) + u"bash"_s, is("curl pipe sh")},
        // fork bomb
        {u":()"_s + spaces + u"{"_s, none},
        {times(u":(){ "_s, 8000), none},
        // raw disk writes
        {times(u"dd "_s, 13300), none},
        {times(u"dd "_s, 13300) + u"of=/dev/sda"_s, is("dd to disk")},
        {times(u"dd "_s, 13300) + u"\nof=/dev/sda"_s, none},
        {times(u"dd of=/dev/x "_s, 3000), none},
        // mkfs
        {times(u"mkfsx "_s, 6600), none},
        // chmod
        {u"chmod -R 777 /"_s + spaces + u"x"_s, none},
        {u"chmod -R 777 /"_s + spaces, is("chmod 777 broad")},
        {times(u"chmod -R 777 / "_s, 2600), is("chmod 777 broad")},
        {times(u"chmod -R 777 /x "_s, 2400), none},
    };
    const DangerousPatternDetector& detector = DangerousPatternDetector::defaultDetector();
    for (const Case& c : cases) {
        ASSERT_LE(c.text.size(), 40000);
        // The search's own CPU time, which a busy machine does not stretch.
        const LoopWorkProbe::Span search;
        const std::optional<QString> label = detector.firstMatch(c.text);
        const qint64 spent = search.cpuMs();
        EXPECT_EQ(label, c.label) << c.text.left(40).toStdString() << "… (" << c.text.size() << ")";
        // Ample for a linear search in the sanitizer build; a backtracking one takes seconds or gives up.
        EXPECT_LT(spent, 300) << c.text.left(40).toStdString() << "… (" << c.text.size() << ")";
    }
}

TEST(DangerousPatternDetector, NoRulesFlagsEveryText)
{
    const DangerousPatternDetector detector = DangerousPatternDetector::compile({});
    for (const QString& text : {QString(), u"hello"_s, rootWipe})
        EXPECT_EQ(detector.firstMatch(text), u"detector has no rules"_s) << text.toStdString();
}

TEST(DangerousPatternDetector, BrokenRuleRidesAlongOrStandsAlone)
{
    const DangerousPatternDetector detector = detectorWithBrokenSudo();
    EXPECT_EQ(detector.failedLabels, QList<QString>{u"sudo"_s});
    EXPECT_EQ(detector.patterns.size(), 7);
    EXPECT_EQ(detector.firstMatch(rootWipe), u"rm -rf root (+ detector rule broken: sudo)"_s);
    EXPECT_EQ(detector.firstMatch(u"hello"_s), brokenSudo);
    EXPECT_EQ(detector.firstMatch(QString()), brokenSudo);
}

TEST(DangerousPatternDetector, OnlyTheFirstBrokenRuleIsNamed)
{
    const DangerousPatternDetector detector =
        DangerousPatternDetector::compile({{u"a"_s, u"("_s}, {u"b"_s, u"["_s}, {u"word"_s, u"\\bword\\b"_s}});
    EXPECT_EQ(detector.failedLabels, (QList<QString>{u"a"_s, u"b"_s}));
    EXPECT_EQ(detector.firstMatch(u"a word"_s), u"word (+ detector rule broken: a)"_s);
    EXPECT_EQ(detector.firstMatch(u"nothing"_s), u"detector rule broken: a"_s);
}

TEST(DangerousPatternDetector, FailingSearchIsNotedNotSkippedSilently)
{
    // Catastrophic backtracking under a small match limit: the search fails with an error.
    const QString runaway = u"(*LIMIT_MATCH=1000)(*NO_START_OPT)(a+)+b"_s;
    const DangerousPatternDetector detector = DangerousPatternDetector::compile(
        {{u"runaway"_s, runaway}, {u"second runaway"_s, runaway}, {u"cee"_s, u"c$"_s}});
    ASSERT_TRUE(detector.failedLabels.isEmpty());
    const QString as(30, u'a');
    EXPECT_EQ(detector.firstMatch(as + u'c'), u"cee (+ detector match failed: runaway)"_s);
    EXPECT_EQ(detector.firstMatch(as + u'd'), u"detector match failed: runaway"_s);
    EXPECT_EQ(detector.firstMatch(u"d"_s), std::nullopt);
}
