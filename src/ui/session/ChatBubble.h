#pragma once
// One message of a session's timeline: the user's own text with its attached files on the right, an agent
// reply across the width (a spinner until text arrives, plain text while it streams, rendered markdown once
// complete, clipped red text for an error), a one-line activity note, or the tool calls of one step.

#include "ToolActivityRowState.h"

#include <agent/session/ChatMessage.h>

#include <QUrl>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;
class ToolActivityRow;

class ChatBubble : public QWidget {
    Q_OBJECT
public:
    using LinkHandler = std::function<void(const QUrl&)>;

    // Which view shows the message; a bubble keeps its inner view while this stays the same.
    enum class Piece { user, activity, tools, spinner, streamingText, errorText, reply };

    explicit ChatBubble(QWidget* parent = nullptr);

    // Nothing is redrawn when the message and the presence of a link handler are unchanged.
    void setMessage(const ChatMessage& message);
    const ChatMessage& message() const { return m_message; }
    void setOnLink(LinkHandler onLink);
    bool hasOnLink() const { return bool(m_onLink); }
    // The remembered state of a tool-call group, and where its changes go.
    void setToolState(const ToolActivityRowState& state);
    void setOnToolStateChange(std::function<void(const ToolActivityRowState&)> sink);

    // Whether a bubble showing `message` (with or without a link handler) would draw what this one draws.
    bool shows(const ChatMessage& message, bool withOnLink) const;
    Piece piece() const { return m_piece; }
    static Piece pieceFor(const ChatMessage& message);

    // The text shown for an error reply: at most 4000 user-perceived characters and a note of the rest.
    static QString clippedErrorText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // A bubble that only measures rows is never clicked, so the views it replaces go at once rather than
    // after the current event (a queue of pending deletions would otherwise grow with every row measured).
    // It lays out a long text's first slice only and counts the rest by its lines.
    void setDisposesAtOnce(bool atOnce);

    // The view of the current piece (for its owner's tests and measurements).
    QWidget* pieceView() const { return m_view; }
    ToolActivityRow* toolRow() const;

    // What assistive technology reads for the row of `message`, as its bubble is labelled.
    static QString spokenLabel(const ChatMessage& message);

signals:
    // A long text shown a slice at a time grew by a slice after the event that set it.
    void heightChanged();

private:
    // The box of the user's text; a long one fills a slice per turn of the event loop unless this bubble
    // only measures.
    QWidget* makeUserText(QWidget* parent);
    static QString userBubbleLabel(const ChatMessage& message);
    QWidget* makePiece(Piece piece);
    void fillPiece();
    QWidget* makeUserPiece();
    void fillUserPiece();
    QWidget* makeActivityPiece();
    void routeLink(const QUrl& url) const;

    ChatMessage m_message;
    bool m_hasMessage = false;
    Piece m_piece = Piece::user;
    LinkHandler m_onLink;
    ToolActivityRowState m_toolState;
    std::function<void(const ToolActivityRowState&)> m_onToolStateChange;
    QVBoxLayout* m_layout;
    // A question with text only is laid out by a row of this bubble's own rather than a holder view.
    QHBoxLayout* m_userRow = nullptr;
    QWidget* m_view = nullptr;
    bool m_disposesAtOnce = false;
};
