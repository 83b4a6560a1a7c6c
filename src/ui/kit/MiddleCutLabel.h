#pragma once
// One line of plain text that, when narrower than its text, keeps both ends and cuts the middle ("…"): paths
// and folder names stay recognisable by their start and their last part.

#include "ui/kit/ElidedLabel.h"

class MiddleCutLabel : public ElidedLabel {
    Q_OBJECT
public:
    explicit MiddleCutLabel(const QString& text = {}, QWidget* parent = nullptr)
        : ElidedLabel(text, Qt::ElideMiddle, parent)
    {}
};
