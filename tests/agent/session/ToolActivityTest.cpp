/*
 * Checks how a tool call and its output become short text for display. The tables feed one call's
 * input through a key lookup to get its summary line, and pass outputs through the byte and line
 * limits, mostly right at the boundary and one step past it. The later tests finish a call, which
 * trims and clips its output, and then count several calls into one headline. Lengths are counted
 * in whole characters as a reader sees them, so no cut falls inside one.
 */
#include "agent/QtPrinters.h"

#include <agent/session/ToolActivity.h>

#include <QHash>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A missing key gives no value, while a key with an empty string gives an empty value. The summary
// treats the two differently, so the lookup must keep them apart. The map is captured by value
// because the returned function outlives the argument.
std::function<std::optional<QString>(const QString&)> fields(const QHash<QString, QString>& values)
{
    return [values](const QString& key) -> std::optional<QString> {
        const auto it = values.constFind(key);
        return it == values.constEnd() ? std::nullopt : std::optional(*it);
    };
}

ToolActivity call(const QString& name, ToolActivity::Outcome outcome)
{
    return {u"id"_s, name, name, {}, outcome, {}, {}};
}

} // namespace

TEST(ToolActivity, SummaryLineTable)
{
    const QString eighty = QString(80, u'x');
    struct Case {
        const char* what;
        QString name;
        QHash<QString, QString> input;
        QString expected;
    };
    // The emoji takes two UTF-16 units, so 81 of them are 162 units long and the cut must keep
    // 160, not 80. For the command "\n\nls -la\npwd" the leading empty lines are passed over and
    // "ls -la" is taken.
    const Case cases[] = {
        {"description outranks command",
         u"Bash"_s,
         {{u"command"_s, u"ls"_s}, {u"description"_s, u"List"_s}},
         u"Bash · List"_s},
        {"no known key", u"Bash"_s, {{u"other"_s, u"x"_s}}, u"Bash"_s},
        {"empty value counts as found",
         u"Bash"_s,
         {{u"description"_s, QString()}, {u"command"_s, u"ls"_s}},
         u"Bash · "_s},
        {"first non-empty line", u"Bash"_s, {{u"command"_s, u"\n\nls -la\npwd"_s}}, u"Bash · ls -la"_s},
        {"only line feeds stay", u"Bash"_s, {{u"command"_s, u"\n\n"_s}}, u"Bash · \n\n"_s},
        {"CR LF is no split point", u"Bash"_s, {{u"command"_s, u"a\r\nb\r\nc"_s}}, u"Bash · a\r\nb\r\nc"_s},
        {"short path", u"Read"_s, {{u"file_path"_s, u"a/b"_s}}, u"Read · a/b"_s},
        {"long path keeps two parts", u"Read"_s, {{u"file_path"_s, u"/a/b/c"_s}}, u"Read · …/b/c"_s},
        {"path key too", u"Glob"_s, {{u"path"_s, u"/Users/me/src/app/main.c"_s}}, u"Glob · …/app/main.c"_s},
        {"80 characters kept whole", u"Grep"_s, {{u"pattern"_s, eighty}}, u"Grep · "_s + eighty},
        {"81 characters cut", u"Grep"_s, {{u"pattern"_s, eighty + u"y"_s}}, u"Grep · "_s + eighty + u"…"_s},
        {"cut counts characters",
         u"Grep"_s,
         {{u"pattern"_s, u"\U0001F642"_s.repeated(81)}},
         u"Grep · "_s + u"\U0001F642"_s.repeated(80) + u"…"_s},
        {"cut path keeps its ellipsis at the end",
         u"Read"_s,
         {{u"file_path"_s, u"/a/b/"_s + QString(90, u'c')}},
         u"Read · …/b/"_s + QString(75, u'c') + u"…"_s},
        {"subject is the last key",
         u"Task"_s,
         {{u"subject"_s, u"s"_s}, {u"prompt"_s, u"p"_s}},
         u"Task · p"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolActivity::summaryLine(c.name, fields(c.input)), c.expected) << c.what;
}

TEST(ToolActivity, ClipBytesTable)
{
    const QString korean = u"한"_s.repeated(1400); // 4200 bytes
    // Each Korean syllable takes 3 bytes: 1333 of them make 3999, one more would pass 4000, and
    // the remaining 67 give the 201 bytes reported. In the last case the letter e alone would fit
    // as byte 4000, but its combining accent needs 2 more, so both are dropped as 3 bytes.
    const std::pair<QString, QString> cases[] = {
        {QString(4000, u'a'), QString(4000, u'a')},
        {QString(4001, u'a'), QString(4000, u'a') + u"\n… (이후 1바이트 생략)"_s},
        {korean, u"한"_s.repeated(1333) + u"\n… (이후 201바이트 생략)"_s},
        {QString(3999, u'a') + u"e\u0301"_s, QString(3999, u'a') + u"\n… (이후 3바이트 생략)"_s},
    };
    for (const auto& [text, clipped] : cases)
        EXPECT_EQ(ToolActivity::clipBytes(text, 4000), clipped);
}

TEST(ToolActivity, DisplayOutputCutsAt400Lines)
{
    const auto lines = [](int n) {
        QStringList l;
        for (int i = 0; i < n; ++i)
            l.append(QString::number(i % 10));
        return l.join(u'\n');
    };
    EXPECT_EQ(ToolActivity::displayOutput(lines(400)), lines(400));
    EXPECT_EQ(ToolActivity::displayOutput(lines(401)), lines(400) + u"\n… (이후 1줄 생략)"_s);
    // The closing line feed opens a 401st line that is empty, and it counts as one dropped line.
    EXPECT_EQ(ToolActivity::displayOutput(lines(400) + u"\n"_s), lines(400) + u"\n… (이후 1줄 생략)"_s);
    // CR LF line ends are single characters and do not split.
    const QString crlf = u"x\r\n"_s.repeated(500);
    // These are 1500 bytes, below the byte limit, so the text must come back unchanged.
    EXPECT_EQ(ToolActivity::displayOutput(crlf), crlf);
    // Bytes are clipped first, then lines: 3000 short lines fit 4000 bytes only in part.
    const QString many = lines(3000);
    // 3000 digits with 2999 line feeds are 5999 bytes, so the byte limit applies before the line
    // limit. The number of dropped lines is left open by checking just the start and the end.
    const QString shown = ToolActivity::displayOutput(many);
    EXPECT_TRUE(shown.startsWith(lines(400) + u"\n… (이후 "_s));
    EXPECT_TRUE(shown.endsWith(u"줄 생략)"_s));
}

TEST(ToolActivity, FinishTrimsClipsAndMarks)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    ToolActivity a = call(u"Bash"_s, ToolActivity::Outcome::running);
    // The output is trimmed before it is judged, so one of pure white space counts as no output.
    a.finish(u" \n\t \r\n"_s, false, at);
    EXPECT_EQ(a.output, std::nullopt);
    EXPECT_EQ(a.outcome, ToolActivity::Outcome::ok);
    EXPECT_EQ(a.finishedAt, at);

    // Finishing the same call again replaces the output, the outcome and the time, and a later
    // finish without output clears the earlier text.
    a.finish(u"\n  out  \n"_s, true, at.addSecs(1));
    EXPECT_EQ(a.output, u"out"_s);
    EXPECT_EQ(a.outcome, ToolActivity::Outcome::failed);
    EXPECT_EQ(a.finishedAt, at.addSecs(1));

    a.finish(QString(4001, u'z'), false, at);
    EXPECT_EQ(a.output, QString(4000, u'z') + u"\n… (이후 1바이트 생략)"_s);

    a.finish(std::nullopt, false, at);
    EXPECT_EQ(a.output, std::nullopt);
}

TEST(ToolActivity, HeadlineTable)
{
    using O = ToolActivity::Outcome;
    // Only the exact name "Bash" counts as a command, so "bash" falls under tools. Tools come
    // before commands whatever the order of the calls, a running call counts as used, and the
    // failure part appears only when something failed.
    const std::pair<QList<ToolActivity>, QString> cases[] = {
        {{}, QString()},
        {{call(u"Read"_s, O::ok)}, u"도구 1개 사용됨"_s},
        {{call(u"Bash"_s, O::ok), call(u"Bash"_s, O::failed), call(u"Read"_s, O::ok)},
         u"도구 1개 사용됨, 명령어 2개 실행함 · 실패 1개"_s},
        {{call(u"Bash"_s, O::running)}, u"명령어 1개 실행함"_s},
        {{call(u"bash"_s, O::failed), call(u"Edit"_s, O::failed)}, u"도구 2개 사용됨 · 실패 2개"_s},
    };
    for (const auto& [calls, headline] : cases)
        EXPECT_EQ(ToolActivity::headline(calls), headline);
    EXPECT_EQ(ToolActivity::failedCount({call(u"a"_s, O::failed), call(u"b"_s, O::ok)}), 1);
}

TEST(ToolActivity, OutcomeRawValues)
{
    using O = ToolActivity::Outcome;
    for (const auto& [o, raw] :
         {std::pair{O::running, u"running"_s}, {O::ok, u"ok"_s}, {O::failed, u"failed"_s}}) {
        EXPECT_EQ(ToolActivity::outcomeRawValue(o), raw);
        EXPECT_EQ(ToolActivity::outcomeFromRawValue(raw), o);
    }
    // Raw values are matched with their case, and an unknown one gives no outcome instead of a
    // default.
    EXPECT_EQ(ToolActivity::outcomeFromRawValue(u"OK"_s), std::nullopt);
}
