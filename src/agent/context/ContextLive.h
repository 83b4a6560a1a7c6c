#pragma once
// The context figure of a running session (from the stream) or of one reopened from its transcript.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

struct ContextLive {
    qint64 tokens = 0;
    std::optional<QString> model;
    std::optional<qint64> window;
    bool isRestored = false;

    bool operator==(const ContextLive&) const = default;

    // The model id without its bracketed suffix: "claude-opus-4-1[1m]" gives "claude-opus-4-1".
    static QString stripSuffix(const QString& model);
    // The window the CLI reported for `model`, matched exactly, then without suffixes, then the only entry.
    static std::optional<qint64> windowFor(const std::optional<QString>& model,
                                           const QMap<QString, qint64>& windows);
    // The figure at the end of a transcript, walking back to the last main-chain assistant usage; nothing
    // when a compaction comes first.
    static std::optional<ContextLive> restored(const QList<QByteArray>& transcriptLines);
};
