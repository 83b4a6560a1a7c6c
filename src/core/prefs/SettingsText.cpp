#include "core/prefs/SettingsText.h"

#include <QByteArrayList>
#include <QStringList>
#include <QUtf8StringView>

#include <algorithm>

namespace SettingsText {

namespace {

bool isHexDigit(char16_t ch)
{
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// A string value: "@" starts a typed value, so a string that starts with it is marked as text.
QString stringForm(const QString& text)
{
    if (text.contains(QChar::Null))
        return QStringLiteral("@String(") + text + QLatin1Char(')');
    if (text.startsWith(QLatin1Char('@')))
        return QLatin1Char('@') + text;
    return text;
}

// Control characters escaped, quoted where a separator or an outer space would otherwise be lost. Text
// outside ASCII stays UTF-8, except in a typed value, where every byte above ASCII is escaped.
QByteArray escapedString(const QString& text)
{
    const bool asText =
        !(text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant(")));
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const auto hex = [&](char16_t ch) {
        out += "\\x" + QByteArray::number(ch, 16);
        escapeNextIfDigit = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text.at(i).unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            hex(ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && !asText)) {
                hex(ch);
            } else if (ch >= 0x80) {
                // A surrogate pair is one character.
                const bool pair =
                    QChar::isHighSurrogate(ch) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
                out += text.mid(i, pair ? 2 : 1).toUtf8();
                i += pair ? 1 : 0;
            } else {
                out += char(ch);
            }
        }
    }
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' ')))
        return '"' + out + '"';
    return out;
}

QString unescapedKey(const QByteArray& raw)
{
    QString out;
    QByteArray plain; // bytes outside escapes, decoded together as UTF-8
    const auto flush = [&] {
        out += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char ch = raw.at(i);
        if (ch == '\\') {
            plain += '/';
            continue;
        }
        if (ch == '%') {
            bool ok = false;
            if (raw.mid(i + 1, 1) == "U") {
                const uint code = raw.mid(i + 2, 4).toUInt(&ok, 16);
                if (ok && raw.mid(i + 2, 4).size() == 4) {
                    flush();
                    out += QChar(char16_t(code));
                    i += 5;
                    continue;
                }
            }
            const uint code = raw.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok && raw.mid(i + 1, 2).size() == 2) {
                flush();
                out += QChar(char16_t(code));
                i += 2;
                continue;
            }
        }
        plain += ch;
    }
    flush();
    return out;
}

// The group a "[...]" line opens: "General" is the top level, "%General" a group of that name.
QString groupOf(const QByteArray& header)
{
    if (header.compare("General", Qt::CaseInsensitive) == 0)
        return {};
    if (header == "%General")
        return QStringLiteral("General");
    return unescapedKey(header);
}

QByteArray headerOf(const QString& group)
{
    if (group.isEmpty())
        return "[General]";
    const QByteArray escaped = escapedKey(group);
    return '[' + (escaped == "General" ? QByteArray("%General") : escaped) + ']';
}

struct Line {
    QByteArray text;
    std::optional<QString> group; // a "[...]" line
    std::optional<QString> key;   // a "key=value" line
};

QByteArrayList splitLines(const QByteArray& text)
{
    QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Line `n` as QSettings reads it: a UTF-8 byte-order mark that starts the file is no part of it, nor is
// the carriage return of a Windows line end.
QByteArray readableText(const QByteArray& line, qsizetype n)
{
    const QByteArrayView mark("\xEF\xBB\xBF");
    QByteArray text = n == 0 && line.startsWith(mark) ? line.mid(mark.size()) : line;
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

// A group line's name as QSettings reads it: up to "]", or to the end of the line when the bracket was
// left open; a ";" ends the line before either.
QByteArray headerName(const QByteArray& trimmed)
{
    QByteArray name = trimmed.mid(1);
    for (const char end : {';', ']'})
        if (const qsizetype at = name.indexOf(end); at >= 0)
            name.truncate(at);
    return name.trimmed();
}

QList<Line> parse(const QByteArray& text)
{
    QList<Line> lines;
    const QByteArrayList raw = splitLines(text);
    for (qsizetype n = 0; n < raw.size(); ++n) {
        Line line{raw.at(n), std::nullopt, std::nullopt};
        const QByteArray trimmed = readableText(raw.at(n), n).trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        if (trimmed.startsWith('['))
            line.group = groupOf(headerName(trimmed));
        else if (equals > 0 && !trimmed.startsWith(';') && !trimmed.startsWith('#'))
            line.key = unescapedKey(trimmed.left(equals).trimmed());
        lines.append(line);
    }
    return lines;
}

} // namespace

QByteArray escapedKey(const QString& key)
{
    QByteArray out;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'_' || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

std::expected<QByteArray, QString> escapedValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QByteArray("@Invalid()");
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        if (list.isEmpty())
            return QByteArray("@Invalid()");
        QByteArrayList parts;
        for (const QString& each : list)
            parts << escapedString(stringForm(each));
        return parts.join(", ");
    }
    case QMetaType::QByteArray:
        return escapedString(QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) +
                             QLatin1Char(')'));
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return escapedString(stringForm(value.toString()));
    default:
        return std::unexpected(
            QStringLiteral("a value of type %1 cannot be stored").arg(QString::fromLatin1(value.typeName())));
    }
}

QList<UnreadableLine> unreadableLines(const QByteArray& text)
{
    QList<UnreadableLine> found;
    const QByteArrayList lines = splitLines(text);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = readableText(lines.at(n), n);
        const QByteArray trimmed = line.trimmed();
        const auto bad = [&](const QString& reason) { found.append({int(n + 1), reason}); };
        if (trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        // A carriage return ends a line for QSettings as a line feed does (files from old Macs).
        const bool controls = std::any_of(line.cbegin(), line.cend(), [](char c) {
            return (uchar(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7F;
        });
        if (controls || !QUtf8StringView(line).isValidUtf8()) {
            bad(QStringLiteral("글자로 읽을 수 없는 바이트가 들어 있습니다"));
            continue;
        }
        // As QSettings reads a line: a backslash takes the next character with it, quotes hold separators,
        // and a semicolon outside them starts a comment.
        bool quoted = false;
        bool continued = false;
        qsizetype equals = -1;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line.at(i);
            if (c == '\\') {
                continued = ++i >= line.size();
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';' && !quoted) {
                break;
            } else if (c == '=' && !quoted && equals < 0) {
                equals = i;
            }
        }
        const bool unnamed = equals >= 0 && line.left(equals).trimmed().isEmpty();
        // Continued onto a blank line or past the end, the line swallows nothing and reads whole.
        const bool swallows = n + 1 < lines.size() && !lines.at(n + 1).trimmed().isEmpty();
        if (continued && swallows)
            bad(QStringLiteral("줄 끝의 \\ 때문에 다음 줄과 이어집니다"));
        else if (quoted)
            bad(QStringLiteral("따옴표(\")가 닫히지 않았습니다"));
        else if (trimmed.startsWith('[') || trimmed.startsWith('#'))
            continue;
        else if (equals < 0)
            bad(QStringLiteral("‘이름=값’ 꼴이 아닙니다"));
        else if (unnamed)
            bad(QStringLiteral("‘=’ 앞에 이름이 없습니다"));
    }
    return found;
}

QByteArray withoutLines(const QByteArray& text, const QList<int>& numbers)
{
    const QByteArrayList lines = splitLines(text);
    QByteArray out;
    for (qsizetype n = 0; n < lines.size(); ++n)
        if (!numbers.contains(int(n + 1)))
            out += lines.at(n) + '\n';
    return out;
}

std::expected<QByteArray, QString> withValue(const QByteArray& text, const QString& key,
                                             const std::optional<QVariant>& value)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString group = slash < 0 ? QString() : key.left(slash);
    const QString name = slash < 0 ? key : key.mid(slash + 1);
    QByteArray entry;
    if (value) {
        const auto escaped = escapedValue(*value);
        if (!escaped)
            return std::unexpected(escaped.error());
        entry = escapedKey(name) + '=' + *escaped;
    }

    QList<Line> lines = parse(text);
    // Lines before the first "[...]" are at the top level.
    QString current;
    std::optional<qsizetype> header; // the group's first "[...]" line
    std::optional<qsizetype> firstAfter;
    std::optional<qsizetype> lastKey;
    bool found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].group) {
            current = *lines[i].group;
            if (current == group && !header)
                header = i;
            continue;
        }
        if (current != group || !lines[i].key)
            continue;
        if (*lines[i].key == name) {
            // The first takes the new value; a repeated key would shadow it.
            if (!found && value) {
                lines[i].text = entry;
                found = true;
            } else {
                lines.removeAt(i--);
            }
            continue;
        }
        lastKey = i;
        if (!firstAfter && name < *lines[i].key)
            firstAfter = i;
    }
    if (value && !found) {
        // QSettings keeps a group's keys sorted: the new key goes before the first that sorts after it.
        if (firstAfter) {
            lines.insert(*firstAfter, Line{entry, {}, {}});
        } else if (lastKey) {
            lines.insert(*lastKey + 1, Line{entry, {}, {}});
        } else if (header) {
            lines.insert(*header + 1, Line{entry, {}, {}});
        } else if (group.isEmpty()) {
            // The top level comes first, as QSettings writes it.
            const bool more = !lines.isEmpty();
            lines.insert(0, Line{headerOf(group), {}, {}});
            lines.insert(1, Line{entry, {}, {}});
            if (more && !lines[2].text.trimmed().isEmpty())
                lines.insert(2, Line{{}, {}, {}});
        } else if (const auto later = std::find_if(lines.begin(), lines.end(),
                                                   [&](const Line& line) {
                                                       return line.group && !line.group->isEmpty() &&
                                                              group < *line.group;
                                                   });
                   later != lines.end()) {
            // QSettings writes the groups in order of their names.
            const qsizetype at = later - lines.begin();
            lines.insert(at, Line{{}, {}, {}});
            lines.insert(at, Line{entry, {}, {}});
            lines.insert(at, Line{headerOf(group), {}, {}});
        } else {
            if (!lines.isEmpty() && !lines.last().text.trimmed().isEmpty())
                lines.append(Line{{}, {}, {}});
            lines.append(Line{headerOf(group), {}, {}});
            lines.append(Line{entry, {}, {}});
        }
    }
    // A group left without keys goes, header and the blank line before it, as QSettings leaves it out.
    if (!value && header) {
        qsizetype end = *header + 1;
        while (end < lines.size() && !lines[end].group && lines[end].text.trimmed().isEmpty())
            ++end;
        if (end == lines.size() || lines[end].group) {
            const qsizetype begin =
                *header > 0 && lines[*header - 1].text.trimmed().isEmpty() && end == lines.size()
                    ? *header - 1
                    : *header;
            lines.remove(begin, end - begin);
        }
    }
    QByteArray out;
    for (const Line& line : lines)
        out += line.text + '\n';
    return out;
}

} // namespace SettingsText
