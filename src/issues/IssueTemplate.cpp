/*
 * Chooses the Markdown template for a new issue, fills it in and names its file. resolve tries a
 * fenced example in the project's README, then a skeleton learned from existing issues, then the
 * fence in the scaffold's README, then a fixed table. render writes the id and title into the
 * template's heading and then sets the field values one after another. Lines are tested in a
 * trimmed form, while the template's own text is what gets returned or edited.
 */
#include "IssueTemplate.h"

#include <algorithm>

#include "IssueScaffold.h"

#include <core/text/FileNameSlug.h>
#include <core/text/HorizontalSpace.h>

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView separators[] = {u" · ", u" — ", u" – ", u": "};

// Drops one trailing carriage return left by splitting CRLF text on '\n', then the horizontal
// space around it. The result is a view into `raw`, so it must not outlive that text.
QStringView testForm(QStringView raw)
{
    return HorizontalSpace::trimmed(raw.endsWith(u'\r') ? raw.chopped(1) : raw);
}

bool isTitleHeading(QStringView t)
{
    return t.startsWith(u"# ") && !t.startsWith(u"##");
}

bool isStatusKey(const QString& key)
{
    for (const QString& name : IssueDocument::statusKeys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

namespace IssueTemplate {

QString Template::rawValue(Origin origin)
{
    switch (origin) {
    case Origin::readme:
        return u"README 템플릿"_s;
    case Origin::existing:
        return u"기존 이슈에서 배움"_s;
    case Origin::builtin:
        break;
    }
    return u"앱 기본 템플릿"_s;
}

std::optional<Template::Origin> Template::originFromRawValue(const QString& raw)
{
    // Compares against rawValue itself, so the two directions cannot drift apart; an unfamiliar
    // text gives nullopt.
    for (Origin o : {Origin::readme, Origin::existing, Origin::builtin}) {
        if (raw == rawValue(o))
            return o;
    }
    return std::nullopt;
}

// Returns the first fenced block that looks like an issue: it needs both a "# " heading and a
// table row of two cells. Blocks failing either test are passed over.
std::optional<QString> templateFence(const QString& text)
{
    bool inFence = false;
    QStringList block;
    for (QStringView raw : QStringView(text).split(u'\n')) {
        // A line starting with three backticks toggles the state, whatever follows them, so
        // "```markdown" opens a block. A block is judged only when its closing fence arrives; one
        // left open at the end of the text is not returned.
        if (testForm(raw).startsWith(u"```")) {
            if (inFence) {
                bool heading = false;
                bool row = false;
                for (const QString& line : std::as_const(block)) {
                    const QStringView t = testForm(line);
                    heading = heading || t.startsWith(u"# ");
                    row = row || (t.startsWith(u'|') && IssueDocument::tableCells(t.toString()).size() == 2);
                }
                if (heading && row) {
                    QString joined = block.join(u'\n');
                    qsizetype begin = 0;
                    qsizetype end = joined.size();
                    // Only line breaks are cut from the two ends; indentation and inner carriage
                    // returns stay.
                    while (begin < end && (joined.at(begin) == u'\n' || joined.at(begin) == u'\r'))
                        ++begin;
                    while (end > begin && (joined.at(end - 1) == u'\n' || joined.at(end - 1) == u'\r'))
                        --end;
                    return joined.mid(begin, end - begin);
                }
            }
            block.clear();
            inFence = !inFence;
            continue;
        }
        if (inFence)
            block.append(raw.toString());
    }
    return std::nullopt;
}

// Keeps the items found in at least `threshold` lists, in order of first appearance. With [a, b],
// [b, c], [b, a] and threshold 2 the result is a, b.
QStringList frequentOrdered(const QList<QStringList>& lists, int threshold)
{
    QHash<QString, int> counts;
    QStringList order;
    for (const QStringList& list : lists) {
        QSet<QString> seen;
        for (const QString& item : list) {
            // A repeat within one list counts once, so a single document cannot lift its own item
            // over the threshold.
            if (seen.contains(item))
                continue;
            seen.insert(item);
            if (!counts.contains(item))
                order.append(item);
            ++counts[item];
        }
    }
    QStringList result;
    for (const QString& item : std::as_const(order)) {
        if (counts.value(item) >= std::max(threshold, 1))
            result.append(item);
    }
    return result;
}

// Builds a skeleton from the field keys and section titles that the existing issues share. Returns
// nullopt when no document has a filled table or no key is common enough, which lets resolve move
// on.
std::optional<QString> learn(const QList<IssueDocument>& documents)
{
    QList<QStringList> keyLists;
    bool backtickedStatus = false;
    bool statusSeen = false;
    for (const IssueDocument& doc : documents) {
        if (!doc.hasMetaTable || doc.fields.isEmpty())
            continue;
        QStringList keys;
        for (const IssueDocument::Field& field : doc.fields) {
            keys.append(field.key);
            // The first status field met decides for the whole template whether the placeholder is
            // written in backticks.
            if (!statusSeen && isStatusKey(field.key)) {
                statusSeen = true;
                backtickedStatus = field.rawValue.startsWith(u'`');
            }
        }
        keyLists.append(keys);
    }
    if (keyLists.isEmpty())
        return std::nullopt;
    // Half of the documents with a table, rounded up: 3 give 2, 4 give 2 and 5 give 3.
    const int threshold = int((keyLists.size() + 1) / 2);
    const QStringList keys = frequentOrdered(keyLists, threshold);
    if (keys.isEmpty())
        return std::nullopt;
    QList<QStringList> sectionLists;
    // Titles are gathered from all the documents, including those without a table, but are held to
    // the threshold computed above.
    for (const IssueDocument& doc : documents) {
        QStringList titles;
        for (const IssueDocument::Section& section : doc.sections)
            titles.append(section.title);
        sectionLists.append(titles);
    }
    const QStringList sections = frequentOrdered(sectionLists, threshold);

    const QString statusPlaceholder = backtickedStatus ? u"`todo`"_s : u"todo"_s;
    QStringList lines = {u"# ID · 제목"_s, QString(), u"| 항목 | 값 |"_s, u"|---|---|"_s};
    for (const QString& key : keys)
        lines.append(u"| "_s + key + u" | "_s + (isStatusKey(key) ? statusPlaceholder : u"—"_s) + u" |"_s);
    for (const QString& title : sections) {
        lines.append(QString());
        lines.append(u"## "_s + title);
    }
    return lines.join(u'\n');
}

Template resolve(const std::optional<QString>& readme, const QList<IssueDocument>& existing,
                 const QString& key)
{
    if (readme) {
        if (std::optional<QString> block = templateFence(*readme))
            return {*block, Template::Origin::readme};
    }
    if (std::optional<QString> learned = learn(existing))
        return {*learned, Template::Origin::existing};
    if (std::optional<QString> block = templateFence(IssueScaffold::readme(key)))
        return {*block, Template::Origin::builtin};
    // Reached only when the scaffold's README yields no usable fence, so resolve has a template to
    // return in every case.
    return {u"# "_s + key + u"-XXX · 제목\n\n| 항목 | 값 |\n|---|---|\n| 상태 | `todo` |\n"_s,
            Template::Origin::builtin};
}

std::optional<QString> headingSeparator(const QString& markdown)
{
    for (QStringView raw : QStringView(markdown).split(u'\n')) {
        const QStringView t = testForm(raw);
        if (!isTitleHeading(t))
            continue;
        const QStringView rest = t.mid(2);
        // Array order decides, not position in the heading: "# A-1: Fix — now" gives " — ".
        for (QStringView separator : separators) {
            if (rest.contains(separator))
                return separator.toString();
        }
        // Only the first title heading is consulted; later ones are ignored even when this one has
        // no separator.
        return std::nullopt;
    }
    return std::nullopt;
}

QString replaceHeading(const QString& markdown, const QString& id, const QString& title)
{
    QStringList lines = markdown.split(u'\n');
    // The separator is read from the heading about to be replaced, so "# ID — 제목" with id A-7 and
    // title Fix becomes "# A-7 — Fix".
    const QString heading = u"# "_s + id + headingSeparator(markdown).value_or(u" · "_s) + title;
    for (QString& line : lines) {
        if (isTitleHeading(testForm(line))) {
            // Splitting on '\n' left any carriage return on the line, so it is put back to keep
            // the line's CRLF ending.
            line = heading + (line.endsWith(u'\r') ? u"\r"_s : QString());
            return lines.join(u'\n');
        }
    }
    return heading + u"\n\n"_s + markdown;
}

QString fileName(const QString& id, const QString& slugText)
{
    // Ids come from the folder's own files and BOARD.md; the name must stay one entry of the issue folder.
    QString safeID;
    // Path separators and control characters are dropped, not replaced: "a/b-3" becomes "ab-3".
    // The id keeps its case, while the slug is lower-cased.
    safeID.reserve(id.size());
    for (QChar c : id) {
        if (c != u'/' && c != u'\\' && c.category() != QChar::Other_Control)
            safeID += c;
    }
    const QString slug = FileNameSlug::slug(slugText).toLower();
    if (slug.isEmpty())
        return safeID + u".md"_s;
    return safeID + u'-' + slug + u".md"_s;
}

QString render(const QString& markdown, const QString& id, const QString& title,
               const QMap<QString, QString>& values)
{
    QString text = replaceHeading(markdown, id, title);
    // By scalar value: UTF-16 order would put keys beyond the BMP before U+E000..U+FFFF.
    QStringList keys = values.keys();
    std::ranges::stable_sort(keys, std::ranges::less{}, [](const QString& key) { return key.toUcs4(); });
    for (const QString& key : keys) {
        // Each edit works on the text the previous one produced; when setField returns nothing,
        // that key is skipped and the text stays as it was.
        if (std::optional<QString> next = IssueDocument::setField(text, key, values.value(key), false))
            text = *next;
    }
    if (!text.endsWith(u'\n'))
        text += u'\n';
    return text;
}

} // namespace IssueTemplate
