// The preferences file is edited line by line but must stay what QSettings itself would have written: every
// case is done both ways, QSettings on a file of its own, and the bytes compared.

#include <core/prefs/SettingsText.h>

#include "support/TempHome.h"

#include <QDate>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct Step {
    QString key;
    std::optional<QVariant> value; // none removes
};

// What QSettings writes for `steps` done on a file holding `start`.
QByteArray throughQSettings(const QString& path, const QByteArray& start, const QList<Step>& steps)
{
    QFile::remove(path);
    if (!start.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(start) != start.size())
            return "cannot write the start";
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const Step& step : steps) {
            if (step.value)
                settings.setValue(step.key, *step.value);
            else
                settings.remove(step.key);
        }
    }
    return TempHome::readFile(path);
}

// Every key QSettings reads from `text`, with its value.
QVariantMap readByQSettings(const QString& path, const QByteArray& text)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {{u"failed"_s, u"cannot write the text"_s}};
    file.close();
    QSettings settings(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

QByteArray throughSettingsText(const QByteArray& start, const QList<Step>& steps)
{
    QByteArray text = start;
    for (const Step& step : steps) {
        const auto next = SettingsText::withValue(text, step.key, step.value);
        if (!next)
            return "failed: " + next.error().toUtf8();
        text = *next;
    }
    return text;
}

} // namespace

// Each key and value alone in a new file.
TEST(SettingsText, KeysAndValuesAreWrittenAsQSettingsWritesThem)
{
    TempHome home;
    const QList<Step> cases{
        {u"plain"_s, u"hello"_s},
        {u"drovik.issues.folder.%2Fhome%2F%EC%9E%91"_s, u"issues"_s},
        {u"space key"_s, u"x"_s},
        {u"uni.작업"_s, u"x"_s},
        {u"del\x7f"_s, u"x"_s},
        {u"lead"_s, u" lead"_s},
        {u"trail"_s, u"trail "_s},
        {u"separators"_s, u"a;b,c=d"_s},
        {u"quote"_s, u"say \"hi\" \\ back"_s},
        {u"controls"_s, u"a\nb\tc\rd\x01"
                        "b\x1b"
                        "z"_s},
        {u"korean"_s, u"한국어 답변"_s},
        {u"at"_s, u"@foo"_s},
        {u"nul"_s, QString(u"a\0b"_s)},
        {u"empty"_s, u""_s},
        {u"bool"_s, true},
        {u"integer"_s, qint64(-320)},
        {u"number"_s, 0.25},
        {u"third"_s, 1.0 / 3},
        {u"one"_s, QStringList{u"a"_s}},
        {u"many"_s, QStringList{u"a"_s, u"b, c"_s, u"@x"_s, u" y"_s}},
        {u"none"_s, QStringList{}},
        {u"bytes"_s, QByteArray("ab\0c\xe9", 5)},
        {u"invalid"_s, QVariant()},
        {u"group/inner"_s, u"x"_s},
        {u"General/inner"_s, u"x"_s},
    };
    for (const Step& step : cases) {
        SCOPED_TRACE(step.key.toStdString());
        const QByteArray expected = throughQSettings(home.path() + u"/one.conf"_s, {}, {step});
        EXPECT_EQ(throughSettingsText({}, {step}).toStdString(), expected.toStdString());
        // Nothing QSettings writes is ever taken for a damaged line.
        EXPECT_EQ(SettingsText::unreadableLines(expected), QList<SettingsText::UnreadableLine>{});
    }
}

// Changes to a file QSettings wrote: a value replaced, keys added at the start, middle and end of a group, a
// new group, keys removed down to an empty group; other lines are kept.
TEST(SettingsText, ChangesToAWrittenFileMatchQSettings)
{
    TempHome home;
    const QString path = home.path() + u"/start.conf"_s;
    const QByteArray start = throughQSettings(path, {},
                                              {{u"drovik.keepAwake"_s, true},
                                               {u"issues.key"_s, u"old value"_s},
                                               {u"window/width"_s, qint64(320)},
                                               {u"window/height"_s, qint64(200)},
                                               {u"list"_s, QStringList{u"a"_s, u"b"_s}}});
    const QList<QList<Step>> cases{
        {{u"issues.key"_s, u"new, longer value"_s}},
        {{u"aaa"_s, u"first"_s}},
        {{u"f.middle"_s, u"middle"_s}},
        {{u"zzz"_s, u"last"_s}},
        {{u"window/left"_s, qint64(5)}},
        {{u"panes/detail"_s, 0.5}},
        {{u"zeta/detail"_s, 0.5}},
        {{u"issues.key"_s, std::nullopt}},
        {{u"never.there"_s, std::nullopt}},
        {{u"window/width"_s, std::nullopt}, {u"window/height"_s, std::nullopt}},
        {{u"drovik.keepAwake"_s, std::nullopt}, {u"issues.key"_s, std::nullopt}, {u"list"_s, std::nullopt}},
        {{u"list"_s, QStringList{}}, {u"list"_s, QStringList{u"c"_s}}},
    };
    for (const QList<Step>& steps : cases) {
        SCOPED_TRACE(steps.first().key.toStdString());
        const QByteArray expected = throughQSettings(home.path() + u"/edit.conf"_s, start, steps);
        EXPECT_EQ(throughSettingsText(start, steps).toStdString(), expected.toStdString());
    }
}

// A value QSettings could only store in its binary form is refused, not written in some other form.
TEST(SettingsText, AValueOfAnotherKindIsRefused)
{
    const auto result = SettingsText::withValue("[General]\na=1\n", u"rect"_s, QVariant(QRect(1, 2, 3, 4)));
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().contains(u"QRect"_s));
}

// Lines QSettings would drop, or that would swallow the lines after them, are found with the reason why;
// taken out, every other setting reads again.
TEST(SettingsText, UnreadableLinesAreFoundAndTakenOutLeavingTheRest)
{
    TempHome home;
    const struct {
        QByteArray line;
        QString reason;
    } cases[] = {
        {"junk line here", u"‘이름=값’ 꼴이 아닙니다"_s},
        {"ju\"nk", u"따옴표(\")가 닫히지 않았습니다"_s},
        {"key=\"unterminated", u"따옴표(\")가 닫히지 않았습니다"_s},
        {"carried=on\\", u"줄 끝의 \\ 때문에 다음 줄과 이어집니다"_s},
        {" =value", u"‘=’ 앞에 이름이 없습니다"_s},
        {"bin\xff\xfe=\x80", u"글자로 읽을 수 없는 바이트가 들어 있습니다"_s},
        {"bell=\x07", u"글자로 읽을 수 없는 바이트가 들어 있습니다"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QByteArray text = "[General]\nfirst=1\n" + c.line +
                                "\nsecond=2\n; a comment\n# a note\n"
                                "quoted=\"a;b\"\n\n[window]\nwidth=320\n";
        EXPECT_EQ(SettingsText::unreadableLines(text), (QList<SettingsText::UnreadableLine>{{3, c.reason}}));
        const QByteArray mended = SettingsText::withoutLines(text, {3});
        EXPECT_EQ(mended, QByteArray("[General]\nfirst=1\nsecond=2\n; a comment\n# a note\nquoted=\"a;b\"\n\n"
                                     "[window]\nwidth=320\n"));
        const QString path = home.path() + u"/mended.conf"_s;
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mended);
        file.close();
        QSettings read(path, QSettings::IniFormat);
        EXPECT_EQ(read.value(u"second"_s).toString(), u"2"_s);
        EXPECT_EQ(read.value(u"quoted"_s).toString(), u"a;b"_s);
        EXPECT_EQ(read.value(u"window/width"_s).toString(), u"320"_s);
    }
}

// Lines QSettings reads as they stand, however they were written by hand, are never taken for damaged ones,
// and a save changes the key QSettings reads there and nothing else.
TEST(SettingsText, LinesQSettingsReadsAreKeptAndSavedInPlace)
{
    TempHome home;
    const QString path = home.path() + u"/good.conf"_s;
    const struct {
        const char* what;
        QByteArray text;
        QString key; // read there before the save
        QVariant value;
        bool save = true;
    } cases[] = {
        {"separators in quotes", "[General]\nkey=\"a;b\"\nz=1\n", u"key"_s, u"a;b"_s},
        {"a typed value", "[General]\ndate=@Variant(\\0\\0\\0\\xe\\0%\\x8d\\xb1)\n", u"date"_s,
         QDate(2026, 3, 5)},
        {"an escaped backslash", "[General]\nkey=a\\\\b\n", u"key"_s, u"a\\b"_s},
        {"an empty value", "[General]\nkey=\nz=1\n", u"key"_s, u""_s},
        {"a path key and Hangul",
         "[General]\ndrovik.issues.folder.%252Fhome%252F%25EC%259E%2591=\xEC\x9E\x91\xEC\x97\x85 "
         "\xED\x8F\xB4\xEB\x8D\x94\n",
         u"drovik.issues.folder.%2Fhome%2F%EC%9E%91"_s, u"작업 폴더"_s},
        {"comments", "[General]\n; a comment\n# a note\n  ;indented\nkey=1 ; said after\n", u"key"_s, u"1"_s},
        {"groups and a sub-key", "[General]\na=1\n\n[window]\nsize\\width=320\n", u"window/size/width"_s,
         u"320"_s},
        {"spaces around", "  [ ui ]  \n  width = 2 \n", u"ui/width"_s, u"2"_s},
        {"a byte-order mark", "\xEF\xBB\xBF[ui]\nwidth=1\n", u"ui/width"_s, u"1"_s},
        {"Windows line ends", "[ui]\r\nwidth=1\r\nheight=2\r\n", u"ui/width"_s, u"1"_s},
        {"old Mac line ends", "[General]\ra=1\rb=2\r", u"b"_s, u"2"_s, false},
        {"a group left open", "[General]\na=1\n[ui\nwidth=320\n", u"ui/width"_s, u"320"_s},
        {"a last line carried on", "[General]\na=1\nkey=v\\\n", u"key"_s, u"v"_s},
        {"carried onto a blank line", "[General]\nkey=v\\\n\nb=2\n", u"key"_s, u"v"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SettingsText::unreadableLines(c.text), QList<SettingsText::UnreadableLine>{});
        QVariantMap read = readByQSettings(path, c.text);
        ASSERT_EQ(read.value(c.key), c.value);
        if (!c.save)
            continue;
        const auto saved = SettingsText::withValue(c.text, c.key, u"changed"_s);
        ASSERT_TRUE(saved.has_value());
        // Changed where it stands: no line added, none taken away.
        EXPECT_EQ(saved->count('\n'), c.text.count('\n')) << saved->toStdString();
        read.insert(c.key, u"changed"_s);
        EXPECT_EQ(readByQSettings(path, *saved), read) << saved->toStdString();
    }
}
