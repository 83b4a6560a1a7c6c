/*
 * Turns the start-up report and the current gauge into a list of advice. The near-compaction hint
 * depends on the gauge alone and so appears even without a baseline. The other hints compare
 * memory files and categories from the baseline with fixed minimums, and their titles give each
 * size as a share of the baseline's used tokens.
 */
#include "ContextDietHint.h"

#include "ContextFormat.h"

#include <algorithm>
#include <cmath>

using Type = ContextDietHint::Kind::Type;

namespace {

// Inclusive minimum: a memory file of exactly 10000 tokens gets a hint.
constexpr qint64 kMemoryFileMinimum = 10000;
constexpr double kNearCompaction = 0.7;

// Ties a category name to a hint type, the smallest count worth a hint and the text to show. The
// test expects a name already in lower case, which make() provides.
struct CategoryRule {
    bool (*test)(const QString& lowercased);
    Type type;
    qint64 minimum;
    const char16_t* detail;
};

// The first matching rule wins, so the order matters: "mcp tools (deferred)" passes the first two
// tests and must be taken as deferred tools.
const CategoryRule kRules[] = {
    {[](const QString& n) { return n.contains(QLatin1String("deferred")); }, Type::deferredTools, 10000,
     u"이름만 먼저 싣는 도구 목록입니다(플러그인·claude.ai 커넥터 포함). 안 쓰는 커넥터·플러그인을 끄면 "
     u"줄어듭니다."},
    {[](const QString& n) { return n.startsWith(QLatin1String("mcp")); }, Type::mcpTools, 10000,
     u"MCP 서버의 도구 정의입니다. 이 프로젝트에서 안 쓰는 서버를 빼면 줄어듭니다."},
    {[](const QString& n) { return n == QLatin1String("skills"); }, Type::skills, 5000,
     u"스킬은 설명만 먼저 실립니다. 안 쓰는 스킬을 지우거나 설명을 짧게 하면 줄어듭니다."},
    {[](const QString& n) { return n == QLatin1String("custom agents"); }, Type::agents, 3000,
     u"서브에이전트 설명이 매 세션 실립니다. 설명을 짧게 하면 줄어듭니다."},
};

const QString kNearTitle = QStringLiteral("자동 압축이 가깝습니다");
const QString kNearRest = QStringLiteral(
    "압축되면 앞의 대화가 요약으로 바뀝니다 — 지금 직접 압축하거나, 일을 이슈 파일에 적고 새 세션으로 "
    "이어가면 요약에 맡기지 않아도 됩니다.");
const QString kMemoryDetail =
    QStringLiteral("새 세션마다 입력보다 먼저 통째로 실립니다. 자주 안 쓰는 상세를 다른 "
                   "문서로 옮기고 링크만 남기면 매 세션 그만큼 줄어듭니다.");

QString sizeTitle(const QString& name, qint64 tokens, qint64 used)
{
    return name + u' ' + ContextFormat::tokens(tokens) + QStringLiteral(" — 시작 컨텍스트의 ") +
           ContextDietHint::share(tokens, used);
}

// Trailing slashes are dropped first, so "/a/b/" gives "b"; a lone "/" is returned as it is.
QString lastPathComponent(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 || path.size() == 1 ? path : path.mid(slash + 1);
}

// Measured against the compaction point, or the window when that is unknown. With a point of
// 155000 the hint starts at 108500 used tokens and reports 46.5k left.
std::optional<ContextDietHint> nearCompaction(const ContextGauge& gauge, bool canCompact)
{
    // A baseline describes a session's start, before there is any conversation to compact.
    if (gauge.isBaseline)
        return std::nullopt;
    const std::optional<qint64> denominator = gauge.compactAt ? gauge.compactAt : gauge.window;
    if (!denominator || *denominator < 1 || double(gauge.used) / double(*denominator) < kNearCompaction)
        return std::nullopt;
    QString detail = kNearRest;
    if (gauge.compactAt) {
        // Use may already be past the compaction point; a negative rest would be printed as a
        // dash.
        const qint64 left = std::max<qint64>(0, *gauge.compactAt - gauge.used);
        detail = QStringLiteral("압축까지 ") + ContextFormat::tokens(left) + QStringLiteral(" 남았습니다. ") +
                 detail;
    }
    return ContextDietHint{ContextDietHint::Kind::nearCompaction(canCompact), kNearTitle, detail};
}

} // namespace

QString ContextDietHint::share(qint64 part, qint64 whole)
{
    // Raising the whole to 1 avoids a division by zero. 12500 of 100000 is 12.5 and shows as
    // "13%".
    const double percent = double(part) / double(std::max<qint64>(whole, 1)) * 100.0;
    return QString::number(std::llround(percent)) + u'%';
}

QList<ContextDietHint> ContextDietHint::make(const std::optional<ContextBaseline>& baseline,
                                             const std::optional<ContextGauge>& gauge, bool canCompact)
{
    QList<ContextDietHint> hints;
    if (gauge) {
        if (auto hint = nearCompaction(*gauge, canCompact))
            hints.append(*hint);
    }
    if (!baseline)
        return hints;

    QList<ContextItem> files;
    if (const auto memory = baseline->section(QStringLiteral("Memory Files"))) {
        for (const ContextItem& item : memory->items) {
            if (item.tokens >= kMemoryFileMinimum)
                files.append(item);
        }
    }
    // The stable sort keeps files of equal size in report order.
    std::stable_sort(files.begin(), files.end(),
                     [](const ContextItem& a, const ContextItem& b) { return a.tokens > b.tokens; });
    for (const ContextItem& file : files)
        hints.append({Kind::memoryFile(file.name),
                      sizeTitle(lastPathComponent(file.name), file.tokens, baseline->used), kMemoryDetail});

    for (const ContextItem& category : baseline->categories) {
        const QString lowered = category.name.toLower();
        const auto rule = std::find_if(std::begin(kRules), std::end(kRules),
                                       [&](const CategoryRule& r) { return r.test(lowered); });
        // A category below its rule's minimum gets no hint; later rules are not tried for it.
        if (rule == std::end(kRules) || category.tokens < rule->minimum)
            continue;
        hints.append({Kind::of(rule->type), sizeTitle(category.name, category.tokens, baseline->used),
                      QString::fromUtf16(rule->detail)});
    }
    return hints;
}
