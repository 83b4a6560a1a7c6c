#include "ChatBubble.h"

#include "ToolActivityRow.h"

#include <agent/text/GraphemeText.h>
#include <markdown/MarkdownAttributed.h>
#include <ui/kit/MessageContextChip.h>
#include <ui/kit/PlainTextView.h>
#include <ui/kit/Spinner.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewPicture.h>
#include <ui/kit/ViewStyle.h>
#include <ui/markdown/ChatResponseView.h>
#include <ui/markdown/WrittenTextReading.h>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

using ViewStyle::FontRole;
using ViewStyle::TintRole;

QString lastComponent(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

QLabel* symbolLabel(const QString& symbol, FontRole role, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const int size = std::max(8, QFontMetrics(ViewStyle::font(role)).height() - 2);
    label->setPixmap(SymbolIcon::pixmap(symbol, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The user's own text on a tinted rounded box that hugs the text up to the column's width. The box is the
// text view itself, its text inset by the box's padding, so a message is one view to show and paint.
class UserTextBox : public PlainTextView {
public:
    static constexpr int padX = 12;
    static constexpr int padY = 8;

    // `inSlices` off (a bubble that only measures): a long text shows its first slice only, the rest
    // counted in its height by lines.
    UserTextBox(const QString& text, bool inSlices, QWidget* parent) : PlainTextView(parent), m_full(text)
    {
        setViewportMargins(padX, padY, padX, padY);
        setFont(ViewStyle::font(FontRole::body));
        // A pasted text full of emoji is laid out at several widths before it is shown; the colour emoji
        // font would decode every emoji again each time.
        setEmojiAsPictures(true);
        WrittenTextReading::adopt(this);
        // Never wider than its text; narrower when the column is.
        QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The widest line as laid out at the widest box: measured on the text's own layout, emoji pictures
        // and all, not shaped again line by line. The width is set first, so the text is laid out once.
        QTextDocument* doc = document();
        doc->setTextWidth(maxWidth - 2 * padX);
        // A long paste is laid out a slice at a time, appended as a streamed reply is: no one event lays out
        // the whole of it.
        setText(text.left(sliceEnd(0)));
        m_restLines = QStringView(m_full).mid(this->text().size()).count(u'\n');
        m_naturalWidth = std::min(int(std::ceil(doc->idealWidth())) + 2 * padX + 4, maxWidth);
        // The lines still to come are not laid out: unless each is surely narrower than the box, the box
        // takes the column's width, so that no line wraps that would fit.
        if (!isWhole() &&
            widestBound(QStringView(m_full).mid(this->text().size())) > m_naturalWidth - 2 * padX)
            m_naturalWidth = maxWidth;
        if (inSlices && !isWhole()) {
            m_slices.setSingleShot(true);
            m_slices.setInterval(0);
            QObject::connect(&m_slices, &QTimer::timeout, this, [this] { addSlice(); });
            m_slices.start();
        }
    }

    // Called after each slice that lands after the constructor.
    std::function<void()> onGrew;

    int heightForWidth(int width) const override
    {
        // The lines not laid out yet take at least a line each.
        return PlainTextView::heightForWidth(width - 2 * padX) + 2 * padY +
               int(m_restLines) * QFontMetrics(font()).lineSpacing();
    }
    QSize sizeHint() const override { return {m_naturalWidth, heightForWidth(m_naturalWidth)}; }
    QSize minimumSizeHint() const override { return {24, 0}; }

protected:
    // The view's own paint events (its text paints in the viewport, above this).
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return PlainTextView::event(event);
        QPainter painter(this);
        const QColor fill = ViewStyle::tint(TintRole::accent, 0.18);
        // Drawn straight onto the screen, the smooth-edged box costs more than the text on it; a box of a
        // size seen before is copied from its picture.
        if (height() > maxPictureHeight)
            paintBox(painter, fill);
        else
            painter.drawPixmap(0, 0, m_box.of(*this, fill, [&](QPainter& p) { paintBox(p, fill); }));
        return true;
    }

private:
    // Taller boxes are drawn each time rather than kept as a picture.
    static constexpr int maxPictureHeight = 600;
    static constexpr int maxWidth = 560;

    void paintBox(QPainter& painter, const QColor& fill) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

    // A slice ends at a line break so that the lines laid out before it never change. The first, laid out
    // while the message is sent and measured, holds more than a screen shows.
    static constexpr qsizetype firstSliceLength = 4'000;
    static constexpr qsizetype sliceLength = 16'000;

    bool isWhole() const { return text().size() == m_full.size(); }

    qsizetype sliceEnd(qsizetype from) const
    {
        const qsizetype length = from == 0 ? firstSliceLength : sliceLength;
        if (m_full.size() - from <= length)
            return m_full.size();
        const qsizetype lineEnd = m_full.indexOf(u'\n', from + length);
        return lineEnd < 0 ? m_full.size() : lineEnd + 1;
    }

    // More than any line of `text` can take: no character is drawn wider than twice the line's height (an
    // emoji's picture is about one), a tab at most a tab stop.
    qreal widestBound(QStringView text) const
    {
        const qreal perCharacter = 2.0 * QFontMetricsF(font()).height();
        qreal widest = 0;
        for (qsizetype start = 0; start <= text.size();) {
            qsizetype end = text.indexOf(u'\n', start);
            if (end < 0)
                end = text.size();
            const QStringView line = text.sliced(start, end - start);
            const qsizetype tabs = line.count(u'\t');
            widest =
                std::max(widest, qreal(line.size() - tabs) * perCharacter + qreal(tabs) * tabStopDistance());
            start = end + 1;
        }
        return widest;
    }

    void addSlice()
    {
        const qsizetype from = text().size();
        const qsizetype to = sliceEnd(from);
        m_restLines -= QStringView(m_full).sliced(from, to - from).count(u'\n');
        setText(m_full.left(to));
        if (!isWhole())
            m_slices.start();
        updateGeometry();
        if (onGrew)
            onGrew();
    }

    QString m_full;
    qsizetype m_restLines = 0; // line breaks in the text not laid out yet
    QTimer m_slices;
    int m_naturalWidth = 0;
    ViewPicture<QColor> m_box;
};

// A file name cut in the middle to the width it gets, at most 220 points; it gives way before the chip row
// runs past a narrow column.
class MiddleElidedLabel : public QLabel {
public:
    MiddleElidedLabel(const QString& full, const QFont& shownIn, QWidget* parent)
        : QLabel(parent), m_full(full)
    {
        setFont(shownIn);
        setTextFormat(Qt::PlainText);
        setMaximumWidth(220);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideMiddle, 220));
    }
    QSize sizeHint() const override
    {
        const int natural = QFontMetrics(font()).horizontalAdvance(m_full) + 1;
        return {std::min(natural, 220), QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 48), sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

MessageContextChip* attachmentChip(const QString& path, QWidget* parent)
{
    auto* chip = new MessageContextChip(parent);
    const QColor secondary = ViewStyle::tint(TintRole::secondary);
    chip->row()->addWidget(symbolLabel(QStringLiteral("paperclip"), FontRole::callout, secondary, chip));
    auto* name = new MiddleElidedLabel(lastComponent(path), ViewStyle::font(FontRole::callout), chip);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, secondary);
    name->setPalette(palette);
    chip->row()->addWidget(name);
    chip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A tooltip reads markup-looking text as rich text; a path is always shown as it is.
    chip->setToolTip(Qt::convertFromPlainText(path, Qt::WhiteSpaceNoWrap));
    return chip;
}

PlainTextView* messageText(const QString& text, FontRole font, const QColor& color, QWidget* parent)
{
    auto* view = new PlainTextView(parent);
    view->setFont(ViewStyle::font(font));
    view->setTextColor(color);
    view->setText(text);
    return view;
}

} // namespace

ChatBubble::ChatBubble(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int ChatBubble::heightForWidth(int width) const
{
    // Asked of the piece itself: a layout would ask the piece's own layout and skip its override.
    if (!m_view)
        return 0;
    if (m_userRow)
        return m_userRow->heightForWidth(width);
    const int height = m_view->heightForWidth(width);
    return height >= 0 ? height : m_view->sizeHint().height();
}

ChatBubble::Piece ChatBubble::pieceFor(const ChatMessage& message)
{
    switch (message.role) {
    case ChatMessage::Role::user:
        return Piece::user;
    case ChatMessage::Role::activity:
        return Piece::activity;
    case ChatMessage::Role::tools:
        return Piece::tools;
    case ChatMessage::Role::assistant:
        break;
    }
    if (message.streaming && message.text.isEmpty())
        return Piece::spinner;
    if (message.isError)
        return Piece::errorText;
    if (message.streaming)
        return Piece::streamingText;
    return Piece::reply;
}

bool ChatBubble::shows(const ChatMessage& message, bool withOnLink) const
{
    return m_hasMessage && m_message == message && hasOnLink() == withOnLink;
}

void ChatBubble::setMessage(const ChatMessage& message)
{
    if (m_hasMessage && m_message == message)
        return;
    const Piece piece = pieceFor(message);
    // A user message is drawn once; its views are simply made again if it ever changes.
    const bool rebuild = !m_view || piece != m_piece || piece == Piece::user;
    m_message = message;
    m_hasMessage = true;
    if (rebuild) {
        if (m_view) {
            m_layout->removeWidget(m_view);
            m_view->hide();
            if (m_disposesAtOnce)
                delete m_view;
            else
                m_view->deleteLater();
        }
        if (m_userRow) {
            m_layout->removeItem(m_userRow);
            delete m_userRow;
            m_userRow = nullptr;
        }
        m_piece = piece;
        m_view = makePiece(piece);
        if (m_userRow)
            m_layout->addLayout(m_userRow);
        else
            m_layout->addWidget(m_view);
        // A view added to a shown bubble stays hidden (and out of the layout) until shown itself.
        m_view->show();
    }
    fillPiece();
    updateGeometry();
}

void ChatBubble::setDisposesAtOnce(bool atOnce)
{
    m_disposesAtOnce = atOnce;
    if (ToolActivityRow* row = toolRow())
        row->setDisposesAtOnce(atOnce);
}

void ChatBubble::setOnLink(LinkHandler onLink)
{
    m_onLink = std::move(onLink);
}

void ChatBubble::routeLink(const QUrl& url) const
{
    if (m_onLink)
        m_onLink(url);
}

void ChatBubble::setToolState(const ToolActivityRowState& state)
{
    m_toolState = state;
    if (ToolActivityRow* row = toolRow())
        row->setState(state);
}

void ChatBubble::setOnToolStateChange(std::function<void(const ToolActivityRowState&)> sink)
{
    m_onToolStateChange = std::move(sink);
}

ToolActivityRow* ChatBubble::toolRow() const
{
    return m_piece == Piece::tools ? static_cast<ToolActivityRow*>(m_view) : nullptr;
}

QWidget* ChatBubble::makePiece(Piece piece)
{
    switch (piece) {
    case Piece::user:
        return makeUserPiece();
    case Piece::activity:
        return makeActivityPiece();
    case Piece::tools: {
        auto* row = new ToolActivityRow(this);
        row->setDisposesAtOnce(m_disposesAtOnce);
        row->setState(m_toolState);
        row->setOnStateChange([this](const ToolActivityRowState& state) {
            m_toolState = state;
            if (m_onToolStateChange)
                m_onToolStateChange(state);
        });
        return row;
    }
    case Piece::spinner: {
        auto* holder = new QWidget(this);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new Spinner(holder));
        row->addStretch(1);
        return holder;
    }
    case Piece::streamingText: {
        PlainTextView* text = messageText({}, FontRole::body, ViewStyle::tint(TintRole::primary), this);
        // Its lines stand where the finished reply's will: the text does not jump when it ends.
        text->setLineGap(MarkdownAttributed::bodyLineGap);
        return text;
    }
    case Piece::errorText:
        return messageText({}, FontRole::body, ViewStyle::tint(TintRole::red), this);
    case Piece::reply: {
        auto* reply = new ChatResponseView(this);
        reply->setOnLink([this](const QUrl& url) { routeLink(url); });
        return reply;
    }
    }
    return new QWidget(this);
}

void ChatBubble::fillPiece()
{
    switch (m_piece) {
    case Piece::user:
        setAccessibleName(spokenLabel(m_message));
        return;
    case Piece::activity:
        static_cast<PlainTextView*>(m_view->findChild<PlainTextView*>())->setText(m_message.text);
        setAccessibleName(spokenLabel(m_message));
        return;
    case Piece::tools:
        static_cast<ToolActivityRow*>(m_view)->setTools(m_message.tools);
        // The summary button inside carries the name.
        setAccessibleName({});
        return;
    case Piece::spinner:
        break;
    case Piece::streamingText:
        static_cast<PlainTextView*>(m_view)->setText(m_message.text);
        break;
    case Piece::errorText:
        static_cast<PlainTextView*>(m_view)->setText(clippedErrorText(m_message.text));
        break;
    case Piece::reply:
        static_cast<ChatResponseView*>(m_view)->setText(m_message.text);
        break;
    }
    setAccessibleName(spokenLabel(m_message));
}

QWidget* ChatBubble::makeUserText(QWidget* parent)
{
    auto* box = new UserTextBox(m_message.text, !m_disposesAtOnce, parent);
    box->onGrew = [this, box] {
        // A box this bubble replaced may still fill until it goes; only the shown one counts.
        if (!m_view || (m_view != box && !m_view->isAncestorOf(box)))
            return;
        updateGeometry();
        emit heightChanged();
    };
    return box;
}

QWidget* ChatBubble::makeUserPiece()
{
    // Text alone needs neither a holder nor a column: the box is never wider than 560 points by itself, and
    // a row of the bubble's own pushes it to the trailing edge.
    if (m_message.attachments.isEmpty() && !m_message.text.isEmpty()) {
        QWidget* box = makeUserText(this);
        m_userRow = new QHBoxLayout;
        m_userRow->setContentsMargins(0, 0, 0, 0);
        m_userRow->setSpacing(0);
        m_userRow->addSpacerItem(new QSpacerItem(48, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        m_userRow->addWidget(box);
        return box;
    }
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacerItem(new QSpacerItem(48, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (m_message.attachments.isEmpty())
        return holder;
    auto* column = new QWidget(holder);
    column->setMaximumWidth(560);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // Pushed to the trailing edge by a stretch rather than by alignment: a layout measures an aligned
    // view's height at the full width, not at the narrower width it then gets.
    if (!m_message.text.isEmpty()) {
        auto* textRow = new QHBoxLayout;
        textRow->addStretch(1);
        textRow->addWidget(makeUserText(column));
        stack->addLayout(textRow);
    }
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    chipRow->addStretch(1);
    for (const QString& path : m_message.attachments)
        chipRow->addWidget(attachmentChip(path, column));
    stack->addLayout(chipRow);
    row->addWidget(column);
    return holder;
}

QWidget* ChatBubble::makeActivityPiece()
{
    auto* holder = new QWidget(this);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel* symbol = symbolLabel(QStringLiteral("wrench.and.screwdriver"), FontRole::caption2,
                                 ViewStyle::tint(TintRole::tertiary), holder);
    row->addWidget(symbol, 0, Qt::AlignTop);
    PlainTextView* text =
        messageText({}, FontRole::captionMono, ViewStyle::tint(TintRole::secondary), holder);
    text->setMaxLines(2);
    row->addWidget(text, 1);
    return holder;
}

QString ChatBubble::clippedErrorText(const QString& text)
{
    const qsizetype count = GraphemeText::count(text);
    if (count <= 4000)
        return text;
    return GraphemeText::left(text, 4000) + QStringLiteral("\n… (이후 ") + QString::number(count - 4000) +
           QStringLiteral("자 생략)");
}

QString ChatBubble::userBubbleLabel(const ChatMessage& message)
{
    QString label = message.text.isEmpty() ? QStringLiteral("나") : QStringLiteral("나: ") + message.text;
    if (!message.attachments.isEmpty()) {
        QStringList names;
        for (const QString& path : message.attachments)
            names.append(lastComponent(path));
        label += QStringLiteral(", 첨부: ") + names.join(QStringLiteral(", "));
    }
    return label;
}

QString ChatBubble::spokenLabel(const ChatMessage& message)
{
    switch (message.role) {
    case ChatMessage::Role::user:
        return userBubbleLabel(message);
    case ChatMessage::Role::activity:
        return QStringLiteral("도구: ") + message.text;
    case ChatMessage::Role::tools:
        return message.tools.isEmpty()
                   ? QString()
                   : QStringLiteral("실행한 도구: ") + ToolActivity::headline(message.tools);
    case ChatMessage::Role::assistant:
        break;
    }
    return QStringLiteral("에이전트: ") + message.text;
}
