#pragma once
// Whether a wizard shows a label with exactly this text.

#include <QLabel>
#include <QWidget>

inline bool showsText(QWidget* root, const QString& text)
{
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && label->text() == text)
            return true;
    return false;
}
