#pragma once
// Answers the questions views put through `Dialogs` while it lives, so no test waits on a modal loop.
// Answers queued in advance are given in order; with none queued, a standing answer is used where the
// test set one, and otherwise the question fails the test. A sheet with no answer stays open until the
// test answers it. Every question is recorded.

#include "LoopWorkProbe.h"

#include <ui/kit/Dialogs.h>

#include <QPointer>
#include <QWidget>
#include <deque>
#include <gtest/gtest.h>

class DialogAnswers final : public Dialogs {
public:
    enum class Kind { message, sheet, folder, files, saveFile, color };
    struct Asked {
        Kind kind;
        QPointer<QWidget> parent;
        MessageQuestion message; // message and sheet
        FileQuestion file;       // folder and files
        ColorQuestion color;
    };

    DialogAnswers() { Dialogs::install(this); }
    ~DialogAnswers() override { Dialogs::install(nullptr); }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // The next message box or sheet is answered with the button labelled so.
    void press(const QString& label)
    {
        m_presses.push_back([label](const MessageQuestion& question) {
            const int index = question.indexOf(label);
            EXPECT_GE(index, 0) << "no button " << label.toStdString() << " on "
                                << question.text.toStdString();
            return index;
        });
    }
    // The next message box is answered by `answer`, which may act while the question is up (spin the loop,
    // change what was asked about) and then names the button's index, -1 for none. A question withdrawn
    // meanwhile ends unanswered, whatever it names.
    void answer(std::function<int(const MessageQuestion&)> answer) { m_presses.push_back(std::move(answer)); }
    void answerFolder(std::optional<QString> folder) { m_folders.push_back(std::move(folder)); }
    void answerFiles(QStringList files) { m_files.push_back(std::move(files)); }
    void answerSaveFile(std::optional<QString> file) { m_saveFiles.push_back(std::move(file)); }
    // The next file-to-save question stays open, as a chooser the user takes a while over, until
    // answerHeldSaveFile().
    void holdSaveFile() { m_holdSaveFile = true; }
    bool saveFileHeld() const { return bool(m_heldSaveFile); }
    void answerHeldSaveFile(const std::optional<QString>& file)
    {
        ASSERT_TRUE(m_heldSaveFile) << "no file question is open";
        std::exchange(m_heldSaveFile, {})(file);
    }
    // The next colour question is answered by `answer`, which is handed the dialog's parent.
    void answerColor(std::function<std::optional<QColor>(QWidget* parent)> answer)
    {
        m_colors.push_back(std::move(answer));
    }
    void answerColor(std::optional<QColor> color)
    {
        answerColor([color](QWidget*) { return color; });
    }

    // Used when no answer is queued.
    std::function<int(const MessageQuestion&)> standingPress;
    std::function<std::optional<QString>(const FileQuestion&)> standingFolder;

    // The oldest sheet still open, answered with the button labelled so.
    void answerSheet(const QString& label)
    {
        ASSERT_FALSE(m_open.empty()) << "no sheet is open";
        OpenSheet open = std::move(m_open.front());
        m_open.pop_front();
        const int index = open.question.indexOf(label);
        EXPECT_GE(index, 0) << "no button " << label.toStdString();
        if (open.parent && open.answered)
            open.answered(index);
    }
    int openSheets() const { return int(m_open.size()); }

    QList<Asked> asked;

    int ask(QWidget* parent, const MessageQuestion& question) override
    {
        asked.append({Kind::message, parent, question, {}, {}});
        const QPointer<QuestionWithdrawal> withdrawal = question.withdrawal;
        const auto withdrawn = [&withdrawal] { return withdrawal && withdrawal->isWithdrawn(); };
        if (withdrawn())
            return -1;
        int pressed = -1;
        // What the answer does while the question is up runs as in a modal dialog's own loop.
        const LoopWorkProbe::Aside up;
        if (!m_presses.empty()) {
            pressed = take(m_presses)(question);
        } else if (standingPress) {
            pressed = standingPress(question);
        } else {
            ADD_FAILURE() << "unanswered message box: " << question.title.toStdString() << " "
                          << question.text.toStdString();
        }
        return withdrawn() ? -1 : pressed;
    }

    QDialog* sheet(QWidget* parent, const MessageQuestion& question,
                   std::function<void(int button)> answered) override
    {
        asked.append({Kind::sheet, parent, question, {}, {}});
        if (m_presses.empty()) {
            m_open.push_back({parent, question, std::move(answered)});
            return nullptr;
        }
        const int index = take(m_presses)(question);
        if (answered)
            answered(index);
        return nullptr;
    }

    // File questions are answered before they return, as a user who answered at once.
    void chooseFolder(QWidget* parent, const FileQuestion& question,
                      std::function<void(const std::optional<QString>&)> answered) override
    {
        asked.append({Kind::folder, parent, {}, question, {}});
        std::optional<QString> folder;
        if (!m_folders.empty())
            folder = take(m_folders);
        else if (standingFolder)
            folder = standingFolder(question);
        else
            ADD_FAILURE() << "unanswered folder question: " << question.title.toStdString();
        answered(folder);
    }

    void chooseFiles(QWidget* parent, const FileQuestion& question,
                     std::function<void(const QStringList&)> answered) override
    {
        asked.append({Kind::files, parent, {}, question, {}});
        QStringList files;
        if (!m_files.empty())
            files = take(m_files);
        else
            ADD_FAILURE() << "unanswered files question: " << question.title.toStdString();
        answered(files);
    }

    void chooseSaveFile(QWidget* parent, const FileQuestion& question,
                        std::function<void(const std::optional<QString>&)> answered) override
    {
        asked.append({Kind::saveFile, parent, {}, question, {}});
        if (std::exchange(m_holdSaveFile, false)) {
            m_heldSaveFile = std::move(answered);
            return;
        }
        std::optional<QString> file;
        if (!m_saveFiles.empty())
            file = take(m_saveFiles);
        else
            ADD_FAILURE() << "unanswered save question: " << question.title.toStdString();
        answered(file);
    }

    std::optional<QColor> chooseColor(QWidget* parent, const ColorQuestion& question) override
    {
        asked.append({Kind::color, parent, {}, {}, question});
        if (!m_colors.empty())
            return take(m_colors)(parent);
        ADD_FAILURE() << "unanswered colour question: " << question.title.toStdString();
        return std::nullopt;
    }

private:
    struct OpenSheet {
        QPointer<QWidget> parent;
        MessageQuestion question;
        std::function<void(int)> answered;
    };

    template <typename T> static T take(std::deque<T>& queue)
    {
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }

    std::deque<std::function<int(const MessageQuestion&)>> m_presses;
    std::deque<std::optional<QString>> m_folders;
    std::deque<QStringList> m_files;
    std::deque<std::optional<QString>> m_saveFiles;
    std::deque<std::function<std::optional<QColor>(QWidget*)>> m_colors;
    std::deque<OpenSheet> m_open;
    bool m_holdSaveFile = false;
    std::function<void(const std::optional<QString>&)> m_heldSaveFile;
};
