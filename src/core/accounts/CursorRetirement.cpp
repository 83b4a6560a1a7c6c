/*
 * Builds the notice as one markup text: a fixed opening, a bulleted line per label, what was kept
 * and where, and the folder path.
 */
#include "CursorRetirement.h"

#include "core/text/AlertMarkup.h"

namespace CursorRetirement {

QString message(const QStringList& labels, const QString& appSupportPath)
{
    QString text =
        QStringLiteral("Vorn은 이제 Claude 하나만 구동합니다. 아래 계정은 목록에서 빠졌습니다.\n\n");
    // Without labels the whole block is skipped, its trailing blank line included, so no empty gap
    // appears in the text.
    if (!labels.isEmpty()) {
        QStringList lines;
        for (const QString& label : labels)
            lines << QStringLiteral("· ") + AlertMarkup::literal(label);
        text += lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
    }
    text += QStringLiteral("지운 것은 없습니다 — 계정 항목은 accounts.json에, API 키(");
    text += QStringLiteral("CURSOR_API_KEY_");
    text += QStringLiteral(
        "…)는 secrets.env에 그대로 있고, 대화 기록은 cursor-agent가 쓰던 ~/.cursor/ 아래에 남아 "
        "있습니다. 더 안 쓰신다면 아래 폴더에서 직접 지우셔도 됩니다.\n\n");
    text += AlertMarkup::literal(appSupportPath);
    text += QStringLiteral("\n\n이 안내는 한 번만 표시됩니다.");
    return text;
}

} // namespace CursorRetirement
