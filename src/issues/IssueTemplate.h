#pragma once
// The skeleton a new issue file starts from: the README's template block, else a layout learned from the
// folder's issues, else the built-in block; and the two text steps the new-issue sheet applies to it.

#include "IssueDocument.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace IssueTemplate {

struct Template {
    enum class Origin { readme, existing, builtin };
    QString markdown;
    Origin origin = Origin::builtin;
    bool operator==(const Template&) const = default;

    // "README 템플릿", "기존 이슈에서 배움", "앱 기본 템플릿": shown to the user as they stand.
    static QString rawValue(Origin origin);
    static std::optional<Origin> originFromRawValue(const QString& rawValue);
};

Template resolve(const std::optional<QString>& readme, const QList<IssueDocument>& existing,
                 const QString& key);
QString replaceHeading(const QString& markdown, const QString& id, const QString& title);
QString fileName(const QString& id, const QString& slugText);
// The new issue's text: the heading replaced, then each value set into the header table in key order
// (compared by code units), values without a table dropped, and a final line break.
QString render(const QString& markdown, const QString& id, const QString& title,
               const QMap<QString, QString>& values);

// Steps of `resolve`, pure.
std::optional<QString> templateFence(const QString& text);
std::optional<QString> learn(const QList<IssueDocument>& documents);
QStringList frequentOrdered(const QList<QStringList>& lists, int threshold);
std::optional<QString> headingSeparator(const QString& markdown);

} // namespace IssueTemplate
