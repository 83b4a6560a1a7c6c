#pragma once
// The card at the top of a messenger pane: which messenger, whether it is connected, still connecting, down
// and being tried again, its token refused, switched off or not connected, whether it is the default one, and
// which of its tokens are stored. A pure view of its values.

#include <core/messaging/MessengerPlatform.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

class MessengerIdentityHeader : public QWidget {
    Q_OBJECT
public:
    struct TokenChip {
        QString label;
        bool set = false;
        // The service refused this stored token.
        bool refused = false;
        bool operator==(const TokenChip&) const = default;
    };

    // Connecting: an adapter runs but the service has not taken its token yet. Retrying: the link went
    // down and the adapter tries again, at `retryAt` while it pauses. Refused: the service did not take the
    // token.
    enum class Link { notConnected, connecting, connected, retrying, refused };

    MessengerIdentityHeader(MessengerPlatform platform, Link link, bool disabled, bool isDefault,
                            const QList<TokenChip>& tokenChips,
                            const std::optional<QDateTime>& retryAt = std::nullopt,
                            QWidget* parent = nullptr);

    // The state line's words ("연결됨", "연결 중…", "연결 끊김 — 다시 연결 중", "연결 끊김 — 오후 3:04:05에
    // 다시 연결", "토큰 거부됨", "꺼짐", "연결 안 됨").
    QString stateText() const;
    QLabel* defaultBadge() const { return m_badge; }
    // One per chip, in order; each carries its accessibility label.
    const QList<QWidget*>& chips() const { return m_chips; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_state = nullptr;
    QLabel* m_badge = nullptr;
    QList<QWidget*> m_chips;
};
