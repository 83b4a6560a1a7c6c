#include "ui/kit/Dialogs.h"

#include "ui/kit/QtTranslations.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>

namespace {

class QtDialogs final : public Dialogs {
public:
    int ask(QWidget* parent, const MessageQuestion& question) override
    {
        QList<QAbstractButton*> added;
        QMessageBox* box = messageBox(parent, question, &added);
        box->exec();
        const int pressed = int(added.indexOf(box->clickedButton()));
        delete box;
        return pressed;
    }

    QDialog* sheet(QWidget* parent, const MessageQuestion& question,
                   std::function<void(int button)> answered) override
    {
        auto added = std::make_shared<QList<QAbstractButton*>>();
        QMessageBox* box = messageBox(parent, question, added.get());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        // The box finishes before the button's own clicked reaches other receivers, so the choice is read
        // here.
        QObject::connect(box, &QMessageBox::finished, parent ? static_cast<QObject*>(parent) : box,
                         [box, added, answered = std::move(answered)] {
                             if (answered)
                                 answered(int(added->indexOf(box->clickedButton())));
                         });
        box->open();
        return box;
    }

    std::optional<QString> chooseFolder(QWidget* parent, const FileQuestion& question) override
    {
        QFileDialog dialog(parent, question.title, question.startFolder);
        QtTranslations::speakKorean(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, question.acceptLabel);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }

    QStringList chooseFiles(QWidget* parent, const FileQuestion& question) override
    {
        QFileDialog dialog(parent, question.title, question.startFolder);
        QtTranslations::speakKorean(dialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setLabelText(QFileDialog::Accept, question.acceptLabel);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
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

Dialogs& Dialogs::current()
{
    static QtDialogs real;
    return installed ? *installed : real;
}

void Dialogs::install(Dialogs* dialogs)
{
    installed = dialogs;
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
