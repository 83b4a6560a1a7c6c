/*
 * Builds the notice in two steps: make condenses both rule lists through UnsupervisedToolDenylist,
 * and text words the stored result. The second sentence is present in either branch, so the text
 * is never empty; the first needs at least one global rule.
 */
#include "GlobalAllowNotice.h"

#include "UnsupervisedToolDenylist.h"

GlobalAllowNotice GlobalAllowNotice::make(const QStringList& globalRules, const QStringList& runAllowed,
                                          const QString& settingsPath)
{
    // The total counts rules but the list holds tool names: "Bash(ls)", "Bash(pwd)" and "Read"
    // give a total of 3 and just Bash as opened.
    return GlobalAllowNotice{static_cast<int>(globalRules.size()),
                             UnsupervisedToolDenylist::openedByGlobalAllow(globalRules),
                             UnsupervisedToolDenylist::denied(runAllowed), settingsPath};
}

QString GlobalAllowNotice::text() const
{
    const QString separator = QStringLiteral(" · ");
    QStringList sentences;
    if (totalRules >= 1) {
        QString first = QStringLiteral("전역 ") + settingsPath + QStringLiteral("이 도구 ") +
                        QString::number(totalRules) + QStringLiteral("건을 미리 허용합니다 — ");
        if (!opensUnsupervisedTools.isEmpty())
            first += QStringLiteral("그중 ") + opensUnsupervisedTools.join(separator) +
                     QStringLiteral("가 열려 있습니다.");
        else
            first += QStringLiteral("셸·네트워크 도구는 그중에 없습니다.");
        sentences << first;
    }
    // The list is empty when the run's own rules name Bash, WebFetch and WebSearch; naming Bash
    // alone leaves the other two listed as cut off.
    if (!deniedThisRun.isEmpty())
        sentences << QStringLiteral("사람이 없는 회차라 ") + deniedThisRun.join(separator) +
                         QStringLiteral("는 앱이 끊습니다.") +
                         QStringLiteral(" 필요하면 아래 '허용 도구'에 적어 되열 수 있습니다.");
    else
        sentences << QStringLiteral(
            "이 회차는 아래 '허용 도구'가 셋 다 되열어 두었습니다 — 전역 허용이 그대로 얹힙니다.");
    return sentences.join(QLatin1Char(' '));
}
