#include "ui/kit/Dialogs.h"

#include "ui/kit/FileQuestionRun.h"
#include "ui/kit/QuitInProgress.h"
#include "ui/kit/ScreenFit.h"

#include <core/projects/FolderLanes.h>
#include <core/projects/ProjectFolder.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The width a long message's text is laid out at, and what the box around it takes besides the text:
// margins, the informative text's line or two and the button row.
constexpr int kTextWidth = 480;
constexpr int kBoxChrome = 160;

int textRoom(QWidget* parent)
{
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QWIDGETSIZE_MAX;
    return screen->availableGeometry().height() - ScreenFit::frameAllowance - kBoxChrome;
}

QLabel* messageLabel(const QString& text, Qt::TextFormat format, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(format);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// A message taller than its screen: a message box grows with its text until its buttons fall below the
// screen, so the text scrolls here instead, with the same title, icon and buttons.
class ScrollingMessage final : public QDialog {
public:
    ScrollingMessage(QWidget* parent, const MessageQuestion& question, QList<QAbstractButton*>* added)
        : QDialog(parent)
    {
        setWindowTitle(question.title);
        setModal(true);
        auto* grid = new QGridLayout(this);
        int column = 0;
        if (question.icon != QMessageBox::NoIcon) {
            auto* icon = new QLabel(this);
            const QStyle::StandardPixmap which =
                question.icon == QMessageBox::Warning    ? QStyle::SP_MessageBoxWarning
                : question.icon == QMessageBox::Critical ? QStyle::SP_MessageBoxCritical
                : question.icon == QMessageBox::Question ? QStyle::SP_MessageBoxQuestion
                                                         : QStyle::SP_MessageBoxInformation;
            const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
            icon->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(side, side));
            grid->addWidget(icon, 0, column++, 2, 1, Qt::AlignTop);
        }
        QLabel* text = messageLabel(question.text, question.textFormat, nullptr);
        text->setObjectName(QStringLiteral("message"));
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(text);
        const int bar = scroll->verticalScrollBar()->sizeHint().width();
        scroll->setMinimumWidth(kTextWidth + bar);
        scroll->setMinimumHeight(std::max(0, std::min(text->heightForWidth(kTextWidth), textRoom(parent))));
        grid->addWidget(scroll, 0, column);
        if (!question.informativeText.isEmpty())
            grid->addWidget(messageLabel(question.informativeText, Qt::AutoText, this), 1, column);
        auto* buttons = new QDialogButtonBox(this);
        for (qsizetype i = 0; i < question.buttons.size(); ++i) {
            const DialogButton& each = question.buttons.at(i);
            QPushButton* button =
                buttons->addButton(each.label, QDialogButtonBox::ButtonRole(int(each.role)));
            button->setDefault(i == question.defaultButton);
            m_buttons.append(button);
            if (added)
                added->append(button);
        }
        if (question.escapeButton >= 0 && question.escapeButton < m_buttons.size())
            m_escape = m_buttons.at(question.escapeButton);
        else if (m_buttons.size() == 1)
            m_escape = m_buttons.first();
        grid->addWidget(buttons, 2, 0, 1, column + 1);
        connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
            m_clicked = button;
            done(int(m_buttons.indexOf(button)));
        });
        ScreenFit::fitSheet(*this);
    }

    QAbstractButton* clickedButton() const { return m_clicked; }

    // Escape presses the escape button, as in a message box.
    void reject() override
    {
        if (m_escape)
            m_clicked = m_escape;
        QDialog::reject();
    }

private:
    QList<QAbstractButton*> m_buttons;
    QPointer<QAbstractButton> m_escape;
    QPointer<QAbstractButton> m_clicked;
};

QAbstractButton* clickedIn(QDialog* box)
{
    if (auto* message = qobject_cast<QMessageBox*>(box))
        return message->clickedButton();
    return static_cast<ScrollingMessage*>(box)->clickedButton();
}

} // namespace

void QuestionWithdrawal::withdraw()
{
    if (std::exchange(m_withdrawn, true))
        return;
    emit withdrawn();
}

namespace {

class QtDialogs final : public Dialogs {
public:
    int ask(QWidget* parent, const MessageQuestion& question) override
    {
        // Once the quit closes the windows nobody is there to answer, and a box's loop would hold the end:
        // what it would say goes to standard error, unanswered.
        if (QuitInProgress::closing()) {
            QTextDocument text;
            if (Qt::mightBeRichText(question.text) && question.textFormat != Qt::PlainText)
                text.setHtml(question.text);
            else
                text.setPlainText(question.text);
            std::fprintf(stderr, "vorn: %s\n",
                         (question.title + u": "_s + text.toPlainText() + u' ' + question.informativeText)
                             .simplified()
                             .toLocal8Bit()
                             .constData());
            return -1;
        }
        const QPointer<QuestionWithdrawal> withdrawal = question.withdrawal;
        if (withdrawal && withdrawal->isWithdrawn())
            return -1;
        QList<QAbstractButton*> added;
        QDialog* box = anyBox(parent, question, &added);
        // Ended without a button: neither the escape button's answer nor any other.
        if (withdrawal)
            QObject::connect(withdrawal, &QuestionWithdrawal::withdrawn, box, [box] { box->done(-1); });
        // A box whose window goes while it shows goes with it.
        const QPointer<QDialog> shown(box);
        box->exec();
        if (!shown)
            return -1;
        const int pressed = withdrawal && withdrawal->isWithdrawn() ? -1 : int(added.indexOf(clickedIn(box)));
        delete box;
        return pressed;
    }

    QDialog* sheet(QWidget* parent, const MessageQuestion& question,
                   std::function<void(int button)> answered) override
    {
        auto added = std::make_shared<QList<QAbstractButton*>>();
        QDialog* box = anyBox(parent, question, added.get());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // The box finishes before the button's own clicked reaches other receivers, so the choice is read
        // here.
        QObject::connect(box, &QDialog::finished, parent ? static_cast<QObject*>(parent) : box,
                         [box, added, answered = std::move(answered)] {
                             if (answered)
                                 answered(int(added->indexOf(clickedIn(box))));
                         });
        box->open();
        return box;
    }

    void chooseFolder(QWidget* parent, const FileQuestion& question,
                      std::function<void(const std::optional<QString>&)> answered) override
    {
        FileQuestionRun::start(parent, FileQuestionRun::Kind::folder, question,
                               [answered = std::move(answered)](const QStringList& paths) {
                                   answered(paths.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(paths.first()));
                               });
    }

    void chooseFiles(QWidget* parent, const FileQuestion& question,
                     std::function<void(const QStringList&)> answered) override
    {
        FileQuestionRun::start(parent, FileQuestionRun::Kind::files, question, std::move(answered));
    }

    void chooseSaveFile(QWidget* parent, const FileQuestion& question,
                        std::function<void(const std::optional<QString>&)> answered) override
    {
        FileQuestionRun::start(parent, FileQuestionRun::Kind::saveFile, question,
                               [answered = std::move(answered)](const QStringList& paths) {
                                   answered(paths.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(paths.first()));
                               });
    }

    std::optional<QColor> chooseColor(QWidget* parent, const ColorQuestion& question) override
    {
        const QColor picked = QColorDialog::getColor(question.initial, parent, question.title);
        return picked.isValid() ? std::optional<QColor>(picked) : std::nullopt;
    }
};

Dialogs* installed = nullptr;

} // namespace

int MessageQuestion::indexOf(const QString& label) const
{
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (buttons.at(i).label == label)
            return int(i);
    return -1;
}

QString Dialogs::notAnsweringNote(const QString& folder)
{
    if (folder.isEmpty() || FolderLanes::silentForMs(folder) < ProjectFolder::notAnsweringAfterMs())
        return {};
    return u"‘"_s + folder + u"’ 폴더가 응답하지 않아 홈 폴더에서 엽니다"_s;
}

Dialogs& Dialogs::current()
{
    static QtDialogs real;
    return installed ? *installed : real;
}

void Dialogs::install(Dialogs* dialogs)
{
    installed = dialogs;
}

bool Dialogs::textScrolls(QWidget* parent, const MessageQuestion& question)
{
    const std::unique_ptr<QLabel> probe(messageLabel(question.text, question.textFormat, nullptr));
    return probe->heightForWidth(kTextWidth) > textRoom(parent);
}

QDialog* Dialogs::anyBox(QWidget* parent, const MessageQuestion& question, QList<QAbstractButton*>* added)
{
    if (textScrolls(parent, question))
        return new ScrollingMessage(parent, question, added);
    return messageBox(parent, question, added);
}

QMessageBox* Dialogs::messageBox(QWidget* parent, const MessageQuestion& question,
                                 QList<QAbstractButton*>* added)
{
    auto* box = new QMessageBox(parent);
    if (question.icon != QMessageBox::NoIcon)
        box->setIcon(question.icon);
    if (!question.title.isEmpty())
        box->setWindowTitle(question.title);
    box->setTextFormat(question.textFormat);
    box->setText(question.text);
    // The box sizes itself from its labels; its own text label is the one widened.
    if (question.wide)
        box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: %1px; }").arg(kTextWidth));
    if (!question.informativeText.isEmpty())
        box->setInformativeText(question.informativeText);
    QList<QPushButton*> buttons;
    for (const DialogButton& button : question.buttons)
        buttons.append(box->addButton(button.label, button.role));
    if (question.defaultButton >= 0 && question.defaultButton < buttons.size())
        box->setDefaultButton(buttons.at(question.defaultButton));
    if (question.escapeButton >= 0 && question.escapeButton < buttons.size())
        box->setEscapeButton(buttons.at(question.escapeButton));
    if (added) {
        added->clear();
        for (QPushButton* button : buttons)
            added->append(button);
    }
    return box;
}
