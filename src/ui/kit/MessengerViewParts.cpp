/*
 * Builds small widgets and texts from shared fonts and tints: labels, icon rows, step titles,
 * buttons, a divider and Korean status texts. The composite builders go through text and markdown,
 * so colour, wrapping and text format are set there. Content is kept literal on its way in: plain
 * labels use the plain format, markdown is escaped character by character, and button labels have
 * their ampersands doubled.
 */
#include "MessengerViewParts.h"

#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont scaled(qreal factor, QFont::Weight weight)
{
    QFont f = QApplication::font();
    // A font sized in pixels reports a point size of -1; it keeps its size and takes only the
    // weight.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

QString tintCss(ViewStyle::TintRole tint)
{
    // HexArgb writes the alpha into the colour, which the default name format would drop.
    return ViewStyle::tint(tint).name(QColor::HexArgb);
}

} // namespace

namespace MessengerViewParts {

QFont headline()
{
    return scaled(1.0, QFont::DemiBold);
}

QFont subheadline()
{
    // An application font of 13 points gives 11 here; other sizes keep that proportion.
    return scaled(11.0 / 13.0, QFont::Normal);
}

QFont title2()
{
    return scaled(17.0 / 13.0, QFont::Normal);
}

QFont title3()
{
    return scaled(15.0 / 13.0, QFont::Normal);
}

QFont callout()
{
    return ViewStyle::font(ViewStyle::FontRole::callout);
}

QFont caption()
{
    return ViewStyle::font(ViewStyle::FontRole::caption);
}

QVBoxLayout* stack(QWidget* box, int spacing)
{
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // Keeps the children packed at the top when the box is taller than they need.
    column->setAlignment(Qt::AlignTop);
    return column;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain frame line is drawn in the foreground colour, so the sheet's color sets the line
    // itself.
    line->setStyleSheet(
        u"color: %1;"_s.arg(ViewStyle::tint(ViewStyle::TintRole::tertiary).name(QColor::HexArgb)));
    return line;
}

// One pass with two flags: a backtick toggles code, a double asterisk toggles bold, and a newline
// becomes a line break. Other characters are escaped, so HTML in the text shows as typed.
// Asterisks within code stay literal.
QString inlineMarkdownHtml(const QString& text)
{
    QString out;
    bool bold = false;
    bool code = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'`') {
            out += code ? u"</code>"_s : u"<code>"_s;
            code = !code;
        } else if (!code && c == u'*' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            out += bold ? u"</b>"_s : u"<b>"_s;
            bold = !bold;
            // Steps over the second asterisk, which would otherwise be read again as text or as
            // half of another mark.
            ++i;
        } else if (c == u'\n') {
            out += u"<br>"_s;
        } else {
            out += QString(c).toHtmlEscaped();
        }
    }
    // An unclosed mark runs to the end of the text. Bold cannot open inside code, so when both are
    // open, code is the inner one and has to close first.
    if (code)
        out += u"</code>"_s;
    if (bold)
        out += u"</b>"_s;
    return out;
}

QLabel* text(const QString& content, const QFont& font, ViewStyle::TintRole tint, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    // By default QLabel guesses the format, and content that looks like HTML would be rendered as
    // such.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(u"color: %1;"_s.arg(tintCss(tint)));
    return label;
}

QLabel* markdown(const QString& content, const QFont& font, ViewStyle::TintRole tint, QWidget* parent)
{
    auto* label = new QLabel(inlineMarkdownHtml(content), parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(u"color: %1;"_s.arg(tintCss(tint)));
    return label;
}

QWidget* symbolText(const QString& symbol, ViewStyle::TintRole symbolTint, const QString& content,
                    const QFont& font, ViewStyle::TintRole textTint, bool asMarkdown, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The icon is as high as one text line and held at the top, so it stays beside the first line
    // when the text wraps.
    const int side = QFontMetrics(font).height();
    auto* icon = new SymbolLabel(symbol, ViewStyle::tint(symbolTint), side, box);
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = asMarkdown ? markdown(content, font, textTint, box) : text(content, font, textTint, box);
    // The returned box is a plain QWidget; the name lets the label be found inside it.
    label->setObjectName(u"text"_s);
    row->addWidget(label, 1);
    return box;
}

QWidget* stepTitle(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(text(title, headline(), ViewStyle::TintRole::primary, box));
    column->addWidget(
        text(subtitle, ViewStyle::font(ViewStyle::FontRole::callout), ViewStyle::TintRole::secondary, box));
    return box;
}

QString retryingLinkText(const std::optional<QDateTime>& retryAt)
{
    if (!retryAt)
        return QStringLiteral("연결 끊김 — 다시 연결 중");
    // "오후 3:04:05": the pauses are seconds long, so the seconds are told too.
    const QTime time = retryAt->toLocalTime().time();
    // The words for morning and afternoon come from this locale, whatever the system's is.
    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    // On the twelve-hour clock, hours 0 and 12 both read as 12: 00:05:09 gives 12:05:09 with the
    // morning word, and 15:04:05 gives 3:04:05 with the afternoon one. Minutes and seconds are
    // padded to two digits.
    return QStringLiteral("연결 끊김 — %1 %2:%3:%4에 다시 연결")
        .arg(time.hour() < 12 ? korean.amText() : korean.pmText())
        .arg(time.hour() % 12 == 0 ? 12 : time.hour() % 12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString switchedOffText()
{
    return QStringLiteral("꺼짐");
}

QString buttonLabel(const QString& text)
{
    // replace changes the string in place, so it works on a copy.
    QString escaped = text;
    return escaped.replace(u'&', u"&&"_s);
}

QPushButton* button(const QString& label, const QString& symbol, bool prominent, QWidget* parent)
{
    auto* b = new QPushButton(buttonLabel(label), parent);
    b->setCursor(Qt::PointingHandCursor);
    // White matches the label colour setProminent uses on the accent fill.
    if (!symbol.isEmpty())
        b->setIcon(SymbolIcon::icon(symbol, prominent ? QColor(Qt::white)
                                                      : ViewStyle::tint(ViewStyle::TintRole::primary)));
    if (prominent)
        setProminent(b);
    return b;
}

// Restyles a button that already exists, replacing its style sheet; its icon keeps the colour it
// was made with.
void setProminent(QPushButton* b)
{
    const QColor accent = ViewStyle::tint(ViewStyle::TintRole::accent);
    // The enabled fill is named without alpha and so is opaque, while the disabled one carries its
    // alpha.
    b->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 5px; padding: 4px 10px; }"
        u"QPushButton:disabled { background: %2; color: #eeeeee; }"_s.arg(
            accent.name(), ViewStyle::tint(ViewStyle::TintRole::accent, 0.4).name(QColor::HexArgb)));
}

} // namespace MessengerViewParts
