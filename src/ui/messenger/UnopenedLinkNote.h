#pragma once
// The note under a wizard's link buttons: hidden while a browser takes the pages; when none could be opened,
// it says so and offers the page's address to copy.

#include <QWidget>

class QLineEdit;
class QUrl;

class UnopenedLinkNote : public QWidget {
    Q_OBJECT
public:
    explicit UnopenedLinkNote(QWidget* parent = nullptr);

    // Shows the note with `url` when no browser took it, hides it when one did.
    void follow(const QUrl& url, bool opened);

private:
    QLineEdit* m_link;
};
