#pragma once
// What the accounts pane shows in place of adding an account while the `claude` CLI cannot be found: the
// install command to copy and, when there is one, a link to the setup documentation.

#include <QUrl>
#include <QWidget>
#include <functional>

class QPushButton;
class QToolButton;

class InstallGuidanceCard : public QWidget {
    Q_OBJECT
public:
    static QString installCommand() { return QStringLiteral("npm install -g @anthropic-ai/claude-code"); }

    InstallGuidanceCard(std::function<void(const QUrl&)> openURL, QWidget* parent = nullptr);

    bool copied() const { return m_copied; }
    QToolButton* copyButton() const { return m_copy; }
    // Absent without a documentation link.
    QPushButton* docsButton() const { return m_docs; }

private:
    void copyCommand();
    void showCopied(bool copied);

    std::function<void(const QUrl&)> m_openURL;
    bool m_copied = false;
    QToolButton* m_copy;
    QPushButton* m_docs = nullptr;
};
