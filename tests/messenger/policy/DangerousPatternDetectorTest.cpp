#include <messenger/policy/DangerousPatternDetector.h>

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

TEST(DangerousPatternDetector, EveryRuleCompilesAsWritten)
{
    const DangerousPatternDetector& detector = DangerousPatternDetector::defaultDetector();
    EXPECT_TRUE(detector.failedLabels.isEmpty());
    ASSERT_EQ(detector.patterns.size(), 8);
    // The lengths catch a backslash lost or doubled in transcription.
    const int lengths[] = {39, 48, 26, 61, 26, 40, 17, 37};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(DangerousPatternDetector::rules().at(i).second.size(), lengths[i])
            << DangerousPatternDetector::rules().at(i).first.toStdString();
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
