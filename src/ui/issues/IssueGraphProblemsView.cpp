#include "IssueGraphProblemsView.h"

#include "ui/kit/AlertText.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/ViewStyle.h"

#include <core/text/KoreanParticle.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QLabel* messageLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ViewStyle::font(FontRole::caption));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return label;
}

// A flat button whose face is a wrapping, selectable-looking message.
class ProblemButton : public QPushButton {
public:
    ProblemButton(const QString& text, QWidget* parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(u"QPushButton { border: none; text-align: left; padding: 0; }"_s);
        // The label is placed by hand: with a layout of its own the button would be sized by that layout,
        // which ignores the wrapped height below, and every row would collapse to nothing.
        m_label = messageLabel(text, this);
        m_label->setTextInteractionFlags(Qt::NoTextInteraction);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The face is a child label: the button itself carries the message for assistive technology.
        setAccessibleName(text);
    }
    QSize sizeHint() const override { return m_label->sizeHint(); }
    QSize minimumSizeHint() const override { return m_label->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_label->heightForWidth(width); }
    QString text() const { return m_label->text(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        m_label->setGeometry(rect());
    }
    // A list of rows: Return and Enter open the row as Space does, Up and Down go to the row above or below.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QPushButton::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            animateClick();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            focusNextPrevChild(event->key() == Qt::Key_Down);
            return;
        default:
            QPushButton::keyPressEvent(event);
        }
    }

private:
    QLabel* m_label = nullptr;
};

} // namespace

IssueGraphProblemsView::IssueGraphProblemsView(const QList<IssueGraph::Problem>& problems,
                                               std::function<void(const QString&)> onOpen, bool staticRender,
                                               QWidget* parent)
    : QFrame(parent)
{
    setFixedSize(460, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcon::pixmap(u"exclamationmark.triangle.fill"_s,
                                         ViewStyle::tint(TintRole::orange), 14, devicePixelRatioF()));
    headerRow->addWidget(symbol);
    m_header = new QLabel(u"깨진 관계 "_s + QString::number(problems.size()) + u"건"_s, this);
    QFont headerFont = ViewStyle::font(FontRole::callout);
    headerFont.setWeight(QFont::DemiBold);
    m_header->setFont(headerFont);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    column->addLayout(headerRow);

    auto* explanation =
        new QLabel(u"손으로 적는 표라 반드시 생깁니다. 그림은 이 관계들을 <b>그대로 그립니다</b> — "
                   "고치는 건 이슈 파일에서 합니다."_s,
                   this);
    explanation->setTextFormat(Qt::RichText);
    explanation->setWordWrap(true);
    explanation->setFont(ViewStyle::font(FontRole::caption));
    QPalette secondary = explanation->palette();
    secondary.setColor(QPalette::WindowText, ViewStyle::tint(TintRole::secondary));
    explanation->setPalette(secondary);
    column->addWidget(explanation);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(6);
    for (const IssueGraph::Problem& problem : problems) {
        const QString id = IssueGraph::primaryID(problem);
        if (onOpen && !id.isEmpty()) {
            auto* button = new ProblemButton(problem.message(), list);
            button->setToolTip(AlertText::plainToolTip(
                KoreanParticle::join(id, KoreanParticle::Particle::reul) + u" 엽니다 — 고치는 자리입니다"_s));
            connect(button, &QPushButton::clicked, this, [onOpen, id] { onOpen(id); });
            rows->addWidget(button);
            m_rows.append(button);
        } else {
            QLabel* label = messageLabel(problem.message(), list);
            rows->addWidget(label);
            m_rows.append(label);
        }
    }
    rows->addStretch(1);
    if (staticRender) {
        list->setParent(this);
        column->addWidget(list, 1);
    } else {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
}
