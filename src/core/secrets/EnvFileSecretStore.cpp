#include "EnvFileSecretStore.h"

#include "core/storage/JsonStateFile.h"
#include "core/storage/StateFileWriter.h"
#include "core/text/HorizontalSpace.h"
#include "core/text/KoreanParticle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString trimBlanks(const QString& text)
{
    return HorizontalSpace::trimmed(text).toString();
}

// A line without its carriage return, so files saved with CRLF line ends read like LF files.
QString withoutCarriageReturn(const QString& line)
{
    return line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

enum class Load { Missing, Read, Unreadable };

// The file as text; `Unreadable` when it exists but cannot be read or is not valid UTF-8.
std::pair<Load, QString> loadText(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {Load::Missing, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {Load::Unreadable, {}};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError() || file.error() != QFileDevice::NoError)
        return {Load::Unreadable, {}};
    return {Load::Read, text};
}

} // namespace

EnvFileSecretStore::EnvFileSecretStore(QString url, WriteFunction write)
    : m_url(std::move(url)), m_write(std::move(write))
{}

EnvFileSecretStore::~EnvFileSecretStore() = default;

std::optional<std::pair<QString, QString>> EnvFileSecretStore::assignment(const QString& line)
{
    // A byte order mark left in the middle of a file (two files joined) is no part of the key after it.
    QStringView text(line);
    while (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    const QString trimmed = trimBlanks(withoutCarriageReturn(text.toString()));
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    QString key = trimBlanks(trimmed.left(eq));
    if (key.startsWith(QLatin1String("export ")))
        key = trimBlanks(key.mid(7));
    QString value = trimBlanks(trimmed.mid(eq + 1));
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return std::pair{key, value};
}

std::optional<QString> EnvFileSecretStore::read(const QString& key) const
{
    if (const auto unsaved = m_unsaved.constFind(key); unsaved != m_unsaved.cend())
        return unsaved->value;
    const auto [load, text] = loadText(m_url);
    if (load != Load::Read)
        return std::nullopt;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (const auto pair = assignment(line); pair && pair->first == key)
            return pair->second;
    }
    return std::nullopt;
}

bool EnvFileSecretStore::upsert(const QString& key, const std::optional<QString>& value, Saved saved) const
{
    return upsertAll({{key, value}}, std::move(saved)).has_value();
}

bool EnvFileSecretStore::settled() const
{
    return !m_writer || m_writer->settled();
}

std::expected<void, QString> EnvFileSecretStore::upsertAll(const QList<Change>& changes, Saved saved) const
{
    for (const auto& [key, value] : changes) {
        if (holdsLineBreak(key) || (value && holdsLineBreak(*value)))
            return std::unexpected(QStringLiteral("a key or value holds a line break"));
        // The line written must read back as this key, or it would set another key (a "=" or "export "
        // in it) or one that can never be read.
        const auto written = assignment(key + QLatin1Char('=') + value.value_or(QString()));
        if (!written || written->first != key)
            return std::unexpected(QStringLiteral("%1 cannot be written as a key").arg(key));
    }
    if (!m_writer)
        m_writer = std::make_unique<StateFileWriter>(m_url, JsonStateFile::Privacy::Private, m_write);
    const quint64 seq = ++m_edits;
    for (const auto& [key, value] : changes)
        m_unsaved.insert(key, {seq, value});
    // Every change not yet in the file goes with this write, oldest first, made on the file as it is then.
    QList<std::pair<quint64, Change>> ordered;
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        ordered.append({it->seq, {it.key(), it->value}});
    std::ranges::stable_sort(ordered, {}, [](const auto& each) { return each.first; });
    QList<Change> all;
    for (const auto& [order, change] : ordered)
        all.append(change);
    m_writer->write(
        [path = m_url, all]() -> std::expected<QByteArray, JsonStateFile::WriteError> {
            auto text = edited(path, all);
            if (!text)
                return std::unexpected(JsonStateFile::WriteError{text.error()});
            return *text;
        },
        [this, seq, saved = std::move(saved)](const std::optional<JsonStateFile::WriteError>& failure) {
            // A failure is told when no later change is on its way: the file shows again, whole.
            if (failure)
                m_unsaved.clear();
            else
                m_unsaved.removeIf([seq](const auto& entry) { return entry.value().seq <= seq; });
            if (saved)
                saved(failure ? std::optional(failure->message) : std::nullopt);
        });
    return {};
}

std::expected<QByteArray, QString> EnvFileSecretStore::edited(const QString& path,
                                                              const QList<Change>& changes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const auto [load, text] = loadText(path);
    if (load == Load::Unreadable)
        return std::unexpected(QStringLiteral("%1 UTF-8 글자로 읽을 수 없습니다")
                                   .arg(KoreanParticle::join(path, KoreanParticle::Particle::reul)));
    QStringList lines;
    if (load == Load::Read) {
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const auto pair = assignment(line);
            const bool changed = pair && std::any_of(changes.cbegin(), changes.cend(),
                                                     [&](const Change& c) { return c.first == pair->first; });
            if (!changed)
                lines.append(line);
        }
    }
    // The old file's trailing blank lines (and the piece after its final line feed) go before the new
    // lines are appended, so they never end up between the other keys and them.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const auto& [key, value] : changes) {
        if (!value)
            continue;
        // A key named twice takes its last value.
        lines.removeIf([&](const QString& line) {
            const auto pair = assignment(line);
            return pair && pair->first == key;
        });
        lines.append(key + QLatin1Char('=') + *value);
    }
    const QString content = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    return content.toUtf8();
}

namespace {

// The tokens in it are owner-only from the first byte on.
std::optional<QString> keepCopy(const QString& path, const QByteArray& bytes)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced || done < bytes.size()) {
        ::unlink(native.constData());
        return std::nullopt;
    }
    return path;
}

bool readableLine(QByteArrayView line)
{
    const bool controls = std::any_of(line.cbegin(), line.cend(), [](char c) {
        return (uchar(c) < 0x20 && c != '\t' && c != '\r') || c == 0x7F;
    });
    return !controls && QUtf8StringView(line).isValidUtf8();
}

} // namespace

EnvFileSecretStore::LineRepair EnvFileSecretStore::setAsideUnreadableLines() const
{
    LineRepair repair;
    QFile file(m_url);
    if (!file.open(QIODevice::ReadOnly))
        return repair;
    const QByteArray bytes = file.readAll();
    file.close();
    QByteArray kept;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (!readableLine(lines[n])) {
            repair.lines.append(int(n + 1));
            continue;
        }
        kept += lines[n];
        if (n + 1 < lines.size())
            kept += '\n';
    }
    if (repair.lines.isEmpty())
        return repair;
    repair.copy = keepCopy(JsonStateFile::asidePath(m_url), bytes);
    if (!repair.copy) {
        repair.error = QStringLiteral("사본을 남기지 못했습니다");
        return repair;
    }
    if (const auto written = JsonStateFile::commit(m_url, kept, JsonStateFile::Privacy::Private); !written)
        repair.error = written.error().message;
    return repair;
}
